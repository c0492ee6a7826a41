#!/usr/bin/env bash
# Fresh machine to running recorder: packages, build, start on $DISPLAY.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
exec "${BUILD_DIR:-build}/bin/Corrabec" "$@"
