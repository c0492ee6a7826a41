#!/usr/bin/env bash
# Fresh machine to test results: packages, build, every test through CTest.
# Tests that need an X server or a sound server start their own.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)" "$@"
