#!/usr/bin/env python3
"""Load on `veltro-catalogue serve` (SQLite) with wrk, beside nginx serving static files of
the same sizes on the same machine in the same run: nginx is the floor for "answer a small
HTTP request".

usage: catalogue_load.py [BUILD_DIR] [SECONDS_PER_RUN]   (BUILD_DIR/bin holds veltro-catalogue)
Needs `wrk` and `nginx` (scripts/install-deps.sh installs both).

The catalogue holds the sample add-ons and as many made from them again, 600 in all, so that
the names query of 300 names finds each name. Five requests at 64 connections, each followed
at once by nginx with a file of that answer's size:
  module list    GET  app/addons/get_module_list
  keyword        POST app/addons/get_list_by_keyword    keyword=背包
  names (300)    POST app/addons/get_list_by_names      300 NAME-VERSION items, every tenth
                                                        one version behind (30 in the answer)
  signed link    POST app/addons/get_signed_url         with a login token
  list, closing  the module list on a new connection each time ("Connection: close"), as
                 the client asks
Then a 60 s run of all four mixed while serve's resident memory is sampled every second.
Targets: each list query (all but the signed link) at >= 0.3x nginx's rate, p99 < 20 ms; the
memory flat (the last 20 s's largest sample within 2 MiB of the first 20 s's, after a 5 s
warm-up).
"""
import hashlib
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

build = sys.argv[1] if len(sys.argv) > 1 else "build"
SECONDS = int(sys.argv[2]) if len(sys.argv) > 2 else 10
program = os.path.abspath(os.path.join(build, "bin", "veltro-catalogue"))
samples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples", "catalogue")
CONNECTIONS = 64
WRK_THREADS = 4
ADDONS = 600
NAMES = 300
MEMORY_SECONDS = 60
MIB = 1024 * 1024

for tool in ("wrk", "nginx"):
    if shutil.which(tool) is None and not os.path.exists(f"/usr/sbin/{tool}"):
        sys.exit(f"{tool} is missing: run scripts/install-deps.sh")
nginx_bin = shutil.which("nginx") or "/usr/sbin/nginx"

work = tempfile.mkdtemp(prefix="veltro-load-")
# nginx's workers run as nobody when started as root: they must reach the static files.
os.chmod(work, 0o755)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_samples():
    """The sample catalogue with every add-on made again under new names, 600 in all."""
    folder = os.path.join(work, "samples")
    shutil.copytree(samples, folder)
    with open(os.path.join(folder, "addons.json"), encoding="utf-8") as f:
        addons = json.load(f)
    models = list(addons)
    next_id = max(a["id"] for a in addons) + 1
    i = 0
    while len(addons) < ADDONS:
        model = models[i % len(models)]
        name = f"{model['name']}Plus{i:03d}"
        addons.append({**model, "id": next_id, "topicId": 20000 + next_id, "name": name,
                       "brief": f"{model['brief']}（第 {i} 个派生版本）", "recommended": False,
                       "version": 1 + i % 9, "createTime": model["createTime"] + i * 60000})
        addon_dir = os.path.join(folder, "addons", name)
        os.makedirs(addon_dir)
        with open(os.path.join(addon_dir, f"{name}.toc"), "w", encoding="utf-8") as f:
            f.write(f"## Interface: 11503\n## Title: {name}\n## Notes: {model['brief']}\n")
        with open(os.path.join(addon_dir, "Core.lua"), "w", encoding="utf-8") as f:
            f.write(f"-- {name}\nlocal addon = {{}}\nreturn addon\n" * 20)
        next_id += 1
        i += 1
    with open(os.path.join(folder, "addons.json"), "w", encoding="utf-8") as f:
        json.dump(addons, f, ensure_ascii=False)
    return folder, addons


def post(url, fields, headers=None):
    data = urllib.parse.urlencode(fields).encode()
    req = urllib.request.Request(url, data=data, headers={
        "Content-Type": "application/x-www-form-urlencoded", **(headers or {})})
    with urllib.request.urlopen(req) as res:
        return res.read()


def get(url):
    with urllib.request.urlopen(url) as res:
        return res.read()


def lua_bytes(text):
    """A Lua string literal of the UTF-8 bytes of `text`."""
    return '"' + "".join(f"\\{b}" for b in text.encode()) + '"'


DONE = """
function done(summary, latency, requests)
  io.write(string.format('{"requests":%d,"us":%d,"p50":%d,"p99":%d,"status":%d,' ..
    '"connect":%d,"read":%d,"write":%d,"timeout":%d}\\n', summary.requests, summary.duration,
    latency:percentile(50), latency:percentile(99), summary.errors.status,
    summary.errors.connect, summary.errors.read, summary.errors.write, summary.errors.timeout))
end
"""


def request_lua(method, path, body=None, headers=None):
    hdr = dict(headers or {})
    if body is not None:
        hdr["Content-Type"] = "application/x-www-form-urlencoded"
    table = "{" + ", ".join(f"[{lua_bytes(k)}] = {lua_bytes(v)}" for k, v in hdr.items()) + "}"
    return (f"wrk.format({lua_bytes(method)}, {lua_bytes(path)}, {table}, "
            f"{lua_bytes(body) if body is not None else 'nil'})")


def script(name, requests):
    """A wrk script that sends `requests` (Lua expressions) in turn and prints its figures."""
    path = os.path.join(work, f"{name}.lua")
    with open(path, "w") as f:
        # Formatted in init(): wrk.format takes the Host header from wrk.headers, set by then.
        f.write("local requests = {}\nlocal n = 0\n")
        f.write("function init(args)\n  requests = {" + ", ".join(requests) + "}\nend\n")
        f.write("function request()\n  n = n % #requests + 1\n  return requests[n]\nend\n")
        f.write(DONE)
    return path


def wrk(url, lua, seconds):
    out = subprocess.run(["wrk", "-t", str(WRK_THREADS), "-c", str(CONNECTIONS), "-d",
                          f"{seconds}s", "--timeout", "5s", "-s", lua, url],
                         capture_output=True, text=True, check=True).stdout
    figures = json.loads(out.strip().splitlines()[-1])
    figures["rate"] = figures["requests"] / (figures["us"] / 1e6)
    figures["errors"] = sum(figures[k] for k in ("status", "connect", "read", "write", "timeout"))
    return figures


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def start_nginx(root):
    port = free_port()
    conf = os.path.join(work, "nginx.conf")
    with open(conf, "w") as f:
        f.write(f"""daemon off;
worker_processes auto;
pid {work}/nginx.pid;
error_log {work}/nginx-error.log warn;
events {{ worker_connections 1024; }}
http {{
  access_log {work}/nginx-access.log;
  sendfile on;
  keepalive_requests 1000000;
  client_body_temp_path {work}/nginx-body;
  proxy_temp_path {work}/nginx-proxy;
  fastcgi_temp_path {work}/nginx-fastcgi;
  uwsgi_temp_path {work}/nginx-uwsgi;
  scgi_temp_path {work}/nginx-scgi;
  server {{ listen 127.0.0.1:{port}; root {root}; }}
}}
""")
    child = subprocess.Popen([nginx_bin, "-p", work, "-e", f"{work}/nginx-error.log", "-c", conf],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return child, f"http://127.0.0.1:{port}/"


def wait_for(url, child):
    deadline = time.monotonic() + 30
    while True:
        try:
            get(url)
            return
        except OSError:
            if child.poll() is not None or time.monotonic() > deadline:
                sys.exit(f"{url} did not answer")
            time.sleep(0.05)


def main():
    folder, addons = make_samples()
    store = ["--database", f"sqlite:{work}/catalogue.db", "--files", f"file:{work}/files"]
    subprocess.run([program, "import-samples", folder, *store], check=True,
                   stdout=subprocess.DEVNULL)
    port = free_port()
    base = f"http://127.0.0.1:{port}/"
    log = open(os.path.join(work, "serve.log"), "w")
    serve = subprocess.Popen([program, "serve", "--listen", f"127.0.0.1:{port}", *store],
                             stdout=subprocess.DEVNULL, stderr=log)
    nginx = None
    try:
        wait_for(base + "healthz", serve)
        digest = hashlib.md5(b"veltro").hexdigest()
        token = json.loads(post(base + "app/login", {"userName": "veltro",
                                                      "password": digest}))["data"]
        installed = [a for a in addons][:NAMES]
        names = ",".join(f"{a['name']}-{a['version'] - (1 if i % 10 == 0 else 0)}"
                         for i, a in enumerate(installed))
        link_for = base + "files/Bagnon.zip"
        keyword = "背包"
        routes = [
            ("module list", "GET", "/app/addons/get_module_list", None, {}),
            ("keyword", "POST", "/app/addons/get_list_by_keyword",
             urllib.parse.urlencode({"keyword": keyword}), {}),
            ("names (300)", "POST", "/app/addons/get_list_by_names",
             urllib.parse.urlencode({"names": names}), {}),
            ("signed link", "POST", "/app/addons/get_signed_url",
             urllib.parse.urlencode({"url": link_for}), {"Authorization": token}),
            # As the client asks: a new connection for each request.
            ("list, closing", "GET", "/app/addons/get_module_list", None,
             {"Connection": "close"}),
        ]
        static = os.path.join(work, "static")
        os.makedirs(static)
        os.chmod(static, 0o755)
        sizes = {}
        for name, method, path, body, headers in routes:
            headers = {k: v for k, v in headers.items() if k != "Connection"}
            req = urllib.request.Request(base + path[1:], method=method,
                                         data=body.encode() if body else None,
                                         headers={**headers, **({"Content-Type":
                                                  "application/x-www-form-urlencoded"}
                                                  if body else {})})
            with urllib.request.urlopen(req) as res:
                answer = res.read()
            envelope = json.loads(answer)
            if envelope.get("code") != 0:
                sys.exit(f"{name}: the catalogue refused it: {answer[:200]!r}")
            items = len(envelope["data"]) if isinstance(envelope["data"], list) else 1
            sizes[name] = (len(answer), items)
            file = os.path.join(static, f"{len(answer)}.json")
            with open(file, "wb") as f:
                f.write(b"x" * len(answer))
            os.chmod(file, 0o644)
        nginx, nginx_url = start_nginx(static)
        wait_for(nginx_url + f"{sizes['module list'][0]}.json", nginx)

        with open("/proc/loadavg") as f:
            load = f.read().split()[:3]
        print(f"machine: {os.cpu_count()} CPUs, load average {' '.join(load)} at the start "
              f"(shared with other work); wrk -t{WRK_THREADS} -c{CONNECTIONS} -d{SECONDS}s; "
              f"nginx worker_processes auto; {ADDONS} add-ons on SQLite")
        print(f"{'route':<14}{'bytes':>7}{'items':>6} | {'serve req/s':>12}{'p50 ms':>8}"
              f"{'p99 ms':>8}{'err':>5} | {'nginx req/s':>12}{'p99 ms':>8} | {'ratio':>6}  target")
        verdicts = []
        for index, (name, method, path, body, headers) in enumerate(routes):
            size, items = sizes[name]
            ours = wrk(base, script(f"serve{index}", [request_lua(method, path, body, headers)]),
                       SECONDS)
            same = {k: v for k, v in headers.items() if k == "Connection"}
            floor = wrk(nginx_url, script(f"nginx{index}", [request_lua("GET", f"/{size}.json",
                                                                       headers=same)]), SECONDS)
            ratio = ours["rate"] / floor["rate"]
            listed = name != "signed link"
            holds = ratio >= 0.3 and ours["p99"] < 20000 and ours["errors"] == 0
            if listed:
                verdicts.append(holds)
            print(f"{name:<14}{size:>7}{items:>6} | {ours['rate']:>12.0f}{ours['p50'] / 1000:>8.2f}"
                  f"{ours['p99'] / 1000:>8.2f}{ours['errors']:>5} | {floor['rate']:>12.0f}"
                  f"{floor['p99'] / 1000:>8.2f} | {ratio:>5.2f}x  "
                  f"{('holds' if holds else 'MISSED') if listed else '(not a list query)'}")

        mixed = script("mixed", [request_lua(m, p, b, h) for _, m, p, b, h in routes[:4]])
        runner = subprocess.Popen(["wrk", "-t", str(WRK_THREADS), "-c", str(CONNECTIONS), "-d",
                                   f"{MEMORY_SECONDS}s", "--timeout", "5s", "-s", mixed, base],
                                  stdout=subprocess.PIPE, text=True)
        samples_kib = []
        start = time.monotonic()
        while runner.poll() is None and len(samples_kib) < MEMORY_SECONDS:
            samples_kib.append(rss_kib(serve.pid))
            time.sleep(max(0.0, start + len(samples_kib) - time.monotonic()))
        out, _ = runner.communicate()
        figures = json.loads(out.strip().splitlines()[-1])
        early = max(samples_kib[5:25])
        late = max(samples_kib[-20:])
        flat = late - early <= 2 * 1024
        print(f"memory over {MEMORY_SECONDS} s of the four mixed ({figures['requests']} requests, "
              f"p99 {figures['p99'] / 1000:.2f} ms): RSS at start {samples_kib[0] / 1024:.1f} MiB, "
              f"5-25 s max {early / 1024:.1f} MiB, last 20 s max {late / 1024:.1f} MiB, "
              f"overall max {max(samples_kib) / 1024:.1f} MiB: {'flat' if flat else 'GROWING'}")
        print("RSS each 5 s (MiB): " + " ".join(f"{s / 1024:.1f}" for s in samples_kib[::5]))
        ok = all(verdicts) and flat
        print("targets: " + ("all hold" if ok else "MISSED"))
        return 0 if ok else 1
    finally:
        for child in (serve, nginx):
            if child is not None:
                child.terminate()
                child.wait()
        log.close()
        shutil.rmtree(work, ignore_errors=True)


sys.exit(main())
