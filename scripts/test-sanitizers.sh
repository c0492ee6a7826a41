#!/usr/bin/env bash
# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer (gcc):
# builds everything into ${BUILD_DIR:-build-asan} with
# -fsanitize=address,undefined and runs ctest there (extra arguments go to
# ctest, e.g. -R videolist). LeakSanitizer checks every program at its exit;
# scripts/lsan-suppressions.txt leaves out only leaks inside Qt's platform
# plugins, Mesa and libdbus, and glib's quark block given up after its load.
# Any other leak, and any ASan or UBSan report, fails the test that met it.
# The sanitized programs run a few times slower: every test's time limit is
# four times its usual one, and half the cores run tests, so the tests' own
# waits hold as on a normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
BUILD_DIR=${BUILD_DIR:-build-asan}
# Also for the programs the build itself runs (the artwork renderer). Qt is
# built without frame pointers: only the slow unwinder gives whole stacks, which
# the suppressions need to see the plugin a leak comes from.
export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCORRABEC_TEST_TIMEOUT_FACTOR=4 >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
cd "$BUILD_DIR"
jobs=$(($(nproc) / 2))
ctest -j "$((jobs > 0 ? jobs : 1))" --output-on-failure "$@"
