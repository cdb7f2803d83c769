#!/usr/bin/env bash
# fetch_pi_deps: unpacks the Debian -dev packages the Pi builds link
# statically (expat) for armel and arm64 into build/deps/ARCH, without
# installing them: the two architectures' packages need not match the
# machine's own versions. apt reads the package lists for those
# architectures into a scratch directory of its own, so the machine's apt
# configuration, its architectures and its package lists stay as they were;
# nothing but build/deps/ is left behind. Needs only apt-get, dpkg and
# dpkg-deb.
fetch_pi_deps() {
  local arch missing=()
  for arch in armel arm64; do
    [ -f "build/deps/$arch/usr/include/expat.h" ] || missing+=("$arch")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "== fetching libexpat1-dev for ${missing[*]}" >&2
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
    (cd "$scratch" && "${apt[@]}" download "libexpat1-dev:$arch" 2>/dev/null) ||
      { echo "cannot download libexpat1-dev:$arch" >&2; rm -rf "$scratch"; return 1; }
    mkdir -p "build/deps/$arch"
    dpkg-deb -x "$scratch"/libexpat1-dev_*_"$arch".deb "build/deps/$arch"
  done
  rm -rf "$scratch"
}

# Run as a command, it fetches them: scripts/pi-deps.sh
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  cd "$(dirname "$0")/.."
  fetch_pi_deps
fi
