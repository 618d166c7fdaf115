// nginx in front of several catalogue instances, configured from the packaged example
// (packaging/catalogue/nginx.conf) with the instances' loopback ports and a port of its own.
import fs from 'node:fs';
import path from 'node:path';

import { repoRoot } from './harness.js';

// A whole nginx configuration for `nginx -c FILE -p WORK -g 'daemon off;'`: its files below
// `work`, listening on 127.0.0.1:`port`, the example's upstream servers replaced by `upstreams`,
// with `workers` worker processes: as many as the cores nginx runs on (nginx 1.22's `auto`
// counts the machine's, so under taskset it starts one per core of the machine).
export function frontConfig({ work, port, upstreams, workers }) {
  workers = process.env.VELTRO_SCALE_NGINX_WORKERS ?? workers ?? 'auto';
  const example = fs.readFileSync(path.join(repoRoot, 'packaging/catalogue/nginx.conf'), 'utf8');
  const servers = upstreams.map((p) => `    server 127.0.0.1:${p} max_fails=3 fail_timeout=10s;`).join('\n');
  const body = example
    .replace(/(upstream veltro_catalogue \{[\s\S]*?)(    server 127\.0\.0\.1:\d+ [^\n]*\n)+/, `$1${servers}\n`)
    .replace('listen 80;', `listen 127.0.0.1:${port} reuseport backlog=4096;`)
    .replace('server_name catalogue.example.org;', 'server_name 127.0.0.1;');
  if (!body.includes(`127.0.0.1:${port}`) || !body.includes(servers)) {
    throw new Error('packaging/catalogue/nginx.conf no longer has the shape this front expects');
  }
  return `worker_processes ${workers};
pid ${work}/nginx.pid;
error_log ${work}/nginx-error.log warn;
worker_rlimit_nofile 65536;
events { worker_connections 8192; }
http {
  access_log off;
  client_body_temp_path ${work}/nginx-body;
  proxy_temp_path ${work}/nginx-proxy;
  fastcgi_temp_path ${work}/nginx-fastcgi;
  uwsgi_temp_path ${work}/nginx-uwsgi;
  scgi_temp_path ${work}/nginx-scgi;
  default_type application/octet-stream;
${body}
}
`;
}
