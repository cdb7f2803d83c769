# shellcheck shell=bash
# fetch_pi_deps: unpacks the Debian -dev packages the Pi builds link
# statically (expat) for armel and arm64 into build/deps/ARCH, without
# installing them: the two architectures' packages need not match the
# machine's own versions. Needs apt-get (as root, or through sudo).
fetch_pi_deps() {
  local arch sudo_cmd=() missing=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  for arch in armel arm64; do
    [ -f "build/deps/$arch/usr/include/expat.h" ] || missing+=("$arch")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "== fetching libexpat1-dev for ${missing[*]}" >&2
  for arch in "${missing[@]}"; do
    dpkg --print-foreign-architectures | grep -qx "$arch" ||
      "${sudo_cmd[@]}" dpkg --add-architecture "$arch"
  done
  "${sudo_cmd[@]}" apt-get update -qq
  local scratch
  scratch=$(mktemp -d)
  chmod 755 "$scratch"
  for arch in "${missing[@]}"; do
    (cd "$scratch" && apt-get download -qq "libexpat1-dev:$arch" 2>/dev/null) ||
      { echo "cannot download libexpat1-dev:$arch" >&2; rm -rf "$scratch"; return 1; }
    mkdir -p "build/deps/$arch"
    dpkg-deb -x "$scratch"/libexpat1-dev_*_"$arch".deb "build/deps/$arch"
  done
  rm -rf "$scratch"
}
