#!/usr/bin/env bash
# Runs a Windows test program in the 64-bit unit-test prefix of this build, then stops that
# prefix's Wine session (nothing else uses it).
set -euo pipefail
KY_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
. "$KY_ROOT/scripts/wine-env"
export KY_UNIT_PREFIX="$KY_WINE_DIR/unit-win64"
[ -f "$KY_UNIT_PREFIX/.ky-ready-2" ] || ky_wine_prefix win64 "$KY_UNIT_PREFIX"
rc=0
"$KY_ROOT/scripts/wine-run" "$@" || rc=$?
WINEPREFIX="$KY_UNIT_PREFIX" wineserver -k >/dev/null 2>&1 || true
exit "$rc"
