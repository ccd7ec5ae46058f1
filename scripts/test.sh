#!/usr/bin/env bash
# Installs what is needed, builds the program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test on Qt's offscreen platform.
# Started with sh, it runs itself again under bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-tests"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPEDASSESS_SANITIZE=ON -DPEDASSESS_WERROR=ON -DBUILD_TESTING=ON > /dev/null
cmake --build "$build" -j"$(nproc)"

cd "$build"
export QT_QPA_PLATFORM=offscreen
# intercept_tls_get_addr=0: GCC 12's leak checker can mistake a dynamic TLS block for an
# old glibc layout and crash at exit; leaks are still found without it.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --output-on-failure
