#!/usr/bin/env bash
# Mode 2 with stand-ins for the display tools first on PATH: the program
# returns at once, the child runs the three commands in order with their
# exact arguments, and nothing is written or printed twice.
. "$(dirname "$0")/lib.sh"

mkdir "$scratch/bin"
log="$scratch/ran"
# Each stand-in records its name and each argument in brackets; the timing
# tool is slow, as the firmware can be.
for tool in vcgencmd tvservice fbset; do
  {
    echo '#!/bin/sh'
    [ "$tool" = vcgencmd ] && echo 'sleep 2'
    echo 'line=$(basename "$0"); for a; do line="$line [$a]"; done'
    echo "echo \"\$line\" >>'$log'"
  } >"$scratch/bin/$tool"
  chmod +x "$scratch/bin/$tool"
done
export PATH="$scratch/bin:$PATH"

# wait_for_commands N: waits (at most 10 s) until N commands have run.
wait_for_commands() {
  for _ in $(seq 100); do
    [ -f "$log" ] && [ "$(wc -l <"$log")" -ge "$1" ] && return 0
    sleep 0.1
  done
  fail "only $(wc -l <"$log" 2>/dev/null || echo 0) commands ran"
}

case_name="parent returns before the display commands finish"
start=$(date +%s%N)
run 320 240 60 0 0 2
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
expect_status 0
expect_no_stderr
echo_lines 320 240 60.000000 0 0 2 | expect_stdout
[ ! -s "$log" ] || fail "a command had finished before the program returned"
[ "$elapsed_ms" -lt 1500 ] || fail "the program took $elapsed_ms ms: it waited for the child"
wait_for_commands 3
cat <<'EOF_RAN' | expect_file "$log"
vcgencmd [hdmi_timings] [320] [1] [20] [37] [55] [240] [1] [2] [3] [16] [0] [0] [0] [60.000000] [0] [6400000.000000] [1]
tvservice [-e] [DMT 87]
fbset [-g] [320] [240] [320] [240] [32]
EOF_RAN
expect_dir_holds .

case_name="super-resolution through a pipe: each echo line once"
rm -f "$log"
"${scanfit_cmd[@]}" 320 224 60 30 1 2 2>"$scratch/err" | cat >"$scratch/out"
status=${PIPESTATUS[0]}
expect_status 0
expect_no_stderr
# cat ends only when the child has closed standard output, so everything
# the child could have printed is in the file.
echo_lines 320 224 60.000000 30 1 2 | expect_stdout
wait_for_commands 3
cat <<'EOF_RAN' | expect_file "$log"
vcgencmd [hdmi_timings] [1920] [1] [50] [224] [303] [224] [1] [10] [3] [24] [0] [0] [0] [60.000000] [0] [39103020.000000] [1]
tvservice [-e] [DMT 87]
fbset [-g] [1920] [224] [1920] [224] [32]
EOF_RAN

case_name="output to a file: each echo line once"
rm -f "$log"
"${scanfit_cmd[@]}" 640 480 60 0 0 2 >"$scratch/out" 2>"$scratch/err"
status=$?
wait_for_commands 3
expect_status 0
echo_lines 640 480 60.000000 0 0 2 | expect_stdout
expect_dir_holds .

case_name="the commands start with the caller's signal dispositions and nothing blocked"
rm -f "$log"
cat >"$scratch/bin/fbset" <<EOF_TOOL
#!/bin/sh
grep -E '^Sig(Ign|Blk):' /proc/self/status >>'$log'
EOF_TOOL
# What a command sees when started straight from this shell.
"$scratch/bin/fbset"
direct=$(cat "$log")
rm -f "$log"
run 320 240 60 0 0 2
wait_for_commands 4
# SIGPIPE and SIGXFSZ (bits 12 and 24) are ignored by the program itself;
# the commands must not inherit that, nor any signal blocked while files
# were written.
seen=$(tail -n 2 "$log")
field() { awk -v k="$1:" '$1 == k {print $2}' <<<"$2"; }
[ "$(field SigBlk "$seen")" = "$(field SigBlk "$direct")" ] || fail "blocked in the commands: $(field SigBlk "$seen")"
for bit in 12 24; do
  [ $((0x$(field SigIgn "$seen") >> bit & 1)) -eq $((0x$(field SigIgn "$direct") >> bit & 1)) ] \
    || fail "signal $((bit + 1)) ignored in the commands: $(field SigIgn "$seen")"
done

finish
