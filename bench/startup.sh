#!/bin/sh
# Startup of `kez sort` against the floor, a static C program that writes its
# arguments back with one write, run alternately with the same arguments.
# usage: bench/startup.sh [KEZ [ROUNDS]]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
kez=${1:-$here/../build/release/kez}
rounds=${2:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -static -o "$work/floor" "$here/floor.c"
cc -O2 -o "$work/spawn_timer" "$here/spawn_timer.c"

printf '%-24s %10s %10s %8s\n' arguments 'kez sort' floor ratio
for tail in small ascii cjk; do
  "$work/spawn_timer" "$rounds" "$tail" -- "$kez" sort -- "$work/floor" |
    paste -s -d ' ' - |
    awk -v tail="$tail" '{ printf "%-24s %8.1fus %8.1fus %8.3f\n", tail, $1, $2, $1 / $2 }'
done
