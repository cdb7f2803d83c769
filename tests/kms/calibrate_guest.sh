#!/bin/sh
# scanfit-calibrate inside the guest, as its first process (installed as
# the payload's guest.sh): runs it on the virtio-gpu card with keys sent
# through a pseudo-terminal (util-linux's script), reads the CRTC's mode
# from debugfs after each key, asks the host for a screen dump while the
# pattern shows, and prints the settings file Enter wrote and the mode put
# back after Enter, Escape and SIGTERM. Every result is a "scanfit-kms:"
# line on the serial console.
say() { echo "scanfit-kms: $*"; }
here=/run/scanfit-kms
mount -t debugfs debugfs /sys/kernel/debug
mount -t tmpfs tmpfs /tmp
# The pseudo-terminals script makes.
mkdir -p /dev/pts && mount -t devpts devpts /dev/pts
export HOME=/tmp/home PATH=/usr/sbin:/usr/bin:/sbin:/bin LD_LIBRARY_PATH=$here/lib
mkdir -p "$HOME"
state=/sys/kernel/debug/dri/0/state

crtc_mode() { awk '/^crtc\[/ { c = 1 } c && /^\tenable=1/ { e = 1 }
  c && e && /^\tmode:/ { sub(/^\tmode: /, ""); print; exit }' "$state"; }

# The CRTC's mode once it is no longer $1 (at most 30 s, and no longer
# than the run lasts), or $1.
changed_from() {
  n=0
  while [ $n -lt 120 ]; do
    m=$(crtc_mode)
    [ -n "$m" ] && [ "$m" != "$1" ] && break
    kill -0 "$script_pid" 2>/dev/null || break
    sleep 0.25
    n=$((n + 1))
  done
  echo "$m"
}

# The process id of the running scanfit-calibrate (its name cut to 15).
calibrate_pid() {
  for c in /proc/[0-9]*/comm; do
    [ "$(cat "$c" 2>/dev/null)" = scanfit-calibra ] && { p=${c%/comm}; echo "${p#/proc/}"; return; }
  done
}

n=0
while [ ! -e "$state" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
console=$(crtc_mode)
say "console $console"
printf 'monitor = generic_15\n# kept as it is\nfit = yes\n' >/tmp/cal.conf

# start NAME: scanfit-calibrate on the card with keys from a FIFO held
# open on descriptor 3; its first mode.
start() {
  rm -f /tmp/keys && mkfifo /tmp/keys
  script -q -e -c "$here/scanfit-calibrate --config /tmp/cal.conf --device /dev/dri/card0 320 224 59.185606" \
    /dev/null </tmp/keys >"/tmp/$1.log" 2>&1 &
  script_pid=$!
  exec 3>/tmp/keys
  mode=$(changed_from "$console")
  say "mode $1-start $mode"
  kill -0 "$script_pid" 2>/dev/null || tr '\r\n' '  ' <"/tmp/$1.log" | sed 's/^/scanfit-kms: log /'
}

# stop NAME: waits for the run to end; its status and the mode after it.
stop() {
  wait "$script_pid"
  status=$?
  exec 3>&-
  sleep 0.5
  say "status $1 $status"
  say "back $1 $(crtc_mode)"
  tr '\r\n' '  ' <"/tmp/$1.log" | sed 's/^/scanfit-kms: log /'
  echo
}

# key NAME BYTES: one key, and the mode it makes.
key() {
  before=$mode
  # shellcheck disable=SC2059 # the key's bytes are written as escapes
  printf "$2" >&3
  mode=$(changed_from "$before")
  say "mode $1 $mode"
}

start enter
say "dump pattern"
sleep 6
key right '\033[C'
key down '\033[B'
key wider ']'
key narrower '['
printf '\r' >&3
stop enter
say "conf $(tr '\n' '|' </tmp/cal.conf)"

start escape
printf '\033' >&3
stop escape

start term
kill -TERM "$(calibrate_pid)"
stop term

say "done"
busybox poweroff -f
