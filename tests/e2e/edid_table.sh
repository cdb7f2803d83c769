#!/usr/bin/env bash
# One EDID for a whole table (-t --fit -f edid -o): edid-decode reads back
# every distinct mode, in the table's order, each the detailed timing that
# -f edid gives for its row alone; its checker finds nothing but the modes
# that are never added; past the EDID's 256 blocks the table is refused.
. "$(dirname "$0")/lib.sh"
: "${SCANFIT_INFO:?SCANFIT_INFO must name scanfit-info}"
read -r -a scanfit_cmd <<<"$SCANFIT_INFO"
command -v edid-decode >/dev/null || { echo "edid-decode is missing" >&2; exit 1; }

# dtds FILE: "WxH refresh line-rate clock, porches" per detailed timing.
dtds() {
  edid-decode "$1" 2>/dev/null | awk '
    /^    DTD +[0-9]+:/ { mode = $3 " " $4 " " $7 " " $9; next }
    mode != "" && /Hfront/ { h = $2 " " $4 " " $6; next }
    mode != "" && /Vfront/ { print mode, h, $2, $4, $6; mode = "" }'
}

# Thirteen rows, sizes and rates of real games, widened once fitted to the
# smallest whole multiple of their width from 1920 (all above edid-decode's
# 10 MHz floor). Ten modes are distinct: "again" repeats mslug's row,
# galaga fits to pacman's 2016x224 (7 x 288) at the same refresh, and
# "tall" has too many lines to be made progressive.
t=$'\t'
cat >games.tsv <<TABLE
mslug${t}320${t}224${t}59.185606
pacman${t}288${t}224${t}60.606061
sf2${t}384${t}224${t}59.637405
again${t}320${t}224${t}59.185606
dkong${t}256${t}224${t}60.606061
galaga${t}288${t}224${t}60.606061
tall${t}640${t}480${t}60
pal${t}320${t}256${t}50
ntsc${t}320${t}240${t}59.94
r240${t}320${t}240${t}60
r57${t}256${t}224${t}57.5
r55${t}256${t}240${t}55
r53${t}256${t}224${t}53
TABLE

case_name="every distinct mode, in order, each as -f edid gives it alone"
: >"$scratch/expected"
while IFS=$'\t' read -r name w h r; do
  [ "$name" = tall ] && continue
  "${scanfit_cmd[@]}" -m generic_15 --fit -f edid -o "$scratch/one.bin" "$w" "$h" "$r" 2>/dev/null ||
    fail "$name alone"
  dtds "$scratch/one.bin" >>"$scratch/expected"
done <games.tsv
awk '!seen[$0]++' "$scratch/expected" >"$scratch/distinct"
[ "$(wc -l <"$scratch/distinct")" -eq 10 ] || fail "$(wc -l <"$scratch/distinct") distinct modes, not 10"
run -m generic_15 --fit -f edid -o all.bin -t games.tsv
expect_status 3
echo "scanfit-info: 1 row left out: edid cannot carry interlaced vertical active (first tall: 480)" |
  expect_stderr
[ "$(grep -c $'\tok\t' "$scratch/out")" -eq 13 ] || fail "not a line per row: $(cat "$scratch/out")"
dtds all.bin | expect_file "$scratch/distinct"
# Ten modes: two in the base block, six and two in two CTA-861 blocks.
[ "$(stat -c %s all.bin)" -eq 384 ] || fail "$(stat -c %s all.bin) bytes, not three blocks"

case_name="edid-decode's checker: only the 31 kHz mode CTA-861 asks for is missing"
edid-decode --check all.bin >"$scratch/check" 2>&1
sed -n '/^Failures:/,/^EDID conformity/p' "$scratch/check" |
  grep -v -e '^Failures:$' -e '^$' -e '^Block [0-9]*, CTA-861 Extension Block:$' -e '^EDID conformity: FAIL$' \
    -e '^  Required 640x480p60 timings are missing in the established timings and the SVD list (VIC 1)\.$' \
    >"$scratch/other" && fail "other failures: $(cat "$scratch/other")"
grep -q '^Warnings:' "$scratch/check" && fail "warnings: $(sed -n '/^Warnings:/,/^Failures:/p' "$scratch/check")"
grep -q 'Display Range Limits' "$scratch/check" || fail "no range descriptor"
# The range covers every mode: each refresh and line rate inside it.
range=$(grep -A2 'Display Range Limits' "$scratch/check" | tr '\n' ' ')
vmin=$(sed -n 's/.*Monitor ranges ([^)]*): \([0-9]*\)-\([0-9]*\) Hz V.*/\1/p' <<<"$range")
vmax=$(sed -n 's/.*Monitor ranges ([^)]*): \([0-9]*\)-\([0-9]*\) Hz V.*/\2/p' <<<"$range")
[ -n "$vmin" ] || fail "range not read: $range"
while read -r _ refresh _; do
  awk -v r="$refresh" -v lo="$vmin" -v hi="$vmax" 'BEGIN { exit !(r >= lo && r <= hi) }' ||
    fail "refresh $refresh outside $vmin-$vmax Hz"
done <"$scratch/distinct"

case_name="one or two modes stay a single EDID 1.3 block"
head -n 2 games.tsv >two.tsv
run -m generic_15 --fit -f edid -o two.bin -t two.tsv
expect_status 0
[ "$(stat -c %s two.bin)" -eq 128 ] || fail "$(stat -c %s two.bin) bytes"
edid-decode --check two.bin >"$scratch/check" 2>&1 || fail "two modes: $(tail -n 5 "$scratch/check")"
head -n 2 "$scratch/distinct" | expect_file <(dtds two.bin)

case_name="past 256 blocks the table is refused and nothing written"
# 80 heights at 25 rates from 50 to 56 Hz: 2,000 modes, every one fits.
for h in $(seq 192 271); do
  for r in $(seq 50 0.25 56); do
    printf 'g%s_%s\t320\t%s\t%s\n' "$h" "$r" "$h" "$r"
  done
done >many.tsv
run -m generic_15 --fit -f edid -o many.bin -t many.tsv
expect_status 2
tail -n 1 "$scratch/err" | grep -qx 'scanfit-info: more than 1532 distinct modes: one EDID holds 256 blocks at most' ||
  fail "$(tail -n 1 "$scratch/err")"
[ ! -e many.bin ] || fail "an EDID was written"

case_name="-t -f edid needs --fit and -o"
run -m generic_15 -f edid -o x.bin -t games.tsv
expect_status 2
run -m generic_15 --fit -f edid -t games.tsv
expect_status 2

finish
