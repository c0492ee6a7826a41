#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR:-build}; the program folder is build/bin.
# CORRABEC_WERROR=ON (as CI sets it) makes a warning in product code an error.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  ${CORRABEC_WERROR:+-DCORRABEC_WERROR=$CORRABEC_WERROR} >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
