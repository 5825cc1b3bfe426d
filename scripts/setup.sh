#!/usr/bin/env bash
# First command of the README: installs the missing Debian packages, builds, and starts the viewer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh"
build=${PELLAVO_BUILD_DIR:-$top/build}
exec "$build/bin/Pellavo" "$@"
