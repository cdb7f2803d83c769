#!/usr/bin/env bash
# The shipped systems.tsv against Debian's mame: every system with a fixed
# mode that a RetroPie-style launcher names has a default row, and each row
# has the refresh, and the size unless the file's comments say why not, of
# the machine named at its end, as `mame -listxml MACHINE` gives them
# (read with xmllint, not with scanfit-info).
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/lib.sh
. "$here/lib.sh"
systems=$here/../../examples/systems.tsv
mame=/usr/games/mame

case_name="every launcher system with a fixed mode has a default row"
for system in nes fds snes megadrive genesis segacd sega32x mastersystem sg-1000 gamegear gb gbc \
  gba pcengine tg16 pcfx neogeo ngp ngpc atari2600 atari5200 atari7800 atari800 atarilynx coleco \
  intellivision msx c64 zxspectrum amstradcpc psx n64 saturn dreamcast vectrex virtualboy \
  wonderswan wonderswancolor; do
  grep -q "^$system/default	" "$systems" || fail "no row for $system"
done

# Rows whose size is the system's own picture, not MAME's screen (the
# file's comments give the reason for each), and the one refresh that is
# not MAME's: the Vectrex's 50 Hz frame, where MAME's vector screen says 60.
own_size=" snes pcengine tg16 pcfx mastersystem sg-1000 msx coleco atari2600 atari800 atari5200 c64 \
zxspectrum megadrive genesis segacd sega32x psx amstradcpc n64 vectrex "
own_refresh=" vectrex "

case_name="the rows are MAME's machines"
[ -x "$mame" ] || fail "$mame is missing (Debian's mame)"
rows=$(grep -v '^#' "$systems")
machines=$(printf '%s\n' "$rows" | sed -n 's/.*	# \([a-z0-9]*\).*/\1/p' | sort -u)
# shellcheck disable=SC2086 # one word per machine
"$mame" -listxml $machines >"$scratch/list.xml" 2>"$scratch/mame.err" ||
  fail "mame -listxml failed: $(head -n 3 "$scratch/mame.err")"
while IFS=$'\t' read -r name width height freq machine; do
  system=${name%/default}
  machine=${machine#\# }
  machine=${machine%% *}
  case_name="$name ($machine)"
  at="//machine[@name='$machine']/display[1]"
  IFS='|' read -r mw mh mr <<<"$(xmllint --xpath \
    "concat(string($at/@width),'|',string($at/@height),'|',string($at/@refresh))" "$scratch/list.xml" 2>/dev/null)"
  if [ -z "${mr:-}" ]; then
    fail "MAME has no machine $machine with a screen"
    continue
  fi
  if [[ $own_refresh != *" $system "* ]]; then
    [ "$freq" = "$mr" ] || fail "refresh $freq, MAME's is $mr"
  else
    [ "$freq" != "$mr" ] || fail "refresh $freq is MAME's, not the system's own"
  fi
  if [[ $own_size != *" $system "* ]]; then
    [ "$width $height" = "$mw $mh" ] || fail "size ${width}x$height, MAME's is ${mw}x$mh"
  fi
done <<<"$rows"

finish
