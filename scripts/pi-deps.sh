#!/usr/bin/env bash
# fetch_pi_deps: unpacks the Debian -dev packages the Pi builds link
# statically (expat, libpng with zlib, libdrm) for armel and arm64 into
# build/deps/ARCH, without
# installing them: the two architectures' packages need not match the
# machine's own versions. apt reads the package lists for those
# architectures into a scratch directory of its own, so the machine's apt
# configuration, its architectures and its package lists stay as they were;
# nothing but build/deps/ is left behind. Needs only apt-get, dpkg and
# dpkg-deb.
fetch_pi_deps() {
  local arch missing=() package
  # Each package and a header of its own that shows it is unpacked.
  local packages=(libexpat1-dev libpng-dev zlib1g-dev libdrm-dev)
  local headers=(expat.h libpng16/png.h zlib.h xf86drmMode.h)
  for arch in armel arm64; do
    for package in "${headers[@]}"; do
      [ -f "build/deps/$arch/usr/include/$package" ] || { missing+=("$arch"); break; }
    done
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "== fetching ${packages[*]} for ${missing[*]}" >&2
  local scratch
  scratch=$(mktemp -d)
  # apt's own download user must reach the scratch directory.
  chmod 755 "$scratch"
  mkdir -p "$scratch/lists/partial" "$scratch/cache/archives/partial"
  local archs
  archs=$(IFS=, && echo "${missing[*]}")
  local apt=(apt-get -qq -o "APT::Architectures=$(dpkg --print-architecture),$archs"
    -o "Dir::State::Lists=$scratch/lists" -o "Dir::Cache=$scratch/cache")
  [ "$(id -u)" -eq 0 ] || apt+=(-o Debug::NoLocking=true)
  if ! "${apt[@]}" update 2>/dev/null; then
    echo "cannot read the package lists for ${missing[*]}" >&2
    rm -rf "$scratch"
    return 1
  fi
  for arch in "${missing[@]}"; do
    mkdir -p "build/deps/$arch"
    for package in "${packages[@]}"; do
      (cd "$scratch" && "${apt[@]}" download "$package:$arch" 2>/dev/null) ||
        { echo "cannot download $package:$arch" >&2; rm -rf "$scratch"; return 1; }
      dpkg-deb -x "$scratch/${package}"_*_"$arch".deb "build/deps/$arch"
    done
  done
  rm -rf "$scratch"
}

# Run as a command, it fetches them: scripts/pi-deps.sh
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  cd "$(dirname "$0")/.."
  fetch_pi_deps
fi
