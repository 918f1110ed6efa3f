#!/usr/bin/env bash
# Installs what building Korva needs, when it is missing (Debian 12). The
# benchmarks (bench/) are plain programs and need nothing more; --example adds
# gnuplot for the example's pictures, --docs what the test command runs the
# documents with (the Python packages of the reading examples of
# docs/output-files.md; GDAL's tools and GRASS GIS for docs/new-basin.md),
# --fuzz clang and libFuzzer for the fuzz targets. Without root and without
# sudo it names what is missing and ends with 1.
set -euo pipefail
missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v ninja >/dev/null 2>&1 || missing+=(ninja-build)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
for option in "$@"; do
  case "$option" in
    # The example draws its pictures; the build and the tests need no plotting.
    --example) command -v gnuplot >/dev/null 2>&1 || missing+=(gnuplot-nox) ;;
    # Debian's own Python, whatever python3 comes first on the PATH.
    --docs)
      /usr/bin/python3 -c 'import pandas' >/dev/null 2>&1 || missing+=(python3-pandas)
      /usr/bin/python3 -c 'from osgeo import gdal' >/dev/null 2>&1 || missing+=(python3-gdal)
      command -v gdalwarp >/dev/null 2>&1 || missing+=(gdal-bin)
      command -v grass >/dev/null 2>&1 || missing+=(grass-core) ;;
    # The fuzz targets: clang with libFuzzer (the compiler runtime) and
    # clang's OpenMP.
    --fuzz)
      if command -v clang++ >/dev/null 2>&1; then
        resources="$(clang++ -print-resource-dir)"
        [ -f "$resources/lib/linux/libclang_rt.fuzzer-x86_64.a" ] || missing+=(libclang-rt-14-dev)
        [ -f "$resources/include/omp.h" ] || missing+=(libomp-dev)
      else
        missing+=(clang libclang-rt-14-dev libomp-dev)
      fi ;;
  esac
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "install-deps.sh: neither root nor sudo here; as root, run: apt-get install ${missing[*]}" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  $sudo apt-get update
  $sudo apt-get install -y "${missing[@]}"
fi
