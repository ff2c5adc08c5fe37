#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing, and
# selects the single-threaded OpenBLAS so factorisations never depend on the
# number of threads.
set -euo pipefail
pkgs=(libeigen3-dev libsuitesparse-dev libtbb-dev libgtest-dev libyaml-dev
      libopenblas0-serial libopenblas-dev unicode-data)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
for alt in libblas.so.3 liblapack.so.3; do
  name="$alt-$(gcc -print-multiarch)"
  target="/usr/lib/$(gcc -print-multiarch)/openblas-serial/$alt"
  if [ -e "$target" ]; then update-alternatives --set "$name" "$target" >/dev/null; fi
done
