// SIGINT and SIGTERM while veltro-tool writes a snapshot of saved settings (before an
// update) or puts one back (restore): the tool ends at the next file, leaves no temporary
// of its own behind and exits 130 or 143.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { binDir, gameConfig, loginToken, startCatalogue, tempDir } from '../lib/harness.js';
import { runTool } from '../lib/tool.js';

const ACCOUNTS = 300;
const sha1 = (bytes) => crypto.createHash('sha1').update(bytes).digest('hex');

// Runs the tool and sends the signal once `ready()` holds (polled) or after `ms`.
async function cutShort(args, env, signal, { ready, ms }) {
  const child = spawn(path.join(binDir, 'veltro-tool'), args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (c) => { stdout += c; });
  child.stderr.on('data', (c) => { stderr += c; });
  const ended = new Promise((resolve) => child.on('close', (code, sig) => resolve({ code, sig })));
  let running = true;
  ended.then(() => { running = false; });
  if (ready) {
    while (running && !ready()) await new Promise((r) => setTimeout(r, 1));
  } else {
    await new Promise((r) => setTimeout(r, ms));
  }
  const sent = running;
  if (sent) child.kill(signal);
  const end = await ended;
  return { sent, stdout, stderr, ...end };
}

describe('veltro-tool cut short while it writes saved settings', () => {
  let root;
  let catalogue;
  let env;
  let game;
  let snapshots;
  const original = {};
  const settingsOf = (account) => path.join(game, 'WTF', 'Account', account, 'SavedVariables');
  // Our temporaries in the SavedVariables folders and the snapshot store.
  const leftovers = () => [
    ...Array.from({ length: ACCOUNTS }, (_, i) => settingsOf(`ACC${i}`))
      .flatMap((f) => (fs.existsSync(f) ? fs.readdirSync(f) : []).filter((n) => n.startsWith('.veltro-restore-'))),
    ...(fs.existsSync(snapshots) ? fs.readdirSync(snapshots) : []).filter((n) => n.startsWith('.writing-')),
  ];

  before(async () => {
    root = tempDir();
    catalogue = await startCatalogue();
    const config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    game = path.dirname(config.local_exe_path);
    const home = path.join(root, 'home');
    fs.mkdirSync(home, { recursive: true });
    fs.mkdirSync(path.join(root, 'tmp'));
    fs.writeFileSync(path.join(home, 'ferrule_config'), JSON.stringify(config));
    env = { HOME: home, TMPDIR: path.join(root, 'tmp'), XDG_DATA_HOME: path.join(root, 'data'), VELTRO_SERVICE_URL: catalogue.url };
    snapshots = path.join(root, 'data', 'veltro', 'snapshots');
    for (let i = 0; i < ACCOUNTS; ++i) {
      const bytes = crypto.randomBytes(64 * 1024);
      fs.mkdirSync(settingsOf(`ACC${i}`), { recursive: true });
      fs.writeFileSync(path.join(settingsOf(`ACC${i}`), 'Questie.lua'), bytes);
      original[`ACC${i}`] = sha1(bytes);
    }
  });
  after(async () => {
    await catalogue?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  test('an update stopped while its snapshot is written leaves neither snapshot nor update', async () => {
    const questie = fs.readFileSync(path.join(game, 'Interface', 'AddOns', 'Questie', 'Questie.toc'), 'utf8');
    const problems = [];
    for (const [round, signal] of ['SIGINT', 'SIGTERM', 'SIGINT', 'SIGTERM'].entries()) {
      const run = await cutShort(['update', 'Questie'], env, signal, {
        ready: () => fs.existsSync(snapshots) && fs.readdirSync(snapshots).some((n) => n.startsWith('.writing-')),
      });
      const outcome = {
        round, signal, sent: run.sent, code: run.code, sig: run.sig, leftovers: leftovers(),
        snapshots: fs.existsSync(snapshots) ? fs.readdirSync(snapshots).filter((n) => !n.startsWith('.')).length : 0,
        toc: fs.readFileSync(path.join(game, 'Interface', 'AddOns', 'Questie', 'Questie.toc'), 'utf8') === questie,
        summary: run.stdout.trim().split('\n').slice(-2).join(' | '),
      };
      if (!run.sent || run.code !== (signal === 'SIGINT' ? 130 : 143) || outcome.leftovers.length > 0 ||
          outcome.snapshots > 0 || !outcome.toc ||
          outcome.summary !== 'updated 0 of 1 add-ons, 1 failed: |   Questie: stopped') {
        problems.push({ ...outcome, stderr: run.stderr });
      }
    }
    assert.deepEqual(problems, []);
  });

  test('a restore stopped at spread moments puts back only whole files', async (t) => {
    const made = await runTool(['update', 'Questie'], { env });
    assert.equal(made.code, 0, made.stderr);
    const listed = JSON.parse((await runTool(['snapshots', 'list', '--json'], { env })).stdout);
    const id = listed.find((s) => s.operation === 'update').id;

    const problems = [];
    let stopped = 0;
    for (const [round, ms] of [150, 250, 400, 600, 900, 1300].entries()) {
      for (let i = 0; i < ACCOUNTS; ++i) fs.rmSync(path.join(settingsOf(`ACC${i}`), 'Questie.lua'), { force: true });
      const signal = round % 2 === 0 ? 'SIGINT' : 'SIGTERM';
      const run = await cutShort(['snapshots', 'restore', id], env, signal, { ms });
      let whole = 0;
      let broken = 0;
      for (let i = 0; i < ACCOUNTS; ++i) {
        const file = path.join(settingsOf(`ACC${i}`), 'Questie.lua');
        if (!fs.existsSync(file)) continue;
        if (sha1(fs.readFileSync(file)) === original[`ACC${i}`]) ++whole; else ++broken;
      }
      const left = leftovers();
      t.diagnostic(`restore, ${signal} after ${ms} ms: exit ${run.code ?? run.sig}, ${whole} of ${ACCOUNTS} put back, ${broken} broken, ${left.length} left over`);
      const wanted = run.sent ? (signal === 'SIGINT' ? 130 : 143) : 0;
      if (run.code === wanted && run.sent && whole < ACCOUNTS) ++stopped;
      if (run.code !== wanted || broken > 0 || left.length > 0 || (!run.sent && whole !== ACCOUNTS) ||
          (run.sent && whole < ACCOUNTS && !/^veltro-tool: \S+: stopped: /.test(run.stderr))) {
        problems.push({ round, ms, signal, code: run.code, sig: run.sig, whole, broken, left: left.length, stderr: run.stderr });
      }
    }
    assert.deepEqual(problems, []);
    assert.ok(stopped >= 1, 'at least one restore was stopped half-way');
  });
});
