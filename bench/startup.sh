#!/bin/sh
# Startup of `kez sort` against the floor, a static C program that writes its
# arguments back with one write, run alternately with the same arguments.
# BEFORE, an earlier kez, is timed in the same rounds where it is given.
# As in last.sh, a program's time moves with the page cache copy of its
# file, so each of PASSES passes times fresh copies; the script prints the
# mean ratio and the range of the passes.
# usage: bench/startup.sh [KEZ [ROUNDS [BEFORE [PASSES]]]]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
kez=${1:-$here/../build/release/kez}
rounds=${2:-1000}
before=${3:-$kez}
passes=${4:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -static -o "$work/floor.built" "$here/floor.c"
cc -O2 -o "$work/spawn_timer" "$here/spawn_timer.c"

printf '%-8s %10s %10s %10s %22s %22s\n' arguments 'kez sort' floor before \
  'kez / floor' 'before / floor'
for tail in small ascii cjk; do
  for pass in $(seq 1 "$passes"); do
    rm -f "$work/kez" "$work/before" "$work/floor"
    cp "$kez" "$work/kez"
    cp "$before" "$work/before"
    cp "$work/floor.built" "$work/floor"
    "$work/spawn_timer" "$rounds" "$tail" -- "$work/kez" sort -- "$work/floor" \
      -- "$work/before" sort | paste -s -d ' ' -
  done |
    awk -v tail="$tail" '
      function note(name, x) {
        sum[name] += x
        if (!(name in low) || x < low[name]) low[name] = x
        if (!(name in high) || x > high[name]) high[name] = x
      }
      { note("kez", $1 / $2); note("before", $3 / $2); kez += $1; floor += $2; old += $3 }
      END { printf "%-8s %8.1fus %8.1fus %8.1fus %6.3f (%.3f-%.3f) %6.3f (%.3f-%.3f)\n",
              tail, kez / NR, floor / NR, old / NR, sum["kez"] / NR, low["kez"], high["kez"],
              sum["before"] / NR, low["before"], high["before"] }'
done
