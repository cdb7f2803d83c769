#!/usr/bin/env bash
# Figures of the fit on a game table's distinct modes (a table made with
# scanfit-info --listxml from mame -listxml): good pictures per monitor,
# the worst centring, the time of one fit; with --exists also how many
# modes could have a good picture, found by brute force apart from the
# fitter. Needs the release build (cmake --preset release).
# Usage: bench/fit_figures.sh TABLE [--exists]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$root/build/release
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
c++ -std=c++17 -O2 -ffp-contract=off -I"$root/src" -I"$root/tests" -o "$scratch/fit_figures" \
  "$here/fit_figures.cc" "$build/libscanfit_timing.a" "$build/libscanfit_common.a"
"$scratch/fit_figures" "$@"
