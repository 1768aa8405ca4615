#!/usr/bin/env python3
"""The literal form beside its peers, on one core, in one run.

Runs render_bench (kez's literal form, written in place as kez writes it;
the scalar implementation, which applies the rules a character at a time;
and memcpy of the same 1 MiB), then Python's repr() of the decoded str
(timeit, in-process; bytes that are not UTF-8 decoded with
surrogateescape) and, where rustc is present, Rust's
format!("{:?}") (bench/debug_peer.rs, rustc -O), on the inputs render_bench
writes, all pinned to the same core, in ROUNDS alternate rounds. Prints
each input's median throughput, kez as a fraction of memcpy, kez over the
rules a character at a time, and kez over the best peer (medians of the
rounds' ratios).

usage: bench/literal.py [RENDER_BENCH [CPU [ROUNDS]]]
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import timeit

here = os.path.dirname(os.path.abspath(__file__))
bench = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "bench", "render_bench")
cpu = sys.argv[2] if len(sys.argv) > 2 else "4"
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
names = ["ascii", "ascii_quoted", "cjk", "emoji", "cyrillic_greek", "amharic", "controls", "zwj",
         "control_every_8", "invalid_every_16"]


def pinned(command):
    return ["taskset", "-c", cpu] + command


def kez_figures():
    out = subprocess.run(
        pinned([bench, "--benchmark_filter=^(memcpy|literal/|scalar/)", "--benchmark_format=json",
                "--benchmark_repetitions=7", "--benchmark_report_aggregates_only=true"]),
        check=True, capture_output=True, text=True).stdout
    figures = {}
    for run in json.loads(out)["benchmarks"]:
        if run.get("aggregate_name") == "median":
            figures[run["run_name"].removeprefix("literal/")] = run["bytes_per_second"]
    return figures


def python_figures(work):
    script = """
import statistics, sys, timeit
for name in sys.argv[2:]:
    data = open(sys.argv[1] + "/" + name, "rb").read()
    text = data.decode("utf-8", "surrogateescape")
    times = timeit.repeat(lambda: repr(text), number=10, repeat=7)
    print(name, len(data) / (statistics.median(times) / 10))
"""
    out = subprocess.run(pinned([sys.executable, "-c", script, work] + names),
                         check=True, capture_output=True, text=True).stdout
    return {line.split()[0]: float(line.split()[1]) for line in out.splitlines()}


def rust_figures(work):
    if shutil.which("rustc") is None:
        return {}
    binary = os.path.join(work, "debug_peer")
    if not os.path.exists(binary):
        subprocess.run(["rustc", "-O", "-o", binary, os.path.join(here, "debug_peer.rs")],
                       check=True)
    out = subprocess.run(pinned([binary, work] + names), check=True, capture_output=True,
                         text=True).stdout
    return {line.split()[0]: float(line.split()[1]) for line in out.splitlines()}


def main():
    # The machine's speed drifts from one program to the next, so kez and
    # the peers are timed in alternate rounds, and each ratio is the median
    # of the rounds' ratios.
    results = []
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([bench, "--inputs", work], check=True)
        for _ in range(rounds):
            results.append((kez_figures(), python_figures(work), rust_figures(work)))
    def median(values):
        return statistics.median(values) if values else float("nan")
    memcpy = median([kez["memcpy"] for kez, _, _ in results])
    print(f"memcpy {memcpy / 1e9:.2f} GB/s; throughputs in GB/s, medians of {rounds} rounds "
          f"of 7, core {cpu}")
    print(f"{'input':16}{'kez':>8}{'memcpy/kez':>12}{'kez/rules':>11}{'python':>9}{'rust':>8}"
          f"{'kez/best peer':>15}")
    for name in names:
        kez = median([k[name] for k, _, _ in results])
        python = median([p[name] for _, p, _ in results])
        rust = median([r[name] for _, _, r in results if name in r])
        over_memcpy = median([k["memcpy"] / k[name] for k, _, _ in results])
        over_rules = median([k[name] / k["scalar/" + name] for k, _, _ in results])
        over_peer = median([k[name] / max(p[name], r.get(name, 0)) for k, p, r in results])
        rust_text = f"{rust / 1e9:8.2f}" if rust == rust else f"{'-':>8}"
        print(f"{name:16}{kez / 1e9:8.2f}{over_memcpy:12.1f}{over_rules:11.2f}"
              f"{python / 1e9:9.2f}{rust_text}{over_peer:15.2f}")


main()
