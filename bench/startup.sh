#!/bin/sh
# Startup of `kez sort` against the floor, a static C program that writes its
# arguments back with one write, run alternately with the same arguments.
# BEFORE, an earlier kez, is timed in the same rounds where it is given, and
# so are least_sort.cpp, the least program that does the job of `kez sort`
# (a check a character at a time), and, where the CPU has AVX2, its bound:
# the same program with only a check of UTF-8's shape (built with the C++
# compiler CXX, as kez is).
# As in last.sh, a program's time moves with the page cache copy of its
# file, so each of PASSES passes times fresh copies; the script prints the
# mean ratio to the floor and the range of the passes.
# DYNAMIC, a dynamically linked kez (a plain configure's), is timed in the
# same rounds where it is given, beside dfloor, floor.c linked dynamically
# (PIE, as the C compiler builds by default), and printed over it as well:
# what a distribution's build costs at start over a dynamic C program.
# usage: bench/startup.sh [KEZ [ROUNDS [BEFORE [PASSES [DYNAMIC]]]]]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
kez=${1:-$here/../build/release/kez}
rounds=${2:-1000}
before=${3:-$kez}
passes=${4:-5}
dynamic=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -static -o "$work/floor.built" "$here/floor.c"
cc -O2 -o "$work/dfloor.built" "$here/floor.c"
cc -O2 -o "$work/spawn_timer" "$here/spawn_timer.c"
# CXX may hold more than one word, as make's does.
cxx() { ${CXX:-c++} -O2 -std=c++20 -static -I"$here/.." "$@"; }
cxx -o "$work/least.built" "$here/least_sort.cpp"
programs="kez floor before least"
[ -z "$dynamic" ] || programs="$programs dynamic dfloor"
if grep -qw avx2 /proc/cpuinfo; then
  cxx -DSHAPE_ONLY -mavx2 -o "$work/shape.built" "$here/least_sort.cpp"
  programs="$programs shape"
fi

printf '%-8s' arguments
for program in $programs; do printf ' %10s' "$program"; done
for program in $programs; do
  [ "$program" = floor ] || printf ' %22s' "$program / floor"
done
[ -z "$dynamic" ] || printf ' %22s' "dynamic / dfloor"
echo
for tail in small ascii cjk; do
  for _ in $(seq 1 "$passes"); do
    set --
    for program in $programs; do
      rm -f "$work/$program"
      case $program in
        kez) cp "$kez" "$work/kez" ;;
        before) cp "$before" "$work/before" ;;
        dynamic) cp "$dynamic" "$work/dynamic" ;;
        *) cp "$work/$program.built" "$work/$program" ;;
      esac
      case $program in
        kez | before | dynamic) set -- "$@" -- "$work/$program" sort ;;
        *) set -- "$@" -- "$work/$program" ;;
      esac
    done
    "$work/spawn_timer" "$rounds" "$tail" "$@" | paste -s -d ' ' -
  done |
    awk -v tail="$tail" -v names="$programs" '
      BEGIN { count = split(names, name, " ") }
      {
        for (i = 1; i <= count; ++i) {
          total[i] += $i
          if (name[i] == "floor") floor = $i
          if (name[i] == "dfloor") dfloor = $i
          if (name[i] == "dynamic") dynamic = $i
        }
        for (i = 1; i <= count; ++i) {
          x = $i / floor
          sum[i] += x
          if (NR == 1 || x < low[i]) low[i] = x
          if (NR == 1 || x > high[i]) high[i] = x
        }
        if (dfloor > 0) {
          x = dynamic / dfloor
          dsum += x
          if (NR == 1 || x < dlow) dlow = x
          if (NR == 1 || x > dhigh) dhigh = x
        }
      }
      END {
        printf "%-8s", tail
        for (i = 1; i <= count; ++i) printf " %8.1fus", total[i] / NR
        for (i = 1; i <= count; ++i) {
          if (name[i] != "floor") printf " %6.3f (%.3f-%.3f)", sum[i] / NR, low[i], high[i]
        }
        if (dfloor > 0) printf " %6.3f (%.3f-%.3f)", dsum / NR, dlow, dhigh
        printf "\n"
      }'
done
