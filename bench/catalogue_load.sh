#!/usr/bin/env bash
# Load on veltro-catalogue serve (SQLite) with wrk at 64 connections: the module list, a keyword
# search, a names query of 300 names and signed links, each beside nginx serving a static file
# of the same answer's size on this machine in the same run (the floor for "answer a small
# HTTP request"). Prints requests per second, p99 and the ratio to nginx, and the resident
# memory of serve before and after.
#   bench/catalogue_load.sh [BUILD_DIR] [SECONDS_PER_RUN]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-15}
program="$build/bin/veltro-catalogue"
for tool in wrk nginx curl; do command -v "$tool" >/dev/null || { echo "needs $tool"; exit 1; }; done

work=$(mktemp -d "${TMPDIR:-/tmp}/veltro-load-XXXXXX")
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
export VELTRO_CATALOGUE_DATABASE="sqlite:$work/catalogue.db" VELTRO_CATALOGUE_FILES="file:$work/files"
"$program" import-samples "$root/samples/catalogue" >/dev/null

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
port=$(free_port)
"$program" serve --listen "127.0.0.1:$port" --max-connections 64 --hash-cost interactive \
    2>"$work/serve.log" &
serve=$!
pids+=("$serve")
base="http://127.0.0.1:$port/"
until curl -sf "${base}healthz" >/dev/null; do sleep 0.1; done

digest=$(printf veltro | md5sum | cut -c1-32)
token=$(curl -s -d "password=$digest&userName=veltro" "${base}app/login" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["data"])')
names=$(python3 - "$root/samples/catalogue/addons.json" <<'PY'
import json, sys
known = [a["name"] for a in json.load(open(sys.argv[1]))]
items = [f"{n}-1" for n in known] + [f"NotInTheCatalogue{i}-1" for i in range(300 - len(known))]
print(",".join(items))
PY
)

# One wrk script per request: the method, the form body and the headers.
write_script() {  # NAME METHOD BODY [AUTHORIZATION]
    local body
    body=$(python3 -c 'import sys, urllib.parse; print(sys.argv[1])' "$3")
    {
        echo "wrk.method = \"$2\""
        if [ -n "$3" ]; then
            printf 'wrk.body = [[%s]]\n' "$body"
            echo 'wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"'
        fi
        [ -z "${4:-}" ] || echo "wrk.headers[\"Authorization\"] = \"$4\""
    } >"$work/$1.lua"
}
urlencode() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$1"; }
write_script modules GET ""
write_script keyword POST "keyword=$(urlencode 背包)"
write_script names POST "names=$(urlencode "$names")"
write_script signed POST "url=$(urlencode "${base}files/Bartender4.zip")" "$token"
declare -A paths=([modules]=app/addons/get_module_list [keyword]=app/addons/get_list_by_keyword
                  [names]=app/addons/get_list_by_names [signed]=app/addons/get_signed_url)

# nginx on a static copy of each answer.
mkdir -p "$work/static" "$work/nginx"
curl -s "${base}app/addons/get_module_list" >"$work/static/modules"
curl -s -d "keyword=$(urlencode 背包)" "${base}app/addons/get_list_by_keyword" >"$work/static/keyword"
curl -s -d "names=$(urlencode "$names")" "${base}app/addons/get_list_by_names" >"$work/static/names"
curl -s -H "Authorization: $token" -d "url=$(urlencode "${base}files/Bartender4.zip")" \
    "${base}app/addons/get_signed_url" >"$work/static/signed"
nginx_port=$(free_port)
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
$( [ "$(id -u)" -eq 0 ] && echo "user root;" )
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;
    uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
    server { listen 127.0.0.1:$nginx_port; root $work/static; default_type application/json; }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
pids+=("$!")
until curl -sf "http://127.0.0.1:$nginx_port/modules" >/dev/null; do sleep 0.1; done

rss() { awk '/VmRSS/ {print $2}' "/proc/$serve/status"; }
measure() {  # URL [SCRIPT] -> "RPS P99_MS"
    local out
    out=$(wrk -t4 -c64 -d"${seconds}s" --latency ${2:+-s "$2"} "$1")
    local rps p99
    rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {v=$2; if (v ~ /us$/) {sub(/us/,"",v); v/=1000} else if (v ~ /ms$/) {sub(/ms/,"",v)} else if (v ~ /s$/) {sub(/s/,"",v); v*=1000}; print v}' <<<"$out")
    echo "$rps $p99"
}

before=$(rss)
printf '%-9s %7s %12s %9s %12s %9s %7s\n' request bytes serve_rps p99_ms nginx_rps p99_ms ratio
for name in modules keyword names signed; do
    read -r rps p99 < <(measure "${base}${paths[$name]}" "$work/$name.lua")
    read -r nrps np99 < <(measure "http://127.0.0.1:$nginx_port/$name")
    printf '%-9s %7s %12s %9s %12s %9s %7.2f\n' "$name" "$(stat -c %s "$work/static/$name")" \
        "$rps" "$p99" "$nrps" "$np99" "$(python3 -c "print($rps / $nrps)")"
done
after=$(rss)
echo "serve's resident memory: ${before} KiB before, ${after} KiB after $((4 * seconds)) s of load"
