#!/usr/bin/env python3
"""Times `veltro-tool unzip` against `unzip -o -q` and `veltro-tool download` against
`curl -o`, median of several runs, and measures how much a 1 GiB download adds to the
downloader's peak resident memory.

usage: unzip_download_vs_tools.py [BUILD_DIR]   (BUILD_DIR/bin holds veltro-tool)
The archive holds about 3,000 files and 50 MB, laid out like add-ons (many small Lua and
XML files, some larger textures). Downloads come from a loopback HTTP server in this
process that sends files with sendfile(2), so the server is not the bottleneck.
Targets: extraction ratio <= 1.0, download ratio <= 1.1, 1 GiB download adds < 16 MiB.
"""
import http.server
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

build = sys.argv[1] if len(sys.argv) > 1 else "build"
tool = os.path.abspath(os.path.join(build, "bin", "veltro-tool"))
RUNS = 7
MIB = 1024 * 1024


def write_archive(path):
    rng = random.Random(20261220)
    words = [("".join(rng.choice("abcdefghijklmnopqrstuvwxyz_") for _ in range(rng.randint(2, 12))))
             for _ in range(2000)]
    total = 0
    count = 0
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for a in range(60):
            addon = f"Addon{a:02d}"
            z.writestr(zipfile.ZipInfo(addon + "/"), b"")
            for f in range(50):
                if f % 10 == 9:
                    # A texture: incompressible, larger.
                    name = f"{addon}/Textures/Tex{f:02d}.tga"
                    data = rng.randbytes(rng.randint(70_000, 150_000))
                else:
                    name = f"{addon}/Modules/Module{f:02d}.lua"
                    n = rng.randint(500, 13_000)
                    data = (" ".join(rng.choice(words) for _ in range(n // 6))).encode()[:n]
                z.writestr(name, data)
                total += len(data)
                count += 1
    return count, total


def time_command(argv, before=None):
    times = []
    for _ in range(RUNS + 1):  # the first run warms the caches and is not counted
        if before:
            before()
        start = time.perf_counter()
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times[1:])


def peak_rss_kib(argv):
    # GNU time forks from a small process of its own, so the peak is the command's alone
    # (a child forked from this Python process would inherit its resident size).
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *argv], check=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(result.stderr.strip().splitlines()[-1])


class FileHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, *args):
        pass

    def send_head(self):
        path = os.path.join(self.root, self.path.lstrip("/"))
        if not os.path.isfile(path):
            self.send_error(404)
            return None
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(os.path.getsize(path)))
        self.end_headers()
        return path

    def do_HEAD(self):
        self.send_head()

    def do_GET(self):
        path = self.send_head()
        if path:
            self.wfile.flush()
            with open(path, "rb") as f:
                self.connection.sendfile(f)


def main():
    if not os.access(tool, os.X_OK):
        sys.exit(f"no veltro-tool at {tool}; pass the build folder")
    work = tempfile.mkdtemp(prefix="veltro-bench-")
    try:
        archive = os.path.join(work, "addons.zip")
        count, size = write_archive(archive)
        print(f"archive: {count} files, {size / 1e6:.1f} MB of content, "
              f"{os.path.getsize(archive) / 1e6:.1f} MB packed")
        dest = os.path.join(work, "dest")

        def fresh_dest():
            shutil.rmtree(dest, ignore_errors=True)

        ours = time_command([tool, "unzip", archive, dest], fresh_dest)
        theirs = time_command(["unzip", "-o", "-q", archive, "-d", dest], fresh_dest)
        print(f"unzip:    veltro-tool {ours * 1000:7.1f} ms   unzip {theirs * 1000:7.1f} ms   "
              f"ratio {ours / theirs:.2f} (target <= 1.0)")

        served = os.path.join(work, "served")
        os.makedirs(served)
        with open(os.path.join(served, "50m.bin"), "wb") as f:
            f.write(random.Random(1).randbytes(50 * MIB))
        with open(os.path.join(served, "1g.bin"), "wb") as f:
            block = os.urandom(16 * MIB)
            for _ in range(64):
                f.write(block)
        with open(os.path.join(served, "1k.bin"), "wb") as f:
            f.write(b"x" * 1024)
        FileHandler.root = served
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), FileHandler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        base = f"http://127.0.0.1:{server.server_address[1]}/"
        out = os.path.join(work, "out.bin")
        for name in ("50m.bin", "1g.bin"):
            ours = time_command([tool, "download", base + name, out])
            theirs = time_command(["curl", "-s", "-o", out, base + name])
            print(f"download {name}: veltro-tool {ours * 1000:7.1f} ms   curl {theirs * 1000:7.1f} ms"
                  f"   ratio {ours / theirs:.2f} (target <= 1.1)")

        small = peak_rss_kib([tool, "download", base + "1k.bin", out])
        large = peak_rss_kib([tool, "download", base + "1g.bin", out])
        curl_small = peak_rss_kib(["curl", "-s", "-o", out, base + "1k.bin"])
        curl_large = peak_rss_kib(["curl", "-s", "-o", out, base + "1g.bin"])
        print(f"peak RSS: veltro-tool 1 KiB {small / 1024:.1f} MiB, 1 GiB {large / 1024:.1f} MiB, "
              f"growth {(large - small) / 1024:.2f} MiB (target < 16); "
              f"curl growth {(curl_large - curl_small) / 1024:.2f} MiB")
        server.shutdown()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
