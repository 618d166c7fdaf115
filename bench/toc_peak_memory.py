#!/usr/bin/env python3
"""Peak memory of `veltro-tool toc` on a normal .toc file and on huge or endless ones.

usage: toc_peak_memory.py BUILD_DIR   (BUILD_DIR/bin holds veltro-tool)
Each file is read by a process of its own, whose peak resident size the kernel reports
when it is reaped. The target: no file costs more than 1 MiB above the normal one. A reader
that takes in whole files would eat the machine on /dev/zero: each run is capped at 4 GiB of
address space and 60 seconds, and a run that hits the cap shows a non-zero exit.
"""
import os
import resource
import subprocess
import sys
import tempfile

build = sys.argv[1] if len(sys.argv) > 1 else "build"
tool = os.path.join(build, "bin", "veltro-tool")

NORMAL = ("## Interface: 11302\n## Title: |cff00ff00Quest|r Log\n## Author: Someone\n"
          "## Version: 1.2.3\n## SavedVariables: QuestLogDB\n"
          + "".join(f"Modules\\Module{f}.lua\n" for f in range(20)))


def cap():
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
    resource.setrlimit(resource.RLIMIT_CPU, (60, 60))


def peak_kib(path):
    """Peak resident size of one `veltro-tool toc PATH` run, in KiB, and its exit status."""
    child = subprocess.Popen([tool, "toc", path], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, preexec_fn=cap)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_maxrss, child.returncode


def add_on(addons, name, write):
    folder = os.path.join(addons, name)
    os.makedirs(folder)
    path = os.path.join(folder, name + ".toc")
    write(path)
    return path


def write_text(text):
    def write(path):
        with open(path, "w") as f:
            f.write(text)
    return write


def write_sparse(path):
    with open(path, "w") as f:
        f.write("## Author: Someone\n")
        f.truncate(2 << 30)  # 2 GiB; the rest reads as zero bytes, one line without an end


def write_long_line(path):
    with open(path, "w") as f:
        f.write("## Notes: ")
        chunk = "x" * (1 << 20)
        for _ in range(64):  # 64 MiB, one line
            f.write(chunk)
        f.write("\n## Version: 1\n")


def write_zero_link(path):
    os.symlink("/dev/zero", path)


with tempfile.TemporaryDirectory() as tmp:
    cases = [
        ("normal .toc", add_on(tmp, "Normal", write_text(NORMAL))),
        ("2 GiB sparse file", add_on(tmp, "Sparse", write_sparse)),
        ("64 MiB first line", add_on(tmp, "LongLine", write_long_line)),
        ("link to /dev/zero", add_on(tmp, "Zero", write_zero_link)),
    ]
    results = [(name, *peak_kib(path)) for name, path in cases]

base = results[0][1]
worst = max(kib for _, kib, _ in results)
for name, kib, code in results:
    print(f"{name:20} peak {kib / 1024:8.1f} MiB  ({(kib - base) / 1024:+.1f})  exit {code}")
print(f"worst excess over the normal file: {(worst - base) / 1024:.1f} MiB (target <= 1)")
