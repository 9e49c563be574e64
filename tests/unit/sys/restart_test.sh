#!/usr/bin/env bash
# End-to-end check of the delayed moves: schedule a replacement and a deletion in a scratch
# prefix, restart that Wine session (wineboot -r), then check the files.
set -euo pipefail
helper="$1"
KY_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
. "$KY_ROOT/scripts/wine-env"
prefix="$KY_WINE_DIR/restart-test"
ky_wine_prefix win32 "$prefix"
trap 'WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true; rm -rf "$prefix"' EXIT
dir="$prefix/drive_c/kyrestart"
mkdir -p "$dir"
printf new >"$dir/new.dll"
printf old >"$dir/target.dll"
printf gone >"$dir/obsolete.dll"
printf old >"$dir/locked.dll"
printf gone >"$dir/locked-obsolete.dll"
printf new >"$dir/locked-new.dll"
# Read-only files (no write permission is Wine's read-only attribute): the restart still replaces and deletes them.
chmod a-w "$dir/locked.dll" "$dir/locked-obsolete.dll"

# One session for the whole test: every "wineboot" of a session performs the pending moves,
# so the helper runs through plain wine once the session is up.
export WINEPREFIX="$prefix"
wineserver -p </dev/null >/dev/null 2>&1 || true
wine wineboot </dev/null >/dev/null 2>&1 || true
wine "$helper" 'C:\kyrestart\new.dll' 'C:\kyrestart\target.dll'
wine "$helper" 'C:\kyrestart\obsolete.dll'
wine "$helper" 'C:\kyrestart\missing.dll' 'C:\kyrestart\target.dll'
wine "$helper" 'C:\kyrestart\locked-new.dll' 'C:\kyrestart\locked.dll'
wine "$helper" 'C:\kyrestart\locked-obsolete.dll'
[ "$(cat "$dir/target.dll")" = old ] || { echo "target replaced before the restart"; exit 1; }
[ -f "$dir/new.dll" ] && [ -f "$dir/obsolete.dll" ] || { echo "files moved before the restart"; exit 1; }

wineboot -r </dev/null >/dev/null 2>&1

fail=0
[ "$(cat "$dir/target.dll" 2>/dev/null)" = new ] || { echo "target.dll not replaced"; fail=1; }
[ ! -e "$dir/new.dll" ] || { echo "new.dll still there"; fail=1; }
[ ! -e "$dir/obsolete.dll" ] || { echo "obsolete.dll not deleted"; fail=1; }
[ "$(cat "$dir/locked.dll" 2>/dev/null)" = new ] || { echo "read-only locked.dll not replaced"; fail=1; }
[ ! -e "$dir/locked-obsolete.dll" ] || { echo "read-only locked-obsolete.dll not deleted"; fail=1; }
[ "$fail" = 0 ] && echo "delayed moves performed"
exit "$fail"
