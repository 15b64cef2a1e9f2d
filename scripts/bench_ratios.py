#!/usr/bin/env python3
"""Prints each benchmark of a Google Benchmark JSON report as a ratio to the reference (the
median of each figure when the report holds repetitions)."""
import json
import sys

REFERENCE = "Reference/MemcpyFrame"
NANOSECONDS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def real_ns(run: dict) -> float:
    return run["real_time"] * NANOSECONDS[run.get("time_unit", "ns")]


def main(path: str) -> int:
    with open(path, encoding="utf-8") as f:
        report = json.load(f)
    # With --benchmark_repetitions each figure is read from the median of its repetitions.
    medians = [b for b in report["benchmarks"] if b.get("aggregate_name") == "median"]
    if medians:
        runs = [dict(b, name=b["run_name"]) for b in medians]
    else:
        runs = [b for b in report["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    reference = next((b for b in runs if b["name"] == REFERENCE), None)
    if reference is None:
        print(f"{path}: no reference run")
        return 1
    ref_time = real_ns(reference)
    failed = [b for b in runs if b.get("error_occurred")]
    for b in failed:
        print(f"  {b['name']:<60} FAILED: {b.get('error_message', '')}")
    runs = [b for b in runs if not b.get("error_occurred")]
    for b in runs:
        ratio = real_ns(b) / ref_time
        extra = ""
        if "ratio_basis" in b:
            extra = f"  (basis {b['ratio_basis']})"
        if "idle_cpu_percent" in b:
            extra += f"  ({b['idle_cpu_percent']:.2f}% of one core at rest)"
        print(f"  {b['name']:<60} {ratio:10.3f} x reference{extra}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
