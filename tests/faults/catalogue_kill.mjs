// Kills veltro-catalogue with SIGKILL at spread moments, 100 times by default: half of them an
// `add` of a new version, half `serve` during logins and downloads. After each kill `check`
// must find the database whole (PRAGMA integrity_check), every add-on's files present and no
// temporary file left. scripts/test.sh runs it; where each kill lands varies from run to run:
//   node tests/faults/catalogue_kill.mjs build/bin [ROUNDS]
import { spawn, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { writeZip } from '../e2e/lib/zip.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const binDir = path.resolve(process.argv[2] ?? path.join(here, '../../build/bin'));
const rounds = Number(process.argv[3] ?? 100);
const program = path.join(binDir, 'veltro-catalogue');
const state = fs.mkdtempSync(path.join(os.tmpdir(), 'veltro-kill-'));
const storeArgs = ['--database', `sqlite:${path.join(state, 'catalogue.db')}`, '--files', `file:${path.join(state, 'files')}`];
const env = { ...process.env, VELTRO_CATALOGUE_HASH_COST: 'interactive' };
const run = (words, input = '') => spawnSync(program, [...words, ...storeArgs], { env, input, encoding: 'utf8' });

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// An archive of a new version: a few MiB of random bytes, so storing it takes a while.
function archive(round) {
  const file = path.join(state, `Bartender4-${round}.zip`);
  writeZip(file, [
    { name: 'Bartender4/Bartender4.toc', data: `## Interface: 11503\n## Title: Bartender4\n## Notes: round ${round}\n` },
    { name: 'Bartender4/data.bin', data: crypto.randomBytes(4 << 20) },
  ]);
  return file;
}

function killAfter(child, ms) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), ms);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal });
    });
  });
}

async function time(fn) {
  const start = process.hrtime.bigint();
  await fn();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

async function traffic(url, stopAt) {
  const digest = crypto.createHash('md5').update('veltro').digest('hex');
  const form = (fields) => ({ method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: new URLSearchParams(fields).toString() });
  while (Date.now() < stopAt) {
    try {
      const token = (await (await fetch(`${url}app/login`, form({ password: digest, userName: 'veltro' }))).json()).data;
      const signed = await fetch(`${url}app/addons/get_signed_url`, { ...form({ url: `${url}files/Bartender4.zip` }), headers: { ...form({}).headers, Authorization: token } });
      const link = (await signed.json()).data;
      await (await fetch(link)).arrayBuffer();
    } catch {
      return;  // the server is gone
    }
  }
}

async function serveOnce(delayMs) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}/`;
  const child = spawn(program, ['serve', '--listen', `127.0.0.1:${port}`, '--hash-cost', 'interactive', ...storeArgs], { env, stdio: 'ignore' });
  const exited = killAfter(child, 1e9);
  for (;;) {
    try {
      await fetch(`${url}healthz`);
      break;
    } catch {
      await new Promise((r) => setTimeout(r, 20));
    }
  }
  const load = Promise.all(Array.from({ length: 8 }, () => traffic(url, Date.now() + 60000)));
  setTimeout(() => child.kill('SIGKILL'), delayMs);
  await exited;
  await load;
}

const imported = run(['import-samples', path.resolve(here, '../../samples/catalogue')]);
if (imported.status !== 0) throw new Error(imported.stderr);

// One add run alone, to spread the kills over its length.
const addMs = await time(async () => {
  const child = spawn(program, ['add', archive('first'), ...storeArgs], { env, stdio: 'ignore' });
  await killAfter(child, 1e9);
});
const failures = [];
let killedAdds = 0;
let killedServes = 0;
for (let round = 0; round < rounds; round += 1) {
  const share = ((round >> 1) + 0.5) / Math.ceil(rounds / 2);
  if (round % 2 === 0) {
    const file = archive(round);
    const child = spawn(program, ['add', file, ...storeArgs], { env, stdio: 'ignore' });
    const { signal } = await killAfter(child, share * addMs);
    if (signal === 'SIGKILL') killedAdds += 1;
    fs.rmSync(file);
  } else {
    await serveOnce(share * 400);
    killedServes += 1;
  }
  const check = run(['check']);
  if (check.status !== 0) failures.push(`round ${round}: ${check.stdout}${check.stderr}`);
}
const versions = JSON.parse(run(['list', '--json']).stdout).find((a) => a.name === 'Bartender4').version;
console.log(`add alone: ${addMs.toFixed(0)} ms; ${killedAdds} adds and ${killedServes} serves killed; Bartender4 now version ${versions}`);
console.log(failures.length === 0 ? `all ${rounds} checks ok` : failures.join('\n'));
fs.rmSync(state, { recursive: true, force: true });
process.exit(failures.length === 0 ? 0 : 1);
