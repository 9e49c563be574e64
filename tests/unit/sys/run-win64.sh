#!/usr/bin/env bash
# Runs a Windows test program in the 64-bit unit-test prefix of this build.
set -euo pipefail
KY_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
. "$KY_ROOT/scripts/wine-env"
export KY_UNIT_PREFIX="$KY_WINE_DIR/unit-win64"
[ -f "$KY_UNIT_PREFIX/.ky-ready" ] || ky_wine_prefix win64 "$KY_UNIT_PREFIX"
exec "$KY_ROOT/scripts/wine-run" "$@"
