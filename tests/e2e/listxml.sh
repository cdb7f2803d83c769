#!/usr/bin/env bash
# scanfit-info --listxml: MAME's machine list to a game table, from a small
# list in MAME's format and from real `mame -listxml` output, read back
# independently with xmllint.
. "$(dirname "$0")/lib.sh"
: "${SCANFIT_INFO:?SCANFIT_INFO must name scanfit-info}"
read -r -a scanfit_cmd <<<"$SCANFIT_INFO"
here=$(cd "$(dirname "$0")" && pwd)
list="$here/../data/mame_list.xml"

case_name="the games of a list, vertical ones kept as listed and marked"
run --listxml "$list"
expect_status 0
expect_no_stderr
expect_stdout <<'OUT'
# name	width	height	freq
mslug	320	224	59.185606
pacman	288	224	60.606061	# vertical
twin	256	240	57.500000	# vertical
OUT

case_name="--rotate, from standard input, to a file"
"${scanfit_cmd[@]}" --listxml - --rotate -o games.tsv <"$list" >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 0
expect_no_stderr
expect_file games.tsv <<'OUT'
# name	width	height	freq
mslug	320	224	59.185606
pacman	224	288	60.606061
twin	240	256	57.500000
OUT

case_name="a truncated list: status 1 with its line, the old table kept"
cp games.tsv "$scratch/games.before"
head -n 27 "$list" >"$scratch/cut.xml"
run --listxml "$scratch/cut.xml" -o games.tsv
expect_status 1
echo "scanfit-info: $scratch/cut.xml:28: no element found" | expect_stderr
expect_file games.tsv <"$scratch/games.before"
expect_dir_holds . games.tsv
printf '<mame>\n<machine name="a">\n<display type="raster"\n' | "${scanfit_cmd[@]}" --listxml - >"$scratch/out" 2>"$scratch/err"
status=$?
expect_status 1
echo "scanfit-info: standard input:3: unclosed token" | expect_stderr

case_name="what --listxml cannot be combined with"
for extra in "-m generic_15" "--fit -m generic_15" "-f edid" "-t games.tsv" "--native" "320 240 60 0 0"; do
  # shellcheck disable=SC2086
  run --listxml "$list" $extra
  expect_status 2
done
run --listxml "$scratch/none.xml"
expect_status 1
echo "scanfit-info: $scratch/none.xml: No such file or directory" | expect_stderr

# Real games from Debian's mame, each row checked against xmllint's reading
# of the same list; then the table is fitted whole.
mame=/usr/games/mame
if [ -x "$mame" ]; then
  case_name="mame -listxml: every game, its first raster screen, as xmllint reads it"
  games=(pacman mslug sf2 dkong galaga 1942 neogeo)
  "$mame" -listxml "${games[@]}" >"$scratch/list.xml" 2>/dev/null || fail "mame -listxml"
  {
    echo $'# name\twidth\theight\tfreq'
    for game in "${games[@]}"; do
      machine="//machine[@name='$game']"
      [ "$(xmllint --xpath "string($machine/@isbios)" "$scratch/list.xml")" = yes ] && continue
      screen="$machine/display[@type='raster'][1]"
      values=()
      for attr in width height refresh rotate; do
        values+=("$(xmllint --xpath "string($screen/@$attr)" "$scratch/list.xml")")
      done
      mark=
      case ${values[3]} in 90 | 270) mark=$'\t# vertical' ;; esac
      printf '%s\t%s\t%s\t%s%s\n' "$game" "${values[@]:0:3}" "$mark"
    done
  } | sort >"$scratch/expected.tsv"
  run --listxml "$scratch/list.xml" -o "$scratch/mame.tsv"
  expect_status 0
  sort "$scratch/mame.tsv" | expect_file "$scratch/expected.tsv"
  grep -q '^neogeo' "$scratch/mame.tsv" && fail "the BIOS set was kept"
  grep -q '^z80' "$scratch/mame.tsv" && fail "a device was kept"

  case_name="the converted table is fitted whole"
  run --listxml "$scratch/list.xml" -o "$scratch/mame.tsv"
  run -m generic_15 --fit -t "$scratch/mame.tsv"
  expect_status 0
  [ "$(cut -f 2 "$scratch/out" | sort -u)" = ok ] || fail "not every game fits"
  [ "$(wc -l <"$scratch/out")" -eq 6 ] || fail "not a line per game"
  # Upright on a horizontal 15 kHz tube, 256 or 288 lines at 60 Hz would
  # need 17 kHz and more: those rows are out, at the nearest refresh.
  run --listxml "$scratch/list.xml" --rotate -o "$scratch/mame.tsv"
  run -m generic_15 --fit -t "$scratch/mame.tsv"
  expect_status 3
  [ "$(cut -f 1,2 "$scratch/out" | tr '\t\n' ': ')" = "1942:out dkong:out galaga:out mslug:ok pacman:out sf2:ok " ] ||
    fail "rotated: $(cut -f 1,2 "$scratch/out" | tr '\t\n' ': ')"
fi

finish
