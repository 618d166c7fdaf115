// SIGINT and SIGTERM sent to `veltro-tool update` at spread moments (while the archive
// downloads, while it is extracted, at times in between): the tool stops at its next safe
// point, takes back what it had begun (or finishes past the commit), leaves no temporary,
// sums up and exits 130 or 143.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  binDir, copyCatalogue, gameConfig, loginToken, setFaults, startCatalogue, tempDir,
} from '../lib/harness.js';
import { writeZip } from '../lib/zip.js';

const FILES = 2000;
// Stored, not deflated: a download that takes a while at the rate below.
const bulk = crypto.randomBytes(3 * 1024 * 1024);
const newFiles = ['Questie.toc', 'Bulk.bin', ...Array.from({ length: FILES }, (_, i) => `Data/F${i}.lua`)].sort();

// Every file below the folder with its content's digest.
function tree(folder, prefix = '') {
  const out = {};
  for (const e of fs.readdirSync(path.join(folder, prefix), { withFileTypes: true })) {
    const rel = prefix ? `${prefix}/${e.name}` : e.name;
    if (e.isDirectory()) Object.assign(out, tree(folder, rel));
    else out[rel] = crypto.createHash('sha1').update(fs.readFileSync(path.join(folder, rel))).digest('hex');
  }
  return out;
}

const filesIn = (folder) => (fs.existsSync(folder) ? fs.readdirSync(folder) : []);

describe('veltro-tool update cut short by a signal', () => {
  let root;
  let catalogue;
  before(async () => {
    root = tempDir();
    const data = copyCatalogue(root);
    writeZip(path.join(data, 'addons', 'Questie.zip'), [
      { name: 'Questie/' },
      { name: 'Questie/Questie.toc', data: '## Title: Questie new\n' },
      { name: 'Questie/Bulk.bin', data: bulk },
      ...Array.from({ length: FILES }, (_, i) => ({ name: `Questie/Data/F${i}.lua`, data: `-- ${i}\n` })),
    ]);
    writeZip(path.join(data, 'addons', 'Skada.zip'), [
      { name: 'Skada/' },
      { name: 'Skada/Skada.toc', data: '## Title: Skada\n' },
      { name: 'Skada/Bulk.bin', data: bulk },
      ...Array.from({ length: FILES }, (_, i) => ({ name: `Skada/Data/F${i}.lua`, data: `-- ${i}\n` })),
    ]);
    catalogue = await startCatalogue({ data });
    await setFaults(catalogue, {
      'files/Questie.zip': { bytesPerSecond: 4 * 1024 * 1024 },
      'files/Skada.zip': { bytesPerSecond: 4 * 1024 * 1024 },
    });
  });
  after(async () => {
    await catalogue?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  test('rolls back or finishes, leaves nothing behind and exits 128 + the signal', async (t) => {
    const config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    const home = path.join(root, 'home');
    const tmp = path.join(root, 'tmp');
    fs.mkdirSync(home, { recursive: true });
    fs.mkdirSync(tmp, { recursive: true });
    fs.writeFileSync(path.join(home, 'ferrule_config'), JSON.stringify(config));
    const env = {
      ...process.env, HOME: home, TMPDIR: tmp, XDG_DATA_HOME: path.join(home, 'data'), VELTRO_SERVICE_URL: catalogue.url,
    };
    const addons = path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');
    const questie = path.join(addons, 'Questie');
    const downloads = path.join(tmp, 'veltro-download');
    const snapshots = path.join(home, 'data', 'veltro', 'snapshots');
    const old = path.join(root, 'old-questie');
    fs.cpSync(questie, old, { recursive: true });
    const oldTree = tree(old);

    // When each round's signal goes: once the download has begun, once the extraction has,
    // and after spread delays from the start.
    const moments = [
      { poll: () => filesIn(downloads).length > 0, what: 'downloading' },
      { poll: () => fs.existsSync(path.join(questie, 'Data')), what: 'extracting' },
      ...[100, 250, 400, 700, 1000, 1300, 1600, 2000].map((ms) => ({ ms, what: `after ${ms} ms` })),
    ];
    const outcomes = [];
    const problems = [];
    for (const [round, moment] of moments.entries()) {
      fs.rmSync(questie, { recursive: true, force: true });
      fs.cpSync(old, questie, { recursive: true });
      const signal = round % 2 === 0 ? 'SIGINT' : 'SIGTERM';
      const child = spawn(path.join(binDir, 'veltro-tool'), ['update', 'Questie'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
      let stdout = '';
      let stderr = '';
      child.stdout.on('data', (c) => { stdout += c; });
      child.stderr.on('data', (c) => { stderr += c; });
      const ended = new Promise((resolve) => child.on('close', (code, sig) => resolve({ code, sig })));
      let running = true;
      ended.then(() => { running = false; });
      if (moment.poll) {
        while (running && !moment.poll()) await new Promise((r) => setTimeout(r, 2));
      } else {
        await new Promise((r) => setTimeout(r, moment.ms));
      }
      const sent = running;
      if (sent) child.kill(signal);
      const { code, sig } = await ended;

      const now = tree(questie);
      const isOld = JSON.stringify(now) === JSON.stringify(oldTree);
      const isNew = JSON.stringify(Object.keys(now).sort()) === JSON.stringify(newFiles) &&
        fs.readFileSync(path.join(questie, 'Questie.toc'), 'utf8').endsWith('## Ferrule-Version: 21\n');
      const leftovers = [
        ...filesIn(addons).filter((n) => n.startsWith('.')),
        ...filesIn(downloads),
        ...filesIn(snapshots).filter((n) => n.startsWith('.writing-')),
      ];
      const summary = stdout.split('\n').filter(Boolean).slice(-2).join(' | ');
      const outcome = { round, moment: moment.what, signal: sent ? signal : null, code, sig, state: isNew ? 'new' : isOld ? 'old' : 'broken', leftovers, summary };
      outcomes.push(outcome);
      const wanted = sent ? (signal === 'SIGINT' ? 130 : 143) : 0;
      const summed = isNew ? /updated 1 of 1 add-ons$/.test(summary)
        : /updated 0 of 1 add-ons, 1 failed: \| {3}Questie: stopped$/.test(summary);
      if (code !== wanted || sig !== null || !(isNew || isOld) || leftovers.length > 0 || !summed ||
          (!sent && !isNew)) {
        problems.push({ ...outcome, stderr });
      }
    }
    for (const o of outcomes) t.diagnostic(`${o.moment} ${o.signal}: exit ${o.code ?? o.sig}, ${o.state}, ${o.leftovers.length} left over`);
    const stoppedBeforeCommit = outcomes.filter((o) => o.signal && o.state === 'old').length;
    assert.ok(stoppedBeforeCommit >= 2, `signals landed before the commit: ${JSON.stringify(outcomes, null, 1)}`);
    assert.deepEqual(problems, [], `${problems.length} of ${moments.length} rounds went wrong`);
  });

  test('an install stopped before its commit leaves nothing of the add-on', async (t) => {
    const game = path.join(root, 'install');
    fs.mkdirSync(game);
    const config = gameConfig(game, { token: await loginToken(catalogue), userName: 'veltro' });
    const home = path.join(game, 'home');
    const tmp = path.join(game, 'tmp');
    fs.mkdirSync(home, { recursive: true });
    fs.mkdirSync(tmp, { recursive: true });
    fs.writeFileSync(path.join(home, 'ferrule_config'), JSON.stringify(config));
    const env = {
      ...process.env, HOME: home, TMPDIR: tmp, XDG_DATA_HOME: path.join(home, 'data'), VELTRO_SERVICE_URL: catalogue.url,
    };
    const addons = path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');
    const downloads = path.join(tmp, 'veltro-download');
    const before = fs.readdirSync(addons).sort();
    const problems = [];
    for (const [round, { what, poll }] of [
      { what: 'downloading', poll: () => filesIn(downloads).length > 0 },
      { what: 'extracting', poll: () => fs.existsSync(path.join(addons, 'Skada', 'Data')) },
    ].entries()) {
      const signal = round % 2 === 0 ? 'SIGINT' : 'SIGTERM';
      const child = spawn(path.join(binDir, 'veltro-tool'), ['install', 'Skada'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
      let stderr = '';
      child.stderr.on('data', (c) => { stderr += c; });
      const ended = new Promise((resolve) => child.on('close', (code, sig) => resolve({ code, sig })));
      let running = true;
      ended.then(() => { running = false; });
      while (running && !poll()) await new Promise((r) => setTimeout(r, 2));
      const sent = running;
      if (sent) child.kill(signal);
      const { code, sig } = await ended;
      const left = [...filesIn(addons).filter((n) => n.startsWith('.')), ...filesIn(downloads)];
      const now = fs.readdirSync(addons).filter((n) => !n.startsWith('.')).sort();
      t.diagnostic(`install, ${signal} while ${what}: exit ${code ?? sig}, ${now.includes('Skada') ? 'installed' : 'not installed'}, ${left.length} left over`);
      if (!sent || code !== (signal === 'SIGINT' ? 130 : 143) || sig !== null || left.length > 0 ||
          JSON.stringify(now) !== JSON.stringify(before) || stderr !== 'veltro-tool: Skada: stopped\n') {
        problems.push({ what, signal, sent, code, sig, left, now, stderr });
      }
    }
    assert.deepEqual(problems, []);
  });
});
