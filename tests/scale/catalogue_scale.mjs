// Several veltro-catalogue instances behind nginx on one PostgreSQL database and one object
// store, all on this machine's loopback: throughput with one and with N instances, an
// instance killed, PostgreSQL restarted and the object store stopped under load, migrations
// and the sync lock shared by instances. One line per figure, the last `N passed, M failed`.
//   node tests/scale/catalogue_scale.mjs --short   (CI: 2 instances, a few seconds a figure)
//   node tests/scale/catalogue_scale.mjs --full    (bench/catalogue_scale.sh: 3 instances)
// Needs the build's veltro-catalogue ($VELTRO_BIN_DIR), PostgreSQL 15, nginx, wrk, taskset,
// and s3rver (npm ci in tests/e2e).
import { spawn, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { binDir, freePort, repoRoot, tempDir } from '../e2e/lib/harness.js';
import { PostgresServer, postgresBinDir, postgresMissing } from '../e2e/lib/postgres.js';
import { frontConfig } from '../e2e/lib/front.js';
import { writeZip } from '../e2e/lib/zip.js';

const full = process.argv.includes('--full');
const mode = full
  ? { name: 'full', instances: 3, addons: 2000, seconds: 15, faultSeconds: 12 }
  : { name: 'short', instances: 2, addons: 150, seconds: 3, faultSeconds: 6 };
const connections = 256;
// The most request threads an instance starts by default (8 a core, 16 to 64), each with its
// own database connection at most.
const mostWorkers = 64;
const program = path.join(binDir, 'veltro-catalogue');
const s3rverScript = process.env.VELTRO_S3RVER ??
  path.join(repoRoot, 'tests/e2e/node_modules/s3rver/bin/s3rver.js');
const bucket = 'veltro-scale';
const s3Env = {
  VELTRO_CATALOGUE_S3_ENDPOINT: '', AWS_ACCESS_KEY_ID: 'S3RVER', AWS_SECRET_ACCESS_KEY: 'S3RVER',
};

let passed = 0;
let failed = 0;
function figure(ok, text) {
  if (ok === null) {
    console.log(`info: ${text}`);
    return;
  }
  if (ok) passed++; else failed++;
  console.log(`${ok ? 'ok' : 'FAILED'}: ${text}`);
}

function missingTools() {
  const missing = [];
  if (postgresMissing()) missing.push(postgresMissing());
  for (const tool of ['nginx', 'wrk', 'taskset']) {
    if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) missing.push(`${tool} is not on the PATH`);
  }
  if (!fs.existsSync(program)) missing.push(`no ${program} (build first or set VELTRO_BIN_DIR)`);
  if (!fs.existsSync(s3rverScript)) missing.push(`no s3rver at ${s3rverScript} (npm ci in tests/e2e)`);
  return missing;
}

// The machine's cores, split so that each instance has its own (2 where there are enough) and
// nginx, PostgreSQL with the object store, and wrk have theirs: the database is what all
// instances share, so it gets the largest part of the rest. Below enough cores, the others share.
function plan(cores, instances) {
  const all = [...Array(cores).keys()];
  const per = cores >= instances * 2 + 6 ? 2 : 1;
  const instanceCores = [];
  for (let i = 0; i < instances; i++) instanceCores.push(all.slice((i * per) % cores, (i * per) % cores + per));
  const rest = all.slice(instances * per);
  if (rest.length < 3) return { per, instanceCores, nginx: all, backing: all, wrk: all, shared: true };
  const nginx = Math.max(1, Math.floor(rest.length / 4));
  const wrk = Math.max(1, Math.floor(rest.length / 3));
  return {
    per,
    instanceCores,
    nginx: rest.slice(0, nginx),
    wrk: rest.slice(nginx, nginx + wrk),
    backing: rest.slice(nginx + wrk),
    shared: false,
  };
}
const list = (cores) => cores.join(',');

const children = [];
function start(command, args, { cores = null, env = {}, log = null } = {}) {
  const [cmd, argv] = cores ? ['taskset', ['-c', list(cores), command, ...args]] : [command, args];
  const out = log ? fs.openSync(log, 'a') : 'ignore';
  const child = spawn(cmd, argv, { env: { ...process.env, ...env }, stdio: ['ignore', out, out] });
  child.exited = new Promise((resolve) => child.on('exit', resolve));
  children.push(child);
  return child;
}

function run(args, { env = {}, input = undefined } = {}) {
  const result = spawnSync(program, args, { env: { ...process.env, ...env }, input, encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`veltro-catalogue ${args[0]}: ${result.stderr.trim()}`);
  return result.stdout;
}

async function waitFor(url, limitMs = 15000) {
  const until = Date.now() + limitMs;
  for (;;) {
    try {
      const res = await fetch(url);
      await res.arrayBuffer();
      if (res.status < 500) return;
    } catch { /* not yet */ }
    if (Date.now() > until) throw new Error(`nothing answers at ${url}`);
    await sleep(50);
  }
}

const titles = ['背包整合', '任务助手', '动作条', '头像框体', '首领计时', '拍卖行', '伤害统计', '世界地图'];
// One add-on's archive: a top folder with its .toc.
function writeAddon(dir, i) {
  const name = `ScaleAddon${String(i).padStart(4, '0')}`;
  const title = `${titles[i % titles.length]} ${name}`;
  const file = path.join(dir, `${name}.zip`);
  writeZip(file, [
    { name: `${name}/${name}.toc`, data: `## Interface: 11503\n## Title: ${title}\n## Notes: Classic add-on number ${i} for the scale run\n## Author: Scale\n${name}.lua\n` },
    { name: `${name}/${name}.lua`, data: `-- ${name}\n${'local x = 1\n'.repeat(200 + (i % 50))}`, deflate: true },
  ]);
  return { name, file };
}

async function addAll(archives, env) {
  // A few `add` processes at once; each is one transaction.
  let next = 0;
  const one = async () => {
    while (next < archives.length) {
      const { file } = archives[next++];
      const child = spawn(program, ['add', file, '--category', '1'], { env: { ...process.env, ...env }, stdio: 'ignore' });
      const code = await new Promise((resolve) => child.on('exit', resolve));
      if (code !== 0) throw new Error(`add ${file} exited ${code}`);
    }
  };
  await Promise.all(Array.from({ length: 8 }, one));
}

// nginx answering each measured request with a saved answer of the catalogue: what an
// instance would be if it cost nothing.
function staticConfig({ work, port, root, name }) {
  return `worker_processes 1;
pid ${work}/${name}.pid;
error_log ${work}/${name}-error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path ${work}/${name}-body;
  proxy_temp_path ${work}/${name}-proxy;
  fastcgi_temp_path ${work}/${name}-fastcgi;
  uwsgi_temp_path ${work}/${name}-uwsgi;
  scgi_temp_path ${work}/${name}-scgi;
  keepalive_requests 100000;
  server {
    listen 127.0.0.1:${port};
    root ${root};
    default_type application/json;
    # The list queries are POSTs; nginx serves a file only to GET, so a POST is turned into one.
    error_page 405 =200 $uri;
  }
}
`;
}

async function startNginx(work, name, config, cores) {
  const file = path.join(work, `${name}.conf`);
  fs.writeFileSync(file, config);
  const child = start('nginx', ['-c', file, '-p', work, '-g', 'daemon off;'], { cores, log: path.join(work, `${name}.log`) });
  return child;
}

async function stopChild(child, signal = 'SIGTERM') {
  if (child.exitCode !== null || child.signalCode !== null) return;
  child.kill(signal);
  await child.exited;
}

function luaScript(work, name, { method, body = '', headers = {} }) {
  const lines = [`wrk.method = "${method}"`];
  if (body) {
    lines.push(`wrk.body = [[${body}]]`);
    lines.push('wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"');
  }
  for (const [k, v] of Object.entries(headers)) lines.push(`wrk.headers["${k}"] = "${v}"`);
  const file = path.join(work, `${name}.lua`);
  fs.writeFileSync(file, `${lines.join('\n')}\n`);
  return file;
}

function parseWrk(text) {
  const number = (re) => { const m = text.match(re); return m ? Number(m[1]) : 0; };
  const unit = (value, u) => value * ({ us: 0.001, ms: 1, s: 1000, m: 60000 }[u] ?? 1);
  const p99 = text.match(/^\s+99%\s+([\d.]+)(us|ms|s|m)\s*$/m);
  const socket = text.match(/Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)/);
  return {
    rps: number(/Requests\/sec:\s+([\d.]+)/),
    requests: number(/(\d+) requests in/),
    p99: p99 ? unit(Number(p99[1]), p99[2]) : NaN,
    non2xx: number(/Non-2xx or 3xx responses: (\d+)/),
    socketErrors: socket ? socket.slice(1).reduce((a, b) => a + Number(b), 0) : 0,
  };
}

async function wrk({ url, script, seconds, cores, threads }) {
  const args = ['-t', String(threads), '-c', String(connections), '-d', `${seconds}s`, '--latency', '-s', script, url];
  const child = spawn('taskset', ['-c', list(cores), 'wrk', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  child.stdout.on('data', (c) => { out += c; });
  child.stderr.on('data', (c) => { out += c; });
  await new Promise((resolve) => child.on('exit', resolve));
  return parseWrk(out);
}

// Requests of one kind from `concurrency` loops until stopped; each answer kept with its time.
function loadLoop({ concurrency, request }) {
  const results = [];
  let running = true;
  const loops = Array.from({ length: concurrency }, async () => {
    while (running) {
      const at = Date.now();
      try {
        const outcome = await request();
        results.push({ at, ...outcome });
      } catch (error) {
        results.push({ at, ok: false, error: String(error.cause?.code ?? error.message) });
        await sleep(20);
      }
    }
  });
  return {
    results,
    async stop() { running = false; await Promise.all(loops); return results; },
  };
}

const md5 = (text) => crypto.createHash('md5').update(text).digest('hex');
const form = (fields) => new URLSearchParams(fields).toString();
const formHeaders = { 'Content-Type': 'application/x-www-form-urlencoded' };

async function main() {
  const missing = missingTools();
  if (missing.length) {
    for (const m of missing) figure(false, `cannot run: ${m}`);
    console.log(`${passed} passed, ${failed} failed`);
    process.exitCode = 1;
    return;
  }
  const cores = os.availableParallelism();
  const cpu = plan(cores, mode.instances);
  figure(null, `${mode.name} run on ${cores} cores: ${cpu.per} per instance (${cpu.instanceCores.map(list).join(' | ')}), ` +
    `nginx ${list(cpu.nginx)} (${process.env.VELTRO_SCALE_NGINX_WORKERS ?? cpu.nginx.length} workers), PostgreSQL and s3rver ${list(cpu.backing)}, wrk ${list(cpu.wrk)} ` +
    `${cpu.shared ? ' (too few cores: the others share)' : ''}; ${connections} connections`);

  const work = tempDir('veltro-scale-');
  // PostgreSQL runs as "nobody" when this runs as root; it must reach its folder.
  fs.chmodSync(work, 0o755);
  const postgres = await PostgresServer.start();
  // Each instance keeps up to --max-connections database connections; PostgreSQL's default
  // of 100 would refuse the third instance's.
  const maxConnections = mode.instances * mostWorkers + 50;
  spawnSync(path.join(postgresBinDir, 'psql'), ['-At', '-d', postgres.url(), '-c',
    `ALTER SYSTEM SET max_connections = ${maxConnections}`], { stdio: 'ignore' });
  await postgres.restart();
  spawnSync('taskset', ['-a', '-p', '-c', list(cpu.backing), String(postgres.child.pid)], { stdio: 'ignore' });
  try {
    // Instances started together on a fresh database: each migration once.
    const racedUrl = postgres.createDatabase();
    const racers = Array.from({ length: 6 }, () => start(program, ['migrate', '--database', racedUrl,
      '--files', `file:${path.join(work, 'race-files')}`], { log: path.join(work, 'race.log') }));
    const codes = await Promise.all(racers.map((c) => c.exited));
    const versions = spawnSync(path.join(postgresBinDir, 'psql'), ['-At', '-d', racedUrl, '-c',
      'SELECT COUNT(*) || \' \' || COUNT(DISTINCT version) FROM schema_migrations'], { encoding: 'utf8' }).stdout.trim();
    const [count, distinct] = versions.split(' ').map(Number);
    figure(codes.every((c) => c === 0) && count === distinct && count > 0,
      `6 migrate started at once on one fresh database: exit codes ${codes.join(',')}, ${count} migrations recorded, ${distinct} distinct`);

    // The object store.
    const s3Port = await freePort();
    const s3Dir = path.join(work, 's3');
    const startS3 = async () => {
      const child = start(process.execPath, [s3rverScript, '-d', s3Dir, '-a', '127.0.0.1', '-p', String(s3Port),
        '--configure-bucket', bucket, '--no-vhost-buckets'], { cores: cpu.backing, log: path.join(work, 's3rver.log') });
      await waitFor(`http://127.0.0.1:${s3Port}/`);
      return child;
    };
    let s3 = await startS3();
    s3Env.VELTRO_CATALOGUE_S3_ENDPOINT = `http://127.0.0.1:${s3Port}`;

    const database = postgres.createDatabase();
    const storeEnv = { ...s3Env, VELTRO_CATALOGUE_DATABASE: database, VELTRO_CATALOGUE_FILES: `s3://${bucket}/catalogue` };
    run(['migrate'], { env: storeEnv });
    run(['category', 'add', '1', '界面'], { env: storeEnv });
    run(['user', 'add', 'player'], { env: { ...storeEnv, VELTRO_CATALOGUE_HASH_COST: 'interactive' }, input: 'a player password\n' });
    const archivesDir = path.join(work, 'archives');
    fs.mkdirSync(archivesDir);
    const archives = Array.from({ length: mode.addons }, (_, i) => writeAddon(archivesDir, i));
    const addStarted = Date.now();
    await addAll(archives, storeEnv);
    const listed = JSON.parse(run(['list', '--json'], { env: storeEnv }));
    figure(listed.length === mode.addons, `${listed.length} add-ons imported through add in ${((Date.now() - addStarted) / 1000).toFixed(1)} s into PostgreSQL and s3rver`);

    // The sync lock: while another session holds it, a sync skips its turn.
    {
      const holder = spawn(path.join(postgresBinDir, 'psql'), ['-At', '-d', database], { stdio: ['pipe', 'pipe', 'pipe'] });
      let held = '';
      holder.stdout.on('data', (c) => { held += c; });
      holder.stdin.write('SELECT pg_advisory_lock(130177983345264);\nSELECT \'held\';\n');
      while (!held.includes('held')) await sleep(20);
      const sync = spawnSync(program, ['sync', '--once'], { env: { ...process.env, ...storeEnv }, encoding: 'utf8' });
      holder.stdin.end('\\q\n');
      await new Promise((resolve) => holder.on('exit', resolve));
      figure(sync.status === 0 && sync.stderr.includes('sync: skipped, another instance is syncing'),
        `a sync while another instance holds the lock skips and says so (exit ${sync.status}: ${sync.stderr.trim().split('\n').pop()})`);
    }

    const front = await freePort();
    const base = `http://127.0.0.1:${front}/`;
    const ports = [];
    for (let i = 0; i < mode.instances; i++) ports.push(await freePort());
    const instances = [];
    let threadsTold = false;
    const startInstance = async (i) => {
      const child = start(program, ['serve', '--listen', `127.0.0.1:${ports[i]}`, '--public-url', base,
        '--trusted-proxy', '127.0.0.1', '--hash-cost', 'interactive',
        '--sync-minutes', '0'], { cores: cpu.instanceCores[i], env: storeEnv, log: path.join(work, `serve-${i}.log`) });
      await waitFor(`http://127.0.0.1:${ports[i]}/healthz`);
      instances[i] = child;
      // Each with serve's default request threads for its cores: the same number for all.
      const threads = fs.readFileSync(path.join(work, `serve-${i}.log`), 'utf8').match(/(\d+) request threads/);
      if (threads && !threadsTold) {
        threadsTold = true;
        figure(null, `${threads[1]} request threads per instance (serve's default for ${cpu.per} cores)`);
      }
    };
    let nginx = null;
    const useInstances = async (n) => {
      if (nginx) await stopChild(nginx);
      nginx = await startNginx(work, 'front', frontConfig({ work, port: front, upstreams: ports.slice(0, n), workers: cpu.nginx.length }), cpu.nginx);
      await waitFor(`${base}healthz`);
    };

    const login = async () => {
      const res = await fetch(`${base}app/login`, { method: 'POST', headers: formHeaders,
        body: form({ userName: 'player', password: md5('a player password') }) });
      return (await res.json()).data;
    };
    const names = [...listed.slice(0, 150).map((a) => `${a.name}-0`),
      ...Array.from({ length: 150 }, (_, i) => `NotInTheCatalogue${i}-1`)].join(',');
    const requests = {
      'module list': { method: 'GET', path: 'app/addons/get_module_list' },
      'keyword search': { method: 'POST', path: 'app/addons/get_list_by_keyword', body: form({ keyword: '背包' }) },
      'names query of 300 names': { method: 'POST', path: 'app/addons/get_list_by_names', body: form({ names }) },
      'signed links': { method: 'POST', path: 'app/addons/get_signed_url', body: form({ url: `${base}files/${listed[0].name}.zip` }) },
    };

    for (let i = 0; i < mode.instances; i++) await startInstance(i);
    await useInstances(mode.instances);
    const token = await login();
    figure(typeof token === 'string' && token.length > 0, 'a player logs in through nginx');
    requests['signed links'].headers = { Authorization: token };
    if (process.env.VELTRO_SCALE_DEBUG) {
      console.log(JSON.stringify({ base, ports, token, work, names: names.length }));
      await sleep(Number(process.env.VELTRO_SCALE_DEBUG) * 1000);
    }
    const scripts = {};
    for (const [name, r] of Object.entries(requests)) {
      scripts[name] = luaScript(work, name.replace(/\W+/g, '_'), { method: r.method, body: r.body, headers: r.headers });
    }

    // Saved answers for the static upstreams.
    const staticRoot = path.join(work, 'static');
    for (const r of Object.values(requests)) {
      const res = await fetch(base + r.path, { method: r.method, headers: { ...formHeaders, ...(r.headers ?? {}) }, body: r.body });
      const file = path.join(staticRoot, r.path);
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, Buffer.from(await res.arrayBuffer()));
    }

    const wrkThreads = Math.max(2, cpu.wrk.length);
    // The static upstreams, on the instances' cores, idle while the instances are measured.
    const statics = [];
    const staticPorts = [];
    for (let i = 0; i < mode.instances; i++) {
      const port = await freePort();
      staticPorts.push(port);
      statics.push(await startNginx(work, `static-${i}`, staticConfig({ work, port, root: staticRoot, name: `static-${i}` }), cpu.instanceCores[i]));
    }
    for (const port of staticPorts) await waitFor(`http://127.0.0.1:${port}/app/addons/get_module_list`);
    const setups = [
      { label: '1 instance', upstreams: ports.slice(0, 1) },
      { label: `${mode.instances} instances`, upstreams: ports },
      { label: `${mode.instances} static upstreams`, upstreams: staticPorts },
    ];
    const useUpstreams = async (upstreams) => {
      await stopChild(nginx);
      nginx = await startNginx(work, 'front', frontConfig({ work, port: front, upstreams, workers: cpu.nginx.length }), cpu.nginx);
      await waitFor(`${base}app/addons/get_module_list`);
    };
    // Throughput: each request on 1 instance, N instances and N static upstreams in turn, in
    // rounds, so that a shared machine's changing speed falls on all three alike; each figure is
    // the median round's rate and p99, its request and error counts those of every round.
    const rounds = full ? 3 : 1;
    const median = (values) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];
    const measured = Object.fromEntries(setups.map((setup) => [setup.label, {}]));
    for (const [name, script] of Object.entries(scripts)) {
      const runs = Object.fromEntries(setups.map((setup) => [setup.label, []]));
      for (let round = 0; round < rounds; round++) {
        for (const setup of setups) {
          await useUpstreams(setup.upstreams);
          runs[setup.label].push(await wrk({ url: base + requests[name].path, script, seconds: mode.seconds / rounds, cores: cpu.wrk, threads: wrkThreads }));
        }
      }
      for (const setup of setups) {
        const all = runs[setup.label];
        const sum = (key) => all.reduce((total, r) => total + r[key], 0);
        const r = { rps: median(all.map((x) => x.rps)), p99: median(all.map((x) => x.p99)),
          requests: sum('requests'), non2xx: sum('non2xx'), socketErrors: sum('socketErrors') };
        measured[setup.label][name] = r;
        figure(null, `${setup.label}: ${name}: ${r.rps.toFixed(0)} requests/s, p99 ${r.p99.toFixed(1)} ms, ${r.non2xx + r.socketErrors} errors of ${r.requests}` +
          (rounds > 1 ? ` (rounds: ${all.map((x) => x.rps.toFixed(0)).join(', ')}/s)` : ''));
      }
    }
    const [one, many, ceiling] = setups.map((setup) => measured[setup.label]);
    for (const st of statics) await stopChild(st);
    await useInstances(mode.instances);
    const target = mode.instances === 3 ? 2.5 : 1.7;
    for (const name of Object.keys(scripts)) {
      const scale = many[name].rps / one[name].rps;
      const ofStatic = many[name].rps / ceiling[name].rps;
      const errors = many[name].non2xx + many[name].socketErrors;
      // Throughput on a shared CI machine is no test: the short form reports it, the full run
      // (a benchmark) holds it to the targets.
      const held = full ? true : null;
      figure(errors === 0, `${name}: ${errors} errors of ${many[name].requests} requests with ${mode.instances} instances`);
      figure(held && (scale >= target || ofStatic >= 0.9),
        `${name}: ${mode.instances} instances ${many[name].rps.toFixed(0)}/s = ${scale.toFixed(2)}x one (${one[name].rps.toFixed(0)}/s), ` +
        `${(100 * ofStatic).toFixed(0)}% of ${mode.instances} static upstreams (${ceiling[name].rps.toFixed(0)}/s); target ${target}x or 90%`);
      figure(held && many[name].p99 < 50, `${name}: p99 with ${mode.instances} instances ${many[name].p99.toFixed(1)} ms (target < 50 ms)`);
    }

    // An instance killed under load: nginx moves its requests to the others.
    {
      const seconds = mode.faultSeconds;
      const running = wrk({ url: base + requests['module list'].path, script: scripts['module list'], seconds, cores: cpu.wrk, threads: wrkThreads });
      await sleep((seconds * 1000) / 3);
      instances[mode.instances - 1].kill('SIGKILL');
      const during = await running;
      const errors = during.non2xx + during.socketErrors;
      figure(errors <= during.requests / 1000,
        `an instance killed (-9) under load: ${errors} errors of ${during.requests} requests (${((100 * errors) / Math.max(1, during.requests)).toFixed(3)}%, limit 0.1%)`);
      const after = await wrk({ url: base + requests['module list'].path, script: scripts['module list'], seconds: Math.max(2, mode.seconds), cores: cpu.wrk, threads: wrkThreads });
      figure(after.non2xx + after.socketErrors === 0 && after.requests > 0,
        `after the kill: ${after.non2xx + after.socketErrors} errors of ${after.requests} requests`);
      await startInstance(mode.instances - 1);
    }

    // PostgreSQL restarted under load: a clear error during the restart only.
    {
      const load = loadLoop({
        concurrency: 16,
        request: async () => {
          const res = await fetch(base + requests['module list'].path);
          const text = await res.text();
          let envelope = null;
          try { envelope = JSON.parse(text); } catch { /* not JSON */ }
          const ok = res.status === 200 && envelope?.code === 0;
          return { ok, status: res.status, error: ok ? '' : (envelope?.message ?? text.slice(0, 80)) };
        },
      });
      await sleep(1000);
      const down = Date.now();
      await postgres.halt();
      await sleep(2000);
      await postgres.launch();
      spawnSync('taskset', ['-a', '-p', '-c', list(cpu.backing), String(postgres.child.pid)], { stdio: 'ignore' });
      const back = Date.now();
      await sleep(7000);
      const results = await load.stop();
      const before = results.filter((r) => r.at < down);
      const failures = results.filter((r) => !r.ok);
      const outside = failures.filter((r) => r.at < down || r.at > back + 5000);
      const lastFailure = failures.reduce((t, r) => Math.max(t, r.at), 0);
      const messages = [...new Set(failures.map((r) => `${r.status ?? ''} ${r.error}`.trim()))].slice(0, 3);
      const clear = failures.every((r) => r.error === '服务器出错，请稍后再试' || /50\d/.test(String(r.status)));
      figure(before.every((r) => r.ok) && outside.length === 0 && clear && results.filter((r) => r.at > back + 5000).every((r) => r.ok),
        `PostgreSQL restarted under load: ${failures.length} of ${results.length} requests failed, all within the restart and ` +
        `${lastFailure > back ? `the last ${((lastFailure - back) / 1000).toFixed(1)} s after its return` : 'none after its return'} (limit 5 s), answered ${JSON.stringify(messages)}; no instance restarted`);
    }

    // The object store stopped under load: downloads fail clearly, the rest goes on.
    {
      const signed = await (await fetch(base + requests['signed links'].path, { method: 'POST', headers: { ...formHeaders, Authorization: token }, body: requests['signed links'].body })).json();
      const link = signed.data;
      const download = await fetch(link);
      const whole = Buffer.from(await download.arrayBuffer());
      figure(download.status === 200 && whole.length > 0, `a download through nginx from the object store: ${download.status}, ${whole.length} bytes`);
      const kinds = {
        download: async () => { const r = await fetch(link); await r.arrayBuffer(); return r.status === 200; },
        list: async () => { const r = await fetch(base + requests['keyword search'].path, { method: 'POST', headers: formHeaders, body: requests['keyword search'].body }); return (await r.json()).code === 0; },
        login: async () => typeof (await login()) === 'string',
        'update check': async () => { const r = await fetch(`${base}update/check/PC-mac`); await r.arrayBuffer(); return r.status === 200; },
      };
      const load = loadLoop({ concurrency: 8, request: async () => { const r = await fetch(`${base}app/addons/get_module_list`); await r.arrayBuffer(); return { ok: r.status === 200 }; } });
      await sleep(500);
      await stopChild(s3, 'SIGKILL');
      const during = {};
      for (const [kind, ask] of Object.entries(kinds)) {
        let ok = 0;
        for (let i = 0; i < 5; i++) if (await ask().catch(() => false)) ok++;
        during[kind] = ok;
      }
      const failedDownload = await fetch(link);
      const reason = (await failedDownload.text()).trim();
      const results = await load.stop();
      figure(during.download === 0 && failedDownload.status === 503 && during.list === 5 && during.login === 5 && during['update check'] === 5 && results.every((r) => r.ok),
        `the object store stopped under load: ${5 - during.download} of 5 downloads failed with ${failedDownload.status} "${reason}"; ` +
        `lists ${during.list}/5, logins ${during.login}/5, update checks ${during['update check']}/5, module list ${results.filter((r) => r.ok).length}/${results.length}`);
      s3 = await startS3();
      const again = await fetch(link);
      await again.arrayBuffer();
      figure(again.status === 200, `downloads again once the object store is back: ${again.status}`);
    }
    await stopChild(nginx);
    for (const child of instances) await stopChild(child);
    await stopChild(s3);
  } finally {
    for (const child of children) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
    await postgres.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  if (failed) process.exitCode = 1;
}

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    for (const child of children) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
    process.exit(1);
  });
}

main().catch((error) => {
  console.log(`FAILED: ${error.message.split('\n')[0]}`);
  console.log(`${passed} passed, ${failed + 1} failed`);
  for (const child of children) {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  }
  process.exit(1);
});
