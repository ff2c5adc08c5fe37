#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing, and
# selects the single-threaded OpenBLAS so factorisations run on the calling
# thread and never depend on the number of threads.
set -euo pipefail
pkgs=(libeigen3-dev libsuitesparse-dev libtbb-dev libgtest-dev libyaml-dev
      libopenblas0-serial libopenblas-dev unicode-data ccache)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# libblas.so.3 and liblapack.so.3 of the serial build are thin libraries that
# load libopenblas.so.0 by name, which is an alternative of its own: all three
# must point at the serial build, or the threaded OpenBLAS is what runs (and
# starts its threads when the module is imported).
arch="$(gcc -print-multiarch)"
for alt in libblas.so.3 liblapack.so.3 libopenblas.so.0; do
  name="$alt-$arch"
  target="/usr/lib/$arch/openblas-serial/$alt"
  if [ -e "$target" ] && update-alternatives --query "$name" >/dev/null 2>&1; then
    update-alternatives --set "$name" "$target" >/dev/null
  fi
done
