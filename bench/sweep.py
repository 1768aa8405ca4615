#!/usr/bin/env python3
"""The literal form on every block of Unicode, beside memcpy and Python.

`render_bench --blocks` writes every block of 128 code points with at least
48 printable ones: those in order, repeated to 256 KiB. Then, block after
block, pinned to one core, `render_bench --time` times kez's literal form,
memcpy of the same bytes and the least code that does the job (each
character decoded and looked up in the flat bitmap, one at a time), and this
script times Python's repr() of the same text right after it, so that each
block's figures are taken side by side. Three passes, the second from the
last block back, each block keeping its best figures (a shared machine slows
the blocks of a few seconds in one pass, sometimes in two; the others time
them at other moments). Prints kez and the least code as fractions of memcpy
(median, tenth percentile, worst, and the median of each length of UTF-8),
kez over the least code and over Python's repr() (and on how many blocks it
is below 3 and 5), and the ten worst blocks by their first code point.

With --dense, each block's text has a tab after every third character
(escapes as dense as in the words of a table), and the least code that
does the job is the rules a character at a time.

With --spread, the texts are text without locality instead (`render_bench
--spread`): printable characters drawn at random from each row of 4096
code points, from all of the BMP, plane 1 and all of Unicode, from the
emoji blocks and from mathematical alphanumerics and operators; the script
prints each of the named ones, and the rows as the blocks are printed.

With --kernel NAME, kez's figure is that of the kernel NAME (such as sse2
on a CPU with AVX2), as render_bench --time --kernel takes it.

usage: bench/sweep.py [--dense | --spread] [--kernel NAME] [RENDER_BENCH [CPU]]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import timeit

here = os.path.dirname(os.path.abspath(__file__))
args = sys.argv[1:]
dense = ["--dense"] if "--dense" in args else []
spread = "--spread" in args
kernel = []
if "--kernel" in args:
    at = args.index("--kernel")
    kernel = ["--kernel", args[at + 1]]
    del args[at:at + 2]
args = [a for a in args if a not in ("--dense", "--spread")]
bench = args[0] if len(args) > 0 else os.path.join(here, "..", "build", "bench", "render_bench")
cpu = args[1] if len(args) > 1 else "1"


def first_code_point(name):
    return int(name.removeprefix("row-"), 16)


def utf8_length(name):
    first = first_code_point(name)
    return 1 if first < 0x80 else 2 if first < 0x800 else 3 if first < 0x10000 else 4


def python_figure(path):
    """Python's repr() of the file's text, in bytes of UTF-8 a second."""
    data = open(path, "rb").read()
    text = data.decode("utf-8")
    calls = 10
    best = min(timeit.repeat(lambda: repr(text), number=calls, repeat=5)) / calls
    return len(data) / best


def main():
    os.sched_setaffinity(0, {int(cpu)})
    with tempfile.TemporaryDirectory() as work:
        write = ["--spread", work] if spread else ["--blocks", work] + dense
        names = subprocess.run([bench] + write, check=True,
                               capture_output=True, text=True).stdout.split()
        blocks, python = {}, {}
        for order in (names, names[::-1], names):
            for name in order:
                path = os.path.join(work, name)
                row = subprocess.run([bench, "--time"] + dense + kernel + [path], check=True,
                                     capture_output=True, text=True).stdout.split()
                best = blocks.get(name, (0, 0, 0))
                blocks[name] = tuple(max(b, float(f)) for b, f in zip(best, row[1:]))
                python[name] = max(python.get(name, 0), python_figure(path))

    fraction = {name: kez / memcpy for name, (kez, memcpy, _) in blocks.items()}
    least = {name: least / memcpy for name, (_, memcpy, least) in blocks.items()}
    over_python = {name: blocks[name][0] / python[name] for name in names}

    def one_in(value):
        return f"1/{1 / value:.1f}"

    if spread:
        print("text without locality (kez and the least code as fractions of memcpy; "
              "kez over Python repr()):")
        for name in [n for n in names if not n.startswith("row-")]:
            print(f"  {name:8} kez {one_in(fraction[name])}, least {one_in(least[name])}, "
                  f"over Python {over_python[name]:.2f}")
        names = [n for n in names if n.startswith("row-")]
        print("each row of 4096 code points:")

    for who, figures in (("kez", fraction), ("the least code", least)):
        ordered = sorted(figures[n] for n in names)
        print(f"{len(names)} {'rows' if spread else 'blocks'}; {who} as a fraction of memcpy:")
        print(f"  median {one_in(statistics.median(ordered))}, "
              f"10th percentile {one_in(ordered[len(ordered) // 10])}, worst {one_in(ordered[0])}")
        for length in (1, 2, 3, 4):
            of_length = [figures[n] for n in names if utf8_length(n) == length]
            if of_length:
                print(f"  {length}-byte blocks ({len(of_length)}): median "
                      f"{one_in(statistics.median(of_length))}, worst {one_in(min(of_length))}")
    over_least = sorted(blocks[n][0] / blocks[n][2] for n in names)
    print(f"kez over the least code: median {statistics.median(over_least):.2f}, "
          f"least {over_least[0]:.2f}")
    ratios = sorted(over_python[n] for n in names)
    print(f"kez over Python repr(): median {statistics.median(ratios):.2f}, "
          f"least {ratios[0]:.2f} (U+{first_code_point(min(names, key=over_python.get)):04X}), "
          f"below 3 on {sum(r < 3 for r in ratios)} blocks, below 5 on {sum(r < 5 for r in ratios)}")
    print("worst ten blocks (first code point, fraction of memcpy, over Python):")
    for name in sorted(names, key=fraction.get)[:10]:
        print(f"  U+{first_code_point(name):04X}  {one_in(fraction[name])}  {over_python[name]:.2f}")


if __name__ == "__main__":
    main()
