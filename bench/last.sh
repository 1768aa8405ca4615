#!/bin/sh
# `kez last` against `ls` alone in a directory of 50 files, alternately, with
# the static floor (see startup.sh) in the same rounds: the overhead of kez
# (kez last - ls) as a multiple of one small static process start. Then the
# peak resident memory of `kez last` when ls prints 256 MiB, over 256 MiB.
# spawn_floor.c, the least a launcher can do, spawn_wait.c, which only
# starts ls and waits for it, and same_job.c, the least launcher that does
# what kez last does (a PATH search, one pipe and a pidfd in one poll), are timed
# beside them, and so is an earlier kez when BEFORE names one.
#
# The time of a launcher here moves by up to a sixth of a start with the
# page cache copy of its binary file: byte-identical copies measure
# differently, and the same again once evicted and read back. So each of
# PLACEMENTS passes times fresh copies of every program, and the script
# prints the mean and the range of the passes.
# usage: bench/last.sh [KEZ [ROUNDS [PLACEMENTS [BEFORE]]]]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
kez=${1:-$here/../build/release/kez}
rounds=${2:-400}
placements=${3:-6}
before=${4:-$kez}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -static -o "$work/floor.built" "$here/floor.c"
cc -O2 -static -o "$work/spawn_floor.built" "$here/spawn_floor.c"
cc -O2 -static -o "$work/spawn_wait.built" "$here/spawn_wait.c"
cc -O2 -static -o "$work/same_job.built" "$here/same_job.c"
cc -O2 -o "$work/spawn_timer" "$here/spawn_timer.c"
cc -O2 -o "$work/peak_rss" "$here/peak_rss.c"
mkdir "$work/files"
for i in $(seq 1 50); do : > "$work/files/file$i"; done

ls=$(command -v ls)
for pass in $(seq 1 "$placements"); do
  for program in floor spawn_floor spawn_wait same_job; do
    rm -f "$work/$program"
    cp "$work/$program.built" "$work/$program"
  done
  rm -f "$work/kez" "$work/before"
  cp "$kez" "$work/kez"
  cp "$before" "$work/before"
  (cd "$work/files" && "$work/spawn_timer" "$rounds" none -- "$work/kez" last -- "$ls" \
     -- "$work/floor" -- "$work/spawn_floor" "$ls" -- "$work/spawn_wait" "$ls" \
     -- "$work/same_job" -- "$work/before" last) |
    paste -s -d ' ' -
done |
  awk 'function note(name, x) {
         sum[name] += x
         if (!(name in low) || x < low[name]) low[name] = x
         if (!(name in high) || x > high[name]) high[name] = x
       }
       function show(label, name) {
         printf "%s = %.3f (passes %.3f-%.3f)\n", label, sum[name] / NR, low[name], high[name]
       }
       { note("kez", ($1 - $2) / $3); note("least", ($4 - $2) / $3); note("wait", ($5 - $2) / $3)
         note("same", ($1 - $2) / ($6 - $2)); note("before", ($7 - $2) / ($6 - $2))
         kez += $1; ls += $2; floor += $3; least += $4; wait += $5; same += $6; old += $7 }
       END { printf "%d passes, means: kez last %.1fus, ls %.1fus, floor %.1fus, spawn_floor %.1fus, spawn_wait %.1fus, same_job %.1fus, before %.1fus\n",
               NR, kez / NR, ls / NR, floor / NR, least / NR, wait / NR, same / NR, old / NR
             show("(kez last - ls) / floor", "kez")
             show("least launcher: (spawn_floor - ls) / floor", "least")
             show("start and wait only: (spawn_wait - ls) / floor", "wait")
             show("(kez last - ls) / (same_job - ls)", "same")
             show("before: (kez last - ls) / (same_job - ls)", "before") }'

mkdir "$work/bin"
printf '#!/bin/sh\nexec head -c 268435456 /dev/zero\n' > "$work/bin/ls"
chmod +x "$work/bin/ls"
PATH="$work/bin:$PATH" "$work/peak_rss" "$kez" last |
  awk '{ printf "peak RSS of kez last printing 256 MiB: %d KiB = %.3f x 256 MiB\n", $1, $1 / 262144 }'
