#!/usr/bin/env bash
# scanfit-info's formats read back by an independent reader: every EDID
# with a clock of 10 MHz or more passes edid-decode's conformity check and
# decodes to the values the KMS overlay lines carry; the modeline's numbers
# equal those edid-decode derives from the EDID. Also: -o, the terminal
# refusal, and scanfit's warning under the KMS driver.
. "$(dirname "$0")/lib.sh"
: "${SCANFIT_INFO:?SCANFIT_INFO must name scanfit-info}"
read -r -a info_cmd <<<"$SCANFIT_INFO"

run_info() {
  "${info_cmd[@]}" "$@" >"$scratch/out" 2>"$scratch/err"
  status=$?
}

command -v edid-decode >/dev/null || { echo "edid-decode is missing" >&2; exit 1; }

# kms VALUES... from the kms-dpi lines: "hactive hfp hsync hbp vactive vfp
# vsync vbp clock" (these lines are checked against the timing in the unit
# tests).
kms_values() {
  "${info_cmd[@]}" -f kms-dpi "$@" | sed -n 's/^dtparam=//p' | tr ',' '\n' | awk -F= '
    {v[$1] = $2}
    END {print v["hactive"], v["hfp"], v["hsync"], v["hbp"], v["vactive"], v["vfp"], v["vsync"], v["vbp"], v["clock-frequency"]}'
}

# Inputs over a range of widths, heights, rates, shifts and levels, all at
# 10 MHz or more.
inputs=(
  "1920 240 59.94 0 2" "320 224 60 30 1" "256 224 60 0 3" "320 256 50 0 4"
  "384 224 59.63 -8 2" "1920 240 60 0 0" "1024 256 55 10 0" "320 192 60 4 1"
  "640 288 50 0 2" "320 270 50.5 0 3" "2000 240 60 0 0"
)
for args in "${inputs[@]}"; do
  case_name="edid for $args"
  read -r -a a <<<"$args"
  "${info_cmd[@]}" -f edid "${a[@]}" >"$scratch/edid.bin" 2>"$scratch/err"
  status=$?
  expect_status 0
  [ "$(stat -c %s "$scratch/edid.bin")" -eq 128 ] || fail "not 128 bytes"
  decoded=$(edid-decode --check "$scratch/edid.bin" 2>&1)
  grep -q '^EDID conformity: PASS' <<<"$decoded" || fail "edid-decode: $(grep -A8 '^Failures' <<<"$decoded")"
  read -r ha hfp hs hbp va vfp vs vbp clock <<<"$(kms_values "${a[@]}")"
  # "DTD 1:  1920x240  59.932706 Hz ...  39.810000 MHz", then the porches.
  got=$(awk '
    /DTD 1:/ {split($3, s, "x"); for (i = 1; i <= NF; i++) if ($(i + 1) == "MHz") mhz = $i}
    /Hfront/ && !h {h = $2 " " $4 " " $6}
    /Vfront/ && !v {v = $2 " " $4 " " $6}
    END {print s[1], h, s[2], v, mhz}' <<<"$decoded")
  want_clock=$(awk -v c="$clock" 'BEGIN {printf "%.6f", int((c + 5000) / 10000) / 100}')
  want="$ha $hfp $hs $hbp $va $vfp $vs $vbp $want_clock"
  [ -n "$ha" ] && [ "$got" = "$want" ] || fail "edid-decode read [$got], the timing is [$want]"

  case_name="modeline for $args against edid-decode -X"
  x=$(edid-decode -X "$scratch/edid.bin" | sed -n 's/^ *Modeline "[^"]*" //p' | head -n 1)
  mine=$("${info_cmd[@]}" -f modeline "${a[@]}" 2>/dev/null | sed -n 's/^Modeline "[^"]*" //p')
  read -r xc xrest <<<"$(tr -s ' ' <<<"$x")"
  read -r mc mrest <<<"$mine"
  [ "${xrest,,}" = "${mrest,,}" ] || fail "modeline [$mrest], edid-decode [$xrest]"
  awk -v a="$xc" -v b="$mc" 'BEGIN {d = a - b; exit !(d < 0.0100001 && d > -0.0100001)}' ||
    fail "clock $mc MHz, edid-decode $xc MHz"
done

case_name="-o writes the file, and only it"
run_info -f edid -o "$scratch/work/custom.bin" 1920 240 59.94 0 2
expect_status 0
[ ! -s "$scratch/out" ] || fail "something went to standard output"
[ "$(stat -c %s custom.bin)" -eq 128 ] || fail "custom.bin is not 128 bytes"
expect_dir_holds . custom.bin
run_info -f modeline -o "$scratch/missing/m.txt" 1920 240 59.94 0 2
expect_status 1
grep -qx "scanfit-info: $scratch/missing/m.txt: No such file or directory" "$scratch/err" ||
  fail "no error line: $(cat "$scratch/err")"
clean_work

case_name="a refused timing writes nothing"
run_info -f kms-dpi -o k.txt 800 600 56 0 0
expect_status 2
echo "scanfit-info: kms-dpi cannot carry vertical front porch (-26)" | expect_stderr
expect_dir_holds .

if command -v script >/dev/null; then
  case_name="the EDID is refused to a terminal"
  script -qec "$SCANFIT_INFO -f edid 1920 240 59.94 0 2" /dev/null >"$scratch/out" 2>&1
  status=$?
  expect_status 2
  grep -q 'edid is binary: give -o FILE or redirect standard output' "$scratch/out" ||
    fail "no refusal: $(cat "$scratch/out")"
  # The same when a table's row gives the numbers.
  case_name="the EDID of a looked-up row is refused to a terminal"
  printf 'pacman\t320\t240\t60\n' >"$scratch/t.tsv"
  script -qec "$SCANFIT_INFO -m generic_15 --fit -f edid -t $scratch/t.tsv --lookup pacman" /dev/null >"$scratch/out" 2>&1
  status=$?
  expect_status 2
  grep -q 'edid is binary: give -o FILE or redirect standard output' "$scratch/out" ||
    fail "no refusal: $(cat "$scratch/out" | head -c 200)"
fi

if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  # A private mount namespace whose /sys/module shows (or lacks) vc4.
  # Standard output goes through a pipe, so that the call also waits for
  # mode 2's display commands, which must be done before the next case
  # cleans their working directory away.
  with_modules() {
    local vc4=$1
    shift
    unshare -m bash -c 'mount -t tmpfs none /sys/module && { [ "$0" = no ] || mkdir /sys/module/vc4; } && exec "$@"' \
      "$vc4" "$@" 2>"$scratch/err" | cat >"$scratch/out"
    status=${PIPESTATUS[0]}
  }
  warning='scanfit: warning: the KMS display driver is active; vcgencmd hdmi_timings, tvservice and fbset have no effect (see scanfit-info --format)'
  for mode in 0 1 2; do
    case_name="mode $mode under the KMS driver warns, status unchanged"
    mkdir -p "$scratch/bin"
    for tool in vcgencmd tvservice fbset; do printf '#!/bin/sh\n' >"$scratch/bin/$tool"; chmod +x "$scratch/bin/$tool"; done
    PATH="$scratch/bin:$PATH" with_modules yes "${scanfit_cmd[@]}" 320 240 60 0 0 "$mode"
    [ "$mode" -eq 1 ] || expect_status 0
    grep -qxF "$warning" "$scratch/err" || fail "no warning: $(cat "$scratch/err")"
    [ "$(grep -c warning "$scratch/err")" -eq 1 ] || fail "more than one warning"
    clean_work
  done
  for setup in "yes 3" "no 0"; do
    read -r vc4 mode <<<"$setup"
    case_name="no warning with vc4 $vc4 in mode $mode"
    with_modules "$vc4" "${scanfit_cmd[@]}" 320 240 60 0 0 "$mode"
    expect_status 0
    expect_no_stderr
    clean_work
  done
fi

finish
