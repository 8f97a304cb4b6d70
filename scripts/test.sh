#!/usr/bin/env bash
# Builds the project twice (plain, and with AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# A compiler warning fails the build here, as it does in CI.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVELLA_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCORVELLA_SANITIZE=ON -DCORVELLA_WERROR=ON
cmake --build build-asan -j"$jobs"
# fontconfig keeps what its first load allocates for the life of the process (tests/lsan.supp).
# intercept_tls_get_addr=0: GCC 12's sanitizer runtime can take a dynamic TLS block of a loaded
# library (here the core library) for the header of a glibc older than 2.25, depending only on
# where malloc put it, and then its leak checker crashes at exit scanning a made-up range
# ("Tracer caught signal 11"); leaks are still found.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
bash scripts/fuzz.sh --seconds 20
