// Starts the local catalogue service and the real program in temporary folders, and
// connects to the program's page over CDP.
import { spawn, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { CdpPage } from './cdp.js';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');
export const binDir = process.env.VELTRO_BIN_DIR ?? path.join(repoRoot, 'build', 'bin');
// The local catalogue service is not part of the package, so a test of an unpacked package
// takes it from the build while the program comes from the package.
export const serviceBinDir = process.env.VELTRO_SERVICE_BIN_DIR ?? binDir;
export const samplesDir = path.join(repoRoot, 'samples');

export async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

export function tempDir(prefix = 'veltro-e2e-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// The windows' lock and socket go to a runtime folder of this test process, removed when it
// ends, so the windows a test kills leave nothing in the machine's temporary folder.
const runtimeDir = tempDir('veltro-e2e-runtime-');
process.on('exit', () => fs.rmSync(runtimeDir, { recursive: true, force: true }));

// A child process whose output is kept, and which is killed at cleanup.
class Child {
  constructor(command, args, options) {
    this.output = '';
    this.process = spawn(command, args, { ...options, stdio: ['ignore', 'pipe', 'pipe'] });
    this.exited = new Promise((resolve) => {
      this.process.on('exit', (code, signal) => resolve({ code, signal }));
    });
    const keep = (chunk) => {
      this.output += chunk.toString();
      if (process.env.VELTRO_E2E_VERBOSE) process.stderr.write(chunk);
    };
    this.process.stdout.on('data', keep);
    this.process.stderr.on('data', keep);
  }

  async waitForOutput(pattern, timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    while (!(typeof pattern === 'string' ? this.output.includes(pattern) : pattern.test(this.output))) {
      if (Date.now() > deadline) throw new Error(`timed out waiting for output ${pattern}\n${this.output}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  async stop() {
    if (this.process.exitCode === null && this.process.signalCode === null) {
      this.process.kill('SIGKILL');
    }
    await this.exited;
  }
}

// The catalogue service on a fresh SQLite database filled from a data folder of the sample
// format, with the tests' fault control on. `args` go to `serve` (e.g. '--fault', SPEC).
// `restart()` stops `serve` and starts it again on the same database, files and port.
// `port`: where to listen (a free one unless given), e.g. the address a program already uses.
// `database` is the URL of another empty database (a PostgreSQL one from lib/postgres.js).
export async function startCatalogue({ data = path.join(samplesDir, 'catalogue'), args = [], port: wanted = null, database = null } = {}) {
  const port = wanted ?? await freePort();
  const state = tempDir('veltro-catalogue-');
  const storeArgs = ['--database', database ?? `sqlite:${path.join(state, 'catalogue.db')}`,
    '--files', `file:${path.join(state, 'files')}`];
  const program = path.join(serviceBinDir, 'veltro-catalogue');
  // The interactive argon2id limits: the tests log in often, and a login's cost is not
  // what they check.
  const env = { ...process.env, VELTRO_CATALOGUE_HASH_COST: 'interactive' };
  const imported = spawnSync(program, ['import-samples', data, ...storeArgs], { env, encoding: 'utf8' });
  if (imported.status !== 0) throw new Error(`import-samples failed\n${imported.stderr}`);
  const url = `http://127.0.0.1:${port}/`;
  const serve = async () => {
    const child = new Child(program, ['serve', '--listen', `127.0.0.1:${port}`, '--test-faults',
      ...storeArgs, ...args], { env });
    const deadline = Date.now() + 15000;
    for (;;) {
      try {
        await fetch(`${url}healthz`);
        return child;
      } catch {
        if (Date.now() > deadline) throw new Error(`catalogue did not start\n${child.output}`);
        await new Promise((r) => setTimeout(r, 50));
      }
    }
  };
  const catalogue = {
    url, port, state, storeArgs, child: await serve(),
    async restart() {
      await catalogue.child.stop();
      catalogue.child = await serve();
    },
    // Runs one of the operator's commands on this catalogue's database and files.
    command(words, input = '') {
      return spawnSync(program, [...words, ...storeArgs], { env, input, encoding: 'utf8' });
    },
    async stop() {
      await catalogue.child.stop();
      fs.rmSync(state, { recursive: true, force: true });
    },
  };
  return catalogue;
}

// Copies the sample game folder (or makes an empty one) and returns the game application path.
export function makeGame(root, { sample = true } = {}) {
  const game = path.join(root, 'game');
  if (sample) fs.cpSync(path.join(samplesDir, 'game'), game, { recursive: true });
  const classic = path.join(game, '_classic_');
  fs.mkdirSync(path.join(classic, 'Interface', 'AddOns'), { recursive: true });
  fs.mkdirSync(path.join(classic, 'wow.app'), { recursive: true });
  return path.join(classic, 'wow.app');
}

export async function startApp({ serviceUrl, config = null, env = {}, root = tempDir() } = {}) {
  const home = path.join(root, 'home');
  const tmp = path.join(root, 'tmp');
  fs.mkdirSync(home, { recursive: true });
  fs.mkdirSync(tmp, { recursive: true });
  if (config !== null) {
    fs.writeFileSync(path.join(home, 'ferrule_config'), typeof config === 'string' ? config : JSON.stringify(config));
  }
  const openLog = path.join(root, 'opened.log');
  const opener = path.join(root, 'open-recorder.sh');
  fs.writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openLog}'\n`, { mode: 0o755 });

  const debugPort = await freePort();
  const childEnv = {
    ...process.env,
    HOME: home,
    // The program's own data goes below the temporary home, whatever the machine sets.
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_STATE_HOME: path.join(home, '.local', 'state'),
    XDG_RUNTIME_DIR: runtimeDir,
    TMPDIR: tmp,
    VELTRO_OPEN_COMMAND: opener,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
    QT_QPA_PLATFORM: process.env.QT_QPA_PLATFORM ?? 'offscreen',
    ...(serviceUrl ? { VELTRO_SERVICE_URL: serviceUrl } : {}),
    // An unreachable loopback service stays unreachable: a test of the personal catalogue
    // turns it back on through `env`.
    VELTRO_PERSONAL_CATALOGUE: '0',
    ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
    ...env,
  };
  const child = new Child(path.join(binDir, 'veltro'), [], { env: childEnv, cwd: root });
  let page = null;
  try {
    page = await CdpPage.connect(debugPort);
  } catch (error) {
    await child.stop();
    throw new Error(`${error.message}\n${child.output}`);
  }
  return {
    root, home, tmp, runtimeDir, child, page,
    configPath: path.join(home, 'ferrule_config'),
    opened: () => (fs.existsSync(openLog) ? fs.readFileSync(openLog, 'utf8').split('\n').filter(Boolean) : []),
    async stop() {
      page.close();
      await child.stop();
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

// A copy of a catalogue data folder that a test may change: `edit(files)` gets the parsed
// JSON files by name (categories, addons, advertisements, update, users) and may change
// them in place; they are written back before the folder is returned.
export function copyCatalogue(root, edit = () => {}, from = path.join(samplesDir, 'catalogue')) {
  const folder = path.join(root, 'catalogue');
  fs.cpSync(from, folder, { recursive: true });
  const names = ['categories', 'addons', 'advertisements', 'update', 'users'];
  const files = Object.fromEntries(names.map((n) =>
    [n, JSON.parse(fs.readFileSync(path.join(folder, `${n}.json`), 'utf8'))]));
  edit(files, folder);
  for (const n of names) fs.writeFileSync(path.join(folder, `${n}.json`), JSON.stringify(files[n], null, 2));
  return folder;
}

// Sets the catalogue service's faults ({endpoint: fault}); {} clears them.
export async function setFaults(catalogue, table) {
  const res = await fetch(`${catalogue.url}__faults`, { method: 'POST', body: JSON.stringify(table) });
  if (!res.ok) throw new Error(`faults refused: ${await res.text()}`);
}

// Asks the catalogue service directly, as the program would (form body, JSON answer).
export async function askCatalogue(catalogue, endpoint, fields = null) {
  const res = await fetch(`${catalogue.url}${endpoint}`, fields === null ? {} : {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields).toString(),
  });
  return res.json();
}

// A login token that the catalogue accepts, as the program's login would get it.
export async function loginToken(catalogue, user = 'veltro', password = 'veltro') {
  const digest = crypto.createHash('md5').update(password).digest('hex');
  const envelope = await askCatalogue(catalogue, 'app/login', { userName: user, password: digest });
  if (envelope.code !== 0) throw new Error(`login refused: ${envelope.message}`);
  return envelope.data;
}

// Waits until the opener recorder has seen `count` addresses and returns them all.
export function waitForOpened(app, count, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  return new Promise((resolve, reject) => {
    const poll = () => {
      const lines = app.opened();
      if (lines.length >= count) return resolve(lines);
      if (Date.now() > deadline) return reject(new Error(`opener saw ${JSON.stringify(lines)}`));
      setTimeout(poll, 50);
    };
    poll();
  });
}

// A configuration file's record with a game location and, optionally, a login.
export function gameConfig(root, { token = '', userName = '' } = {}) {
  return { user_name: userName, token, local_exe_path: makeGame(root), server: '' };
}
