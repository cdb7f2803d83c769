# shellcheck shell=bash
# debian_mirror: prints the Debian mirror apt uses here (the first URI of
# Debian's main archive in the apt sources, not its security archive), so
# that roots built for the tests come from the one archive reachable. When
# the apt sources name none it says so on standard error and fails: the
# tests then stop, since no other archive may be assumed.
debian_mirror() {
  local uri
  uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }')
  if [ -z "$uri" ]; then
    uri=$(grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk '$2 !~ /security/ && $2 ~ /debian/ { print $2; exit }')
  fi
  if [ -z "$uri" ]; then
    echo "debian-mirror: the apt sources (/etc/apt/sources.list, /etc/apt/sources.list.d) name no Debian archive to build from" >&2
    return 1
  fi
  printf '%s\n' "$uri"
}
