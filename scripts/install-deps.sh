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
