# shellcheck shell=bash
# debian_mirror: prints the Debian mirror apt uses here (the first
# deb.debian.org-style URI of Debian's main archive in the apt sources), so
# that roots built for the tests come from the one archive reachable.
debian_mirror() {
  local uri
  uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }')
  if [ -z "$uri" ]; then
    uri=$(grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk '$2 !~ /security/ && $2 ~ /debian/ { print $2; exit }')
  fi
  printf '%s\n' "${uri:-http://deb.debian.org/debian}"
}
