#!/bin/sh
# `kez last` against `ls` alone in a directory of 50 files, alternately, with
# the static floor (see startup.sh) in the same rounds: the overhead of kez
# (kez last - ls) as a multiple of one small static process start. Then the
# peak resident memory of `kez last` when ls prints 256 MiB, over 256 MiB.
# spawn_floor.c, the least a launcher can do, and spawn_wait.c, which only
# starts ls and waits for it, are timed beside them.
#
# The time of a launcher here moves by up to a sixth of a start with the
# page cache copy of its binary file: byte-identical copies measure
# differently, and the same again once evicted and read back. So each of
# PLACEMENTS passes times fresh copies of every program, and the script
# prints the mean and the range of the passes.
# usage: bench/last.sh [KEZ [ROUNDS [PLACEMENTS]]]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
kez=${1:-$here/../build/release/kez}
rounds=${2:-400}
placements=${3:-6}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -static -o "$work/floor.built" "$here/floor.c"
cc -O2 -static -o "$work/spawn_floor.built" "$here/spawn_floor.c"
cc -O2 -static -o "$work/spawn_wait.built" "$here/spawn_wait.c"
cc -O2 -o "$work/spawn_timer" "$here/spawn_timer.c"
cc -O2 -o "$work/peak_rss" "$here/peak_rss.c"
mkdir "$work/files"
for i in $(seq 1 50); do : > "$work/files/file$i"; done

ls=$(command -v ls)
for pass in $(seq 1 "$placements"); do
  for program in floor spawn_floor spawn_wait; do
    rm -f "$work/$program"
    cp "$work/$program.built" "$work/$program"
  done
  rm -f "$work/kez"
  cp "$kez" "$work/kez"
  (cd "$work/files" && "$work/spawn_timer" "$rounds" none -- "$work/kez" last -- "$ls" \
     -- "$work/floor" -- "$work/spawn_floor" "$ls" -- "$work/spawn_wait" "$ls") |
    paste -s -d ' ' -
done |
  awk 'function note(name, x) {
         sum[name] += x
         if (!(name in low) || x < low[name]) low[name] = x
         if (!(name in high) || x > high[name]) high[name] = x
       }
       { note("kez", ($1 - $2) / $3); note("least", ($4 - $2) / $3); note("wait", ($5 - $2) / $3)
         kez += $1; ls += $2; floor += $3; least += $4; wait += $5 }
       END { printf "%d passes, means: kez last %.1fus, ls %.1fus, floor %.1fus, spawn_floor %.1fus, spawn_wait %.1fus\n",
               NR, kez / NR, ls / NR, floor / NR, least / NR, wait / NR
             printf "(kez last - ls) / floor = %.3f (passes %.3f-%.3f)\n",
               sum["kez"] / NR, low["kez"], high["kez"]
             printf "least launcher: (spawn_floor - ls) / floor = %.3f (passes %.3f-%.3f)\n",
               sum["least"] / NR, low["least"], high["least"]
             printf "start and wait only: (spawn_wait - ls) / floor = %.3f (passes %.3f-%.3f)\n",
               sum["wait"] / NR, low["wait"], high["wait"] }'

mkdir "$work/bin"
printf '#!/bin/sh\nexec head -c 268435456 /dev/zero\n' > "$work/bin/ls"
chmod +x "$work/bin/ls"
PATH="$work/bin:$PATH" "$work/peak_rss" "$kez" last |
  awk '{ printf "peak RSS of kez last printing 256 MiB: %d KiB = %.3f x 256 MiB\n", $1, $1 / 262144 }'
