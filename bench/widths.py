#!/usr/bin/env python3
"""The sse4 kernel over the avx2 kernel, beside the same bound at both widths.

On every block of Unicode (`render_bench --blocks`, the characters of each
in random order) and on text without locality (`render_bench --spread`),
pinned to one core, `render_bench --widths` times how far each text is
verbatim by the sse4 and the avx2 kernels and by the bound of
bench/shape.h, the least vector code of a kernel's first question, compiled
for 16-byte vectors (SSSE3) and for 32-byte ones (AVX2). Two passes, each
text keeping its best figures. Prints, for the blocks of each length of
UTF-8 and for the texts without locality, the median and the least of
sse4 over avx2 and of the bound's 16 bytes over its 32 (what a vector of
half the width gives this CPU where the code does the least it can), and
of each kernel over the bound of its width. Texts whose run ends before
their last window (the block U+0000, with its quote and backslash) are
left out.

usage: bench/widths.py [RENDER_BENCH [CPU]]
"""
import os
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
bench = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "bench",
                                                           "render_bench")
cpu = sys.argv[2] if len(sys.argv) > 2 else "1"


def utf8_length(name):
    first = int(name.removeprefix("row-"), 16)
    return 1 if first < 0x80 else 2 if first < 0x800 else 3 if first < 0x10000 else 4


def timed(work, names):
    """Each text's best sse4, avx2, 16-byte and 32-byte figures of two passes, of the
    texts verbatim to their last window."""
    best = {}
    for order in (names, names[::-1]):
        paths = [os.path.join(work, name) for name in order]
        lines = subprocess.run([bench, "--widths"] + paths, check=True, capture_output=True,
                               text=True).stdout.splitlines()
        for line in lines:
            name, *figures, verbatim, size = line.split()
            # A text with an escape (the block U+0000) ends its run early.
            if int(size) - int(verbatim) < 64:
                best[name] = [max(b, float(f)) for b, f in zip(best.get(name, [0] * 4), figures)]
    return best


def report(label, figures):
    def ratio(what, over):
        ordered = sorted((f[what] / f[over], n) for n, f in figures.items())
        return (f"median {statistics.median(r for r, _ in ordered):.2f}, "
                f"least {ordered[0][0]:.2f} ({ordered[0][1]})")

    print(f"  {label} ({len(figures)}):\n"
          f"    sse4 / avx2 {ratio(0, 1)}; the bound's 16 / 32 bytes {ratio(2, 3)}\n"
          f"    sse4 / the bound's 16 bytes {ratio(0, 2)}; avx2 / its 32 {ratio(1, 3)}")


def main():
    os.sched_setaffinity(0, {int(cpu)})
    with tempfile.TemporaryDirectory() as work:
        texts = {}
        for kind in ("blocks", "spread"):
            folder = os.path.join(work, kind)
            os.mkdir(folder)
            names = subprocess.run([bench, "--" + kind, folder], check=True,
                                   capture_output=True, text=True).stdout.split()
            texts[kind] = timed(folder, names)
    print("half the width over the whole (throughputs of how far each text is verbatim):")
    blocks = texts["blocks"]
    for length in (1, 2, 3, 4):
        of_length = {n: f for n, f in blocks.items() if utf8_length(n) == length}
        if of_length:
            report(f"{length}-byte blocks", of_length)
    spread = texts["spread"]
    report("rows of 4096 at random", {n: f for n, f in spread.items() if n.startswith("row-")})
    report("the BMP, plane 1, all, emoji, math",
           {n: f for n, f in spread.items() if not n.startswith("row-")})


if __name__ == "__main__":
    main()
