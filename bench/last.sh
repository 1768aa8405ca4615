#!/bin/sh
# `kez last` against `ls` alone in a directory of 50 files, alternately, with
# the static floor (see startup.sh) in the same rounds: the overhead of kez
# (kez last - ls) as a multiple of one small static process start. Then the
# peak resident memory of `kez last` when ls prints 256 MiB, over 256 MiB.
# spawn_floor.c, the least a launcher can do, is timed beside them.
# usage: bench/last.sh [KEZ [ROUNDS]]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
kez=${1:-$here/../build/release/kez}
kez=$(cd "$(dirname "$kez")" && pwd)/$(basename "$kez")
rounds=${2:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -static -o "$work/floor" "$here/floor.c"
cc -O2 -o "$work/spawn_timer" "$here/spawn_timer.c"
cc -O2 -o "$work/peak_rss" "$here/peak_rss.c"
mkdir "$work/files"
for i in $(seq 1 50); do : > "$work/files/file$i"; done

cc -O2 -static -o "$work/spawn_floor" "$here/spawn_floor.c"
ls=$(command -v ls)
(cd "$work/files" && "$work/spawn_timer" "$rounds" none -- "$kez" last -- "$ls" -- "$work/floor" \
   -- "$work/spawn_floor" "$ls") |
  paste -s -d ' ' - |
  awk '{ printf "kez last %.1fus, ls %.1fus, floor %.1fus: (kez last - ls) / floor = %.3f\n",
         $1, $2, $3, ($1 - $2) / $3
         printf "least launcher (spawn_floor.c) %.1fus: (spawn_floor - ls) / floor = %.3f\n",
         $4, ($4 - $2) / $3 }'

mkdir "$work/bin"
printf '#!/bin/sh\nexec head -c 268435456 /dev/zero\n' > "$work/bin/ls"
chmod +x "$work/bin/ls"
PATH="$work/bin:$PATH" "$work/peak_rss" "$kez" last |
  awk '{ printf "peak RSS of kez last printing 256 MiB: %d KiB = %.3f x 256 MiB\n", $1, $1 / 262144 }'
