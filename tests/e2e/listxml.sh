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


# Lists made here of n machines g0000000..., one 320x240 60 Hz raster screen each,
# with the XML declaration's attributes and the declarations given;
# with late, machine n - 10 has UTF-8 bytes in its name. awk writes the
# bytes as they are (LC_ALL=C).
make_list() { # N DECLARATION DECLARATIONS TYPE [late]
  LC_ALL=C awk -v n="$1" -v decl="$2" -v decls="$3" -v type="$4" -v late="${5:-}" 'BEGIN {
    printf "<?xml version=\"1.0\"%s?>\n<!DOCTYPE mame [\n<!ELEMENT mame (machine+)>\n%s]>\n<mame build=\"t\">\n", decl, decls
    for (i = 0; i < n; i++) {
      name = sprintf("g%07d", i)
      if (late != "" && i == n - 10) name = name "\303\251"
      if (late == "" && decl ~ /ISO-8859-1/ && i % 1000 == 0) name = name "\351"
      printf "\t<machine name=\"%s\">\n\t\t<display type=\"%s\" width=\"320\" height=\"240\" refresh=\"60\"/>\n\t</machine>\n", name, type
    }
    print "</mame>"
  }'
}
# The rows of such a list, by hand: name, 320, 240, 60 Hz with six
# decimals, the mark given; every thousandth name with e acute in UTF-8.
make_rows() { # N MARK [latin]
  LC_ALL=C awk -v n="$1" -v mark="$2" -v latin="${3:-}" 'BEGIN {
    print "# name\twidth\theight\tfreq"
    for (i = 0; i < n; i++) {
      name = sprintf("g%07d", i)
      if (latin != "" && i % 1000 == 0) name = name "\303\251"
      printf "%s\t320\t240\t60.000000%s\n", name, mark
    }
  }'
}

# The same list from a file and from a pipe: the same table, error and
# status.
expect_same_both_ways() { # LIST
  run --listxml "$1" -o "$scratch/file.tsv"
  local file_status=$status
  sed "s|$1|LIST|" "$scratch/err" >"$scratch/file.err"
  # shellcheck disable=SC2002 # a pipe, not the file, on standard input
  cat "$1" | "${scanfit_cmd[@]}" --listxml - -o "$scratch/pipe.tsv" >"$scratch/out" 2>"$scratch/err"
  status=$?
  sed "s|standard input|LIST|" "$scratch/err" >"$scratch/pipe.err"
  [ "$status" -eq "$file_status" ] || fail "status $file_status from the file, $status from a pipe"
  cmp -s "$scratch/file.err" "$scratch/pipe.err" ||
    fail "from the file: $(cat "$scratch/file.err"); from a pipe: $(cat "$scratch/pipe.err")"
  if [ -e "$scratch/file.tsv" ] || [ -e "$scratch/pipe.tsv" ]; then
    cmp -s "$scratch/file.tsv" "$scratch/pipe.tsv" || fail "the file's table and the pipe's differ"
  fi
}

n=160000 # 16.1 MiB of list at 105 bytes a machine
late=$((6 + 3 * (n - 10)))  # the line of machine n - 10
cases=(
  "a declared type with blanks|:<!ATTLIST display type (raster|vector) #REQUIRED>\n: raster :|rows"
  "machines devices by default|:<!ATTLIST machine isdevice (yes|no) \"yes\">\n:raster:|header"
  "screens turned by default|:<!ATTLIST display rotate (0|90|180|270) \"90\">\n:raster:|vertical"
  "a list in ISO-8859-1| encoding=\"ISO-8859-1\"::raster:|latin"
  "a list in US-ASCII with UTF-8 late| encoding=\"US-ASCII\"::raster:late|refused"
)
for c in "${cases[@]}"; do
  IFS='|' read -r case_name shape want <<<"$c"
  IFS=':' read -r decl decls type late_bytes <<<"$shape"
  rm -f "$scratch/file.tsv" "$scratch/pipe.tsv"
  make_list "$n" "$decl" "$(printf '%b' "$decls")" "$type" "$late_bytes" >"$scratch/made.xml"
  expect_same_both_ways "$scratch/made.xml"
  case $want in
    rows) make_rows "$n" "" | expect_file "$scratch/file.tsv" ;;
    header) echo $'# name\twidth\theight\tfreq' | expect_file "$scratch/file.tsv" ;;
    vertical) make_rows "$n" $'\t# vertical' | expect_file "$scratch/file.tsv" ;;
    latin) make_rows "$n" "" latin | expect_file "$scratch/file.tsv" ;;
    refused)
      expect_status 1
      echo "scanfit-info: LIST:$late: not well-formed (invalid token)" | expect_file "$scratch/pipe.err"
      [ -e "$scratch/file.tsv" ] && fail "a table was written"
      ;;
  esac
done
rm -f "$scratch/made.xml" "$scratch/file.tsv" "$scratch/pipe.tsv"

# Hostile lists, made as they are read: each refused where it passes a
# limit, with little memory. Max RSS is measured where the build is the
# machine's own.
measure=${SCANFIT_MEASURE:-0}
max_rss_kb=16384
under_16mb() { # what: /usr/bin/time's figure in $scratch/rss
  [ "$measure" = 1 ] || return 0
  local kb
  kb=$(tail -n 1 "$scratch/rss")
  [ "$kb" -le "$max_rss_kb" ] || fail "$1: max RSS $kb KB, past $max_rss_kb"
}
hostile() { # WHAT EXPECTED-ERROR; the list on standard input
  case_name=$1
  if [ "$measure" = 1 ]; then
    /usr/bin/time -f %M -o "$scratch/rss" "${scanfit_cmd[@]}" --listxml - -o games.tsv >"$scratch/out" 2>"$scratch/err"
  else
    "${scanfit_cmd[@]}" --listxml - -o games.tsv >"$scratch/out" 2>"$scratch/err"
  fi
  status=$?
  expect_status 1
  echo "scanfit-info: standard input:$2" | expect_stderr
  under_16mb "$1"
}
echo old >games.tsv
{ printf '<mame>\n<machine name="'; head -c 100000000 /dev/zero | tr '\0' a; printf '"/>\n</mame>\n'; } |
  hostile "one 100 MB attribute" "2: a tag, comment or reference longer than 262144 bytes"
nested() { awk -v n="$1" 'BEGIN { print "<mame>"; for (i = 0; i < n; i++) printf "<a>"; for (i = 0; i < n; i++) printf "</a>"; print "</mame>" }'; }
nested 2000000 | hostile "2,000,000 nested elements" "2: elements nested more than 1024 deep"
nested 5000000 | hostile "5,000,000 nested elements" "2: elements nested more than 1024 deep"
awk 'BEGIN { printf "<mame>\n<machine"; for (i = 0; i < 2000000; i++) printf " a%d=\"1\"", i; print "/>\n</mame>" }' |
  hostile "2,000,000 attributes" "2: a tag, comment or reference longer than 262144 bytes"
awk 'BEGIN { printf "<mame>\n<machine"; for (i = 0; i < 300; i++) printf " a%d=\"1\"", i; print "/>\n</mame>" }' |
  hostile "300 attributes" "2: more than 256 attributes on one element"
# mame and e1 to e1023 are 1024 names; e1024, on line 1025, is one more.
awk 'BEGIN { print "<mame>"; for (i = 1; i <= 300000; i++) printf "<e%d/>\n", i; print "</mame>" }' |
  hostile "300,000 names" "1025: more than 1024 distinct element and attribute names"
case_name="hostile lists leave the old table"
echo old | expect_file games.tsv
expect_dir_holds . games.tsv

if [ "$measure" = 1 ]; then
  # Rows go out as they are made, never gathered: 100 MB of tiny
  # machines, a million rows, from a file.
  case_name="100 MB of tiny machines from a file"
  awk 'BEGIN { print "<mame>"; for (i = 0; i < 1000000; i++) printf "\t<machine name=\"m%d\"><display type=\"raster\" width=\"1\" height=\"1\" refresh=\"1\"/></machine>%90s\n", i, ""; print "</mame>" }' >"$scratch/tiny.xml"
  /usr/bin/time -f %M -o "$scratch/rss" "${scanfit_cmd[@]}" --listxml "$scratch/tiny.xml" -o "$scratch/tiny.tsv" 2>"$scratch/err"
  status=$?
  expect_status 0
  under_16mb "$case_name"
  [ "$(wc -l <"$scratch/tiny.tsv")" -eq 1000001 ] || fail "not a row for each machine"
  rm -f "$scratch/tiny.xml" "$scratch/tiny.tsv"
fi

# A list near every limit at once: 240 KB of declarations, 700 elements
# nested, each with a name of 250 bytes, tags of 259 KB with 250
# attributes, then 250,000 machines (3.4 MB of rows), with the limits met
# again near the end. It is read, the same from the file as from a pipe,
# within 16 MB.
case_name="a list near every limit, both ways"
LC_ALL=C awk '
function fill(c, n,   i) { for (i = 0; i < n; i++) printf "%s", c }
function deep(  i) {
  for (i = 0; i < 700; i++) { printf "<"; fill("n", 246); printf "%04d>\n", i }
  for (i = 699; i >= 0; i--) { printf "</"; fill("n", 246); printf "%04d>", i }
  printf "\n"
}
function tag(  k) {
  printf "<other"
  for (k = 0; k < 250; k++) { printf " a%03d=\"", k; fill("b", 1030); printf "\"" }
  printf "/>\n"
}
BEGIN {
  printf "<?xml version=\"1.0\"?>\n<!DOCTYPE mame [\n<!ELEMENT mame (machine+)>\n"
  for (k = 0; k < 4; k++) { printf "<!ATTLIST big%d d CDATA \"", k; fill("d", 60000); printf "\">\n" }
  printf "]>\n<mame build=\"t\">\n"
  deep(); tag()
  for (i = 0; i < 250000; i++) {
    printf "\t<machine name=\"g%07d\"><display type=\"raster\" width=\"320\" height=\"240\" refresh=\"60\"/></machine>\n", i
    if (i == 200000) { tag(); deep() }
  }
  print "</mame>"
}' >"$scratch/near.xml"
if [ "$measure" = 1 ]; then
  /usr/bin/time -f %M -o "$scratch/rss" "${scanfit_cmd[@]}" --listxml "$scratch/near.xml" -o "$scratch/file.tsv"
  under_16mb "$case_name, from the file"
fi
expect_same_both_ways "$scratch/near.xml"
expect_status 0
make_rows 250000 "" | expect_file "$scratch/file.tsv"
rm -f "$scratch/near.xml" "$scratch/file.tsv" "$scratch/pipe.tsv"

# Stop signals end a conversion at any point: a list from a pipe that
# never ends, a table into a pipe nobody reads. The old table stays and
# nothing is left behind.
ends_by() { # PID SIGNAL: sends it, then waits at most 10 s for the end
  kill -s "$2" "$1"
  local _
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    fail "still running 10 s after SIG$2"
    kill -s KILL "$1"
  fi
  wait "$1" 2>/dev/null
}
mkfifo "$scratch/in" "$scratch/sink"
# 20,000 rows: far more than a pipe holds. Background jobs start with
# SIGINT and SIGQUIT ignored; env gives them back their default.
make_list 20000 "" "" raster >"$scratch/made.xml"
for sig in TERM INT HUP QUIT; do
  case_name="SIG$sig while the list's pipe is stuck"
  exec 3<>"$scratch/in"
  head -n 20 "$scratch/made.xml" >&3
  env --default-signal "${scanfit_cmd[@]}" --listxml - -o games.tsv <"$scratch/in" 2>/dev/null &
  pid=$!
  sleep 1
  ends_by "$pid" "$sig"
  exec 3>&-
  echo old | expect_file games.tsv
  expect_dir_holds . games.tsv

  case_name="SIG$sig while nobody reads the table's pipe"
  exec 4<>"$scratch/sink"
  env --default-signal "${scanfit_cmd[@]}" --listxml "$scratch/made.xml" -o /dev/stdout >"$scratch/sink" 2>/dev/null &
  pid=$!
  sleep 1
  ends_by "$pid" "$sig"
  exec 4>&-
done
rm -f "$scratch/made.xml"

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

  if [ "$measure" = 1 ]; then
    # The whole list, about 270 MB: the same table from the file as from a
    # pipe, within the memory bound either way.
    case_name="mame -listxml, the whole list, both ways"
    "$mame" -listxml >"$scratch/all.xml" 2>/dev/null || fail "mame -listxml"
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$scratch/rss" "${scanfit_cmd[@]}" --listxml "$scratch/all.xml" -o "$scratch/file.tsv"
    status=$?
    took=$((($(date +%s%N) - start) / 1000000))
    expect_status 0
    under_16mb "$case_name, from the file"
    /usr/bin/time -f %M -o "$scratch/rss" "${scanfit_cmd[@]}" --listxml - -o "$scratch/pipe.tsv" < <(cat "$scratch/all.xml")
    under_16mb "$case_name, from a pipe"
    cmp -s "$scratch/file.tsv" "$scratch/pipe.tsv" || fail "the file's table and the pipe's differ"
    echo "the whole list, $(wc -l <"$scratch/file.tsv") rows, read from the file in $took ms"
    rm -f "$scratch/all.xml" "$scratch/file.tsv" "$scratch/pipe.tsv"
  fi
fi

finish
