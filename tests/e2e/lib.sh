# Helpers for the end-to-end tests: each script sources this, runs the
# built program in a scratch directory and compares whole outputs.
# SCANFIT holds the command that runs the program (an emulator first when
# the tests run for another architecture).
set -u
# Expectations read the expected text from a pipe; the last command of a
# pipeline must run in this shell so that failures are counted.
shopt -s lastpipe
: "${SCANFIT:?SCANFIT must name the program to test}"
read -r -a scanfit_cmd <<<"$SCANFIT"

failures=0
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir "$scratch/work"
cd "$scratch/work" || exit 1

fail() {
  echo "FAIL: ${case_name:-?}: $*" >&2
  failures=$((failures + 1))
}

# run ARG...: runs the program; leaves its status in $status and its
# outputs in $scratch/out and $scratch/err.
run() {
  "${scanfit_cmd[@]}" "$@" >"$scratch/out" 2>"$scratch/err"
  status=$?
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "status $status, expected $1"
}

# expect_file FILE: FILE holds exactly the text on standard input.
expect_file() {
  if ! cmp -s "$1" -; then
    fail "$1 differs from what was expected"
    diff <(cat "$1" 2>&1) <(printf '%s' "$expected") >&2 || true
  fi
}

expect_stdout() { expected=$(cat; echo x); expected=${expected%x}; printf '%s' "$expected" | expect_file "$scratch/out"; }
expect_stderr() { expected=$(cat; echo x); expected=${expected%x}; printf '%s' "$expected" | expect_file "$scratch/err"; }
expect_no_stderr() { [ ! -s "$scratch/err" ] || fail "unexpected standard error: $(cat "$scratch/err")"; }

# expect_dir_holds NAME...: the work directory holds exactly these names
# (hidden ones included), so no stray or temporary file is left.
expect_dir_holds() {
  local dir=$1
  shift
  local have want
  have=$(cd "$dir" && ls -A | sort | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' ' ')
  [ "$have" = "$want" ] || fail "$dir holds [$have], expected [$want]"
}

clean_work() { rm -rf "$scratch/work" && mkdir "$scratch/work" && cd "$scratch/work" || exit 1; }

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  echo "all passed"
}

# The six echo lines for the given values.
echo_lines() {
  printf 'width : %s\nheight : %s\nfreq : %s\nshift : %s\nsuper res : %s\nmode : %s\n' "$@"
}
