#!/usr/bin/env python3
"""Times `veltro-tool scan` against `cat` of the same .toc files, best of several runs.

usage: scan_vs_cat.py BUILD_DIR   (BUILD_DIR/bin holds veltro-tool and toc_bench)
Generates 500 add-ons with 1,500 .toc files in a temporary folder; the target is a
ratio of at most 3.
"""
import glob
import os
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
tool = os.path.join(build, "bin", "veltro-tool")


def write_fixture(addons):
    for a in range(500):
        folder = os.path.join(addons, f"Addon{a:04d}")
        os.makedirs(folder)
        text = (f"## Interface: 11302\n## Title: |cff00ff00Addon {a}|r - Classic\n"
                f"## Title-zhCN: |cff00ff00插件{a}|r 经典版\n## Notes: Does things\n"
                f"## Author: Someone\n## Version: 1.{a % 50}.0\n"
                f"## SavedVariables: Addon{a}DB, Addon{a}Settings\n# comment\n\n"
                + "".join(f"Modules\\Module{f}.lua\n" for f in range(20)))
        for t in range(3):
            suffix = "" if t == 0 else f"_{t}"
            with open(os.path.join(folder, f"Addon{a:04d}{suffix}.toc"), "w") as f:
                f.write(text)


def best(cmd, runs=15):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return min(times)


with tempfile.TemporaryDirectory() as tmp:
    addons = os.path.join(tmp, "AddOns")
    write_fixture(addons)
    files = sorted(glob.glob(os.path.join(addons, "*", "*.toc")))
    scan = best([tool, "scan", addons])
    cat = best(["cat", *files])
    print(f"scan 1500 .toc files: veltro-tool {scan * 1000:.1f} ms, cat {cat * 1000:.1f} ms, "
          f"ratio {scan / cat:.2f} (target <= 3)")
