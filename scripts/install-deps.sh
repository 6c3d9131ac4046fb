#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine (run as root).
# Packages already present are left alone, so a second run costs nothing.
set -euo pipefail
need=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev
      libbenchmark-dev libnetcdf-dev netcdf-bin libopenjp2-7-dev
      clang libclang-rt-14-dev proj-bin hyperfine git
      libeccodes-tools libeccodes-dev libeccodes-data python3-eccodes libg2c-dev
      libxml2-utils python3-numpy python3-netcdf4
      libcairo2-dev libpng-dev python3-pil python3-matplotlib cdo
      pybind11-dev python3-pybind11 python3-dev python3-xarray python3-dask
      python3-distributed python3-cfgrib python3-pytest python3-pyproj)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
