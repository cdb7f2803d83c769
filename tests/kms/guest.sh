#!/bin/sh
# The test inside the guest, as its first process: for each RetroArch
# fragment, starts RetroArch with it, waits for the CRTC's mode to change,
# prints it, watches that it stays, stops RetroArch and prints the mode put
# back; then prints the connector's mode list. Every result is a
# "scanfit-kms:" line on the serial console for the host to read.
say() { echo "scanfit-kms: $*"; }
here=/run/scanfit-kms
mount -t debugfs debugfs /sys/kernel/debug
mount -t tmpfs tmpfs /tmp
export HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/run PATH=/usr/sbin:/usr/bin:/sbin:/bin
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
state=/sys/kernel/debug/dri/0/state

# The mode line of the first enabled CRTC: "NAME": vrefresh clock h... v... flags type
crtc_mode() { awk '/^crtc\[/ { c = 1 } c && /^\tenable=1/ { e = 1 }
  c && e && /^\tmode:/ { sub(/^\tmode: /, ""); print; exit }' "$state"; }

n=0
while [ ! -e "$state" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
console=$(crtc_mode)
say "console $console"

for fragment in "$here"/game-*.cfg; do
  [ -e "$fragment" ] || break
  game=$(basename "$fragment" .cfg)
  start=$(cut -d' ' -f1 /proc/uptime)
  retroarch --config "$here/base.cfg" --appendconfig "$fragment" -v >"/tmp/$game.log" 2>&1 &
  pid=$!
  mode=
  n=0
  while [ $n -lt 240 ]; do
    mode=$(crtc_mode)
    [ -n "$mode" ] && [ "$mode" != "$console" ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.25
    n=$((n + 1))
  done
  now=$(cut -d' ' -f1 /proc/uptime)
  if [ -n "$mode" ] && [ "$mode" != "$console" ]; then
    say "mode $game $mode"
    say "after $game $(awk "BEGIN { printf \"%.2f\", $now - $start }") s"
    # RetroArch's own mode switch, where the user's configuration turns it
    # on and nothing turns it off, replaces the mode a few seconds later:
    # the mode must stay for 5 s.
    n=0
    while [ $n -lt 20 ] && kill -0 $pid 2>/dev/null; do
      sleep 0.25
      later=$(crtc_mode)
      if [ "$later" != "$mode" ]; then
        say "replaced $game $later"
        break
      fi
      n=$((n + 1))
    done
  else
    say "nomode $game $mode"
    grep -E 'DRM|KMS|crt|error|Error' "/tmp/$game.log" | head -n 20 | sed 's/^/scanfit-kms: log /'
  fi
  kill -TERM $pid 2>/dev/null
  wait $pid
  sleep 0.5
  say "back $game $(crtc_mode)"
done

modetest -c 2>/dev/null | awk '/^[0-9]+\t/ { conn = ($3 == "connected") }
  conn && /^  #[0-9]+ / { sub(/^  #[0-9]+ /, ""); print "scanfit-kms: connector-mode " $0 }'
say "done"
busybox poweroff -f
