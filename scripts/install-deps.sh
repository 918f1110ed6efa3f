#!/usr/bin/env bash
# Installs what building Korva needs, when it is missing (Debian 12). The
# benchmarks (bench/) are plain programs and need nothing more; --example adds
# gnuplot for the example's hydrograph.
set -euo pipefail
missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v ninja >/dev/null 2>&1 || missing+=(ninja-build)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
# The test command also builds the fuzz targets: clang with libFuzzer (the
# compiler runtime) and clang's OpenMP.
if command -v clang++ >/dev/null 2>&1; then
  resources="$(clang++ -print-resource-dir)"
  [ -f "$resources/lib/linux/libclang_rt.fuzzer-x86_64.a" ] || missing+=(libclang-rt-14-dev)
  [ -f "$resources/include/omp.h" ] || missing+=(libomp-dev)
else
  missing+=(clang libclang-rt-14-dev libomp-dev)
fi
# The example draws its hydrograph; the build and the tests need no plotting.
if [ "${1:-}" = "--example" ]; then
  command -v gnuplot >/dev/null 2>&1 || missing+=(gnuplot-nox)
fi
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  $sudo apt-get install -y "${missing[@]}"
fi
