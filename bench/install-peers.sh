#!/bin/sh
# Installs the libraries the benchmarks compare against, from Debian's
# packages, when they are missing: SuiteSparse (AMD, CHOLMOD), METIS, Eigen,
# OpenBLAS, and MUMPS with Open MPI. Needs root (or sudo) and apt-get.
set -eu

packages="libsuitesparse-dev libmetis-dev libeigen3-dev libopenblas-dev libmumps-dev libopenmpi-dev openmpi-bin"
missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

if [ -z "$missing" ]; then
    echo "benchmark peers already installed:$(printf ' %s' $packages)"
    exit 0
fi

run=""
if [ "$(id -u)" -ne 0 ]; then run="sudo"; fi
echo "installing:$missing"
$run apt-get update
# shellcheck disable=SC2086
$run apt-get install -y --no-install-recommends $missing
