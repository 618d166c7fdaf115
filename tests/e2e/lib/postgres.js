// A real PostgreSQL server for the end-to-end tests: a fresh cluster (initdb) in a temporary
// folder, on a free loopback port with its Unix socket in that folder, trust authentication for
// loopback only, stopped and removed by stop(). initdb and the server refuse to run as root,
// so a root test process runs them as "nobody" and gives the folder to that user. Through
// setpriv the server gets SIGQUIT (its immediate shutdown) when the test process dies, so a
// crashed run leaves no server behind.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { freePort, tempDir } from './harness.js';

export const postgresBinDir = process.env.VELTRO_POSTGRES_BIN || '/usr/lib/postgresql/15/bin';
const user = 'veltro';
const readyLine = 'database system is ready to accept connections';

// Empty when the server's programs are there; otherwise why a test needing them skips.
export function postgresMissing() {
  for (const program of ['initdb', 'postgres', 'createdb']) {
    try {
      fs.accessSync(path.join(postgresBinDir, program), fs.constants.X_OK);
    } catch {
      return `PostgreSQL's ${program} is not in ${postgresBinDir} (Debian: postgresql-15, which ` +
        'scripts/install-deps.sh installs; or set VELTRO_POSTGRES_BIN)';
    }
  }
  return '';
}

function nobody() {
  const line = fs.readFileSync('/etc/passwd', 'utf8').split('\n').find((l) => l.startsWith('nobody:'));
  if (!line) throw new Error('running as root and there is no user "nobody" to run PostgreSQL as');
  const [, , uid, gid] = line.split(':');
  return { uid: Number(uid), gid: Number(gid) };
}

const hasSetpriv = spawnSync('setpriv', ['--version']).status === 0;

// The command line that runs `program` as the server's user, dying with this process.
function asServerUser(who, program, args, { dieWithParent = false } = {}) {
  if (!hasSetpriv) {
    if (who) throw new Error('running as root needs setpriv (util-linux) to run PostgreSQL as "nobody"');
    return [program, args];
  }
  const drop = who ? ['--reuid', String(who.uid), '--regid', String(who.gid), '--clear-groups'] : [];
  const death = dieWithParent ? ['--pdeathsig', 'SIGQUIT'] : [];
  return ['setpriv', [...drop, ...death, '--', program, ...args]];
}

function runToEnd(who, program, args) {
  const [command, argv] = asServerUser(who, program, args);
  const result = spawnSync(command, argv, { encoding: 'utf8' });
  if (result.status !== 0) {
    throw new Error(`${path.basename(program)} failed (${result.status ?? result.signal}):\n${result.stdout}${result.stderr}`);
  }
}

export class PostgresServer {
  constructor(dir, who) {
    this.dir = dir;
    this.who = who;
    this.port = 0;
    this.log = '';
    this.child = null;
    this.databases = 0;
  }

  // Creates and starts a cluster.
  static async start() {
    const missing = postgresMissing();
    if (missing) throw new Error(missing);
    const who = process.getuid?.() === 0 ? nobody() : null;
    const dir = tempDir('veltro-postgres-');
    if (who) fs.chownSync(dir, who.uid, who.gid);
    const server = new PostgresServer(dir, who);
    try {
      try {
        runToEnd(who, path.join(postgresBinDir, 'initdb'), ['-D', server.data, '-U', user, '-A', 'trust',
          '-E', 'UTF8', '--locale=C.UTF-8', '--no-sync', '--no-instructions']);
      } catch (error) {
        // The usual cause as root: a temporary folder below one that "nobody" cannot enter.
        if (who) error.message = `(run as "nobody", which must be able to reach ${dir}; see TMPDIR)\n${error.message}`;
        throw error;
      }
      // Trust, but only for this machine: the cluster's own socket folder and loopback.
      fs.writeFileSync(path.join(server.data, 'pg_hba.conf'),
        'local all all trust\nhost all all 127.0.0.1/32 trust\nhost all all ::1/128 trust\n');
      for (let attempt = 1; ; attempt++) {
        server.port = await freePort();
        try {
          await server.launch();
          break;
        } catch (error) {
          // Another process took the port between the look and the server's bind.
          if (attempt === 5 || !/could not bind|could not create any TCP\/IP sockets/.test(error.message)) throw error;
        }
      }
    } catch (error) {
      fs.rmSync(dir, { recursive: true, force: true });
      throw error;
    }
    return server;
  }

  get data() { return path.join(this.dir, 'data'); }

  // "postgresql://veltro@127.0.0.1:PORT/DATABASE".
  url(database = 'postgres') { return `postgresql://${user}@127.0.0.1:${this.port}/${database}`; }

  // A new empty database with a name not used before by this server; its URL.
  createDatabase() {
    const name = `e2e_${++this.databases}`;
    const result = spawnSync(path.join(postgresBinDir, 'createdb'),
      ['-h', '127.0.0.1', '-p', String(this.port), '-U', user, name], { encoding: 'utf8' });
    if (result.status !== 0) throw new Error(`createdb ${name}: ${result.stderr}`);
    return this.url(name);
  }

  async launch() {
    // Nothing is synced to disk: a test's cluster need not outlive the machine. A commit is
    // still written before it is answered, so it outlives a crash of the server.
    const [command, argv] = asServerUser(this.who, path.join(postgresBinDir, 'postgres'), ['-D', this.data,
      '-p', String(this.port), '-c', 'listen_addresses=127.0.0.1', '-c', `unix_socket_directories=${this.dir}`,
      '-c', 'fsync=off', '-c', 'full_page_writes=off', '-c', 'lc_messages=C'],
    { dieWithParent: true });
    const child = spawn(command, argv, { stdio: ['ignore', 'pipe', 'pipe'] });
    this.child = child;
    const exited = new Promise((resolve) => child.on('exit', resolve));
    this.exited = exited;
    let runLog = '';
    await new Promise((resolve, reject) => {
      const keep = (chunk) => {
        this.log += chunk.toString();
        runLog += chunk.toString();
        if (runLog.includes(readyLine)) resolve();
      };
      child.stdout.on('data', keep);
      child.stderr.on('data', keep);
      exited.then(() => reject(new Error(`PostgreSQL did not start:\n${runLog.split('\n').slice(-10).join('\n')}`)));
    });
  }

  // A fast shutdown (clients are disconnected) and a start on the same port and data.
  async restart() {
    await this.halt();
    await this.launch();
  }

  async halt() {
    if (!this.child || this.child.exitCode !== null || this.child.signalCode !== null) return;
    // setpriv has become the server itself, so the signal reaches the postmaster.
    this.child.kill('SIGINT');
    await this.exited;
  }

  // Stops the server and removes its folder.
  async stop() {
    await this.halt();
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}
