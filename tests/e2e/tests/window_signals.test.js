// SIGTERM to the window (the desktop logging out) while an update downloads or extracts:
// the window stops its running work at the next safe point, takes it back and only then
// ends, with status 143; nothing is left for a later start to repair.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  copyCatalogue, gameConfig, loginToken, setFaults, startApp, startCatalogue, tempDir,
} from '../lib/harness.js';
import { addonsDirOf, clickInItem, waitForCount } from '../lib/installed.js';
import { writeZip } from '../lib/zip.js';

// Zeros deflate to almost nothing: a small download whose extraction writes for a while.
const zeros = Buffer.alloc(48 * 1024 * 1024);

function tree(folder, prefix = '') {
  const out = {};
  for (const e of fs.readdirSync(path.join(folder, prefix), { withFileTypes: true })) {
    const rel = prefix ? `${prefix}/${e.name}` : e.name;
    if (e.isDirectory()) Object.assign(out, tree(folder, rel));
    else out[rel] = fs.readFileSync(path.join(folder, rel), 'utf8');
  }
  return out;
}

async function until(condition, app, what) {
  const deadline = Date.now() + 30000;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`${what} did not happen\n${app.child.output}`);
    await new Promise((r) => setTimeout(r, 2));
  }
}

describe('SIGTERM to the window during an update', () => {
  let root;
  let catalogue;
  before(async () => {
    root = tempDir();
    const data = copyCatalogue(root);
    writeZip(path.join(data, 'addons', 'Questie.zip'), [
      { name: 'Questie/' },
      { name: 'Questie/Questie.toc', data: '## Title: Questie new\n' },
      { name: 'Questie/Bulk.bin', data: crypto.randomBytes(2 * 1024 * 1024) },
      ...Array.from({ length: 10 }, (_, i) => ({ name: `Questie/Data/Part${i}.bin`, data: zeros, deflate: true })),
    ]);
    catalogue = await startCatalogue({ data });
  });
  after(async () => {
    await catalogue?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  for (const { when, faults, started } of [
    {
      when: 'while the archive downloads',
      faults: { 'files/Questie.zip': { bytesPerSecond: 256 * 1024 } },
      started: (app) => fs.existsSync(path.join(app.tmp, 'veltro-download', 'Questie.zip')),
    },
    {
      when: 'while the archive is extracted',
      faults: {},
      started: (app, addons) => fs.existsSync(path.join(addons, 'Questie', 'Data')),
    },
  ]) {
    test(`${when} puts the old version back and ends with status 143`, async () => {
      const game = path.join(root, when.replaceAll(' ', '-'));
      fs.mkdirSync(game);
      const config = gameConfig(game, { token: await loginToken(catalogue), userName: 'veltro' });
      const addons = addonsDirOf(config.local_exe_path);
      const old = tree(path.join(addons, 'Questie'));
      await setFaults(catalogue, faults);
      const app = await startApp({ serviceUrl: catalogue.url, root: path.join(game, 'run'), config });
      try {
        await waitForCount(app.page, 7);
        await clickInItem(app.page, 'Questie', '.can-up');
        await until(() => started(app, addons), app, 'the update');
        app.child.process.kill('SIGTERM');
        const { code, signal } = await app.child.exited;
        assert.deepEqual({ code, signal }, { code: 143, signal: null }, app.child.output);
        assert.match(app.child.output, /\[info\] asked to end by signal 15: finishing the running work first\n/);
        assert.deepEqual(tree(path.join(addons, 'Questie')), old);
        assert.deepEqual(fs.readdirSync(addons).filter((n) => n.startsWith('.')), []);
        assert.deepEqual(fs.readdirSync(path.join(app.tmp, 'veltro-download')), []);
      } finally {
        await setFaults(catalogue, {});
        await app.stop();
      }
    });
  }
});
