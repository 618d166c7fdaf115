// Times updating 30 marked add-ons (1 MB archives each) in the real program from the local
// catalogue service, whose downloads are held to a bandwidth limit per connection: once with
// the update-all control (several downloads at once) and once as 30 single updates one
// after another, each in a fresh game folder. Prints both and their ratio.
// usage: node bench/update_all.mjs [BIN_DIR] [BYTES_PER_SECOND]
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { addonsDirOf, writeAddon } from '../tests/e2e/lib/installed.js';

if (process.argv[2]) process.env.VELTRO_BIN_DIR = path.resolve(process.argv[2]);
const rate = Number(process.argv[3] ?? 4 * 1024 * 1024);
const {
  copyCatalogue, loginToken, makeGame, setFaults, startApp, startCatalogue, tempDir,
} = await import('../tests/e2e/lib/harness.js');

const kAddons = 30;
const kArchiveBytes = 1024 * 1024;
const names = Array.from({ length: kAddons }, (_, i) => `Bench${String(i).padStart(2, '0')}`);
const tocLines = (name, version) => ['## Interface: 11302', `## Title: ${name}`, `## Version: ${version}`, 'Core.lua'];

// The catalogue holds version 2 of each, with incompressible data, so each archive is 1 MB.
const root = tempDir('veltro-bench-');
const data = copyCatalogue(root, (files, folder) => {
  files.addons = names.map((name, i) => ({
    id: 9000 + i, topicId: 9000 + i, name, version: 2, categories: [11], brief: name, pv: 1,
    createTime: 1566864000000,
  }));
  for (const name of names) {
    writeAddon(path.join(folder, 'addons'), name, tocLines(name, '2.0'),
      { files: { 'Core.lua': '-- core\n', 'media.bin': crypto.randomBytes(kArchiveBytes) } });
  }
});
const catalogue = await startCatalogue({ data });

// A fresh game with version 1 of every add-on (never stamped, so each has an update), the
// program logged in and showing the 30 marks.
async function startMarked(label) {
  const gameRoot = path.join(root, label);
  fs.mkdirSync(gameRoot);
  const exe = makeGame(gameRoot, { sample: false });
  for (const name of names) writeAddon(addonsDirOf(exe), name, tocLines(name, '1.0'), { files: { 'Core.lua': '-- old\n' } });
  const app = await startApp({
    root: gameRoot, serviceUrl: catalogue.url,
    config: { user_name: 'veltro', token: await loginToken(catalogue), local_exe_path: exe, server: '' },
  });
  await app.page.waitFor((n) => document.getElementById('canUpdateSize').textContent === String(n),
    { args: [kAddons], timeoutMs: 60000, message: `${kAddons} marked` });
  return app;
}

async function timeUpdateAll() {
  const app = await startMarked('all');
  try {
    const t0 = performance.now();
    await app.page.evaluate(() => { view.onClickUpdateAll(); });
    const summary = await app.page.waitFor(
      () => document.querySelector('.veltro-msgbox .veltro-msgbox-content')?.textContent,
      { timeoutMs: 600000, message: 'the summary' });
    const ms = performance.now() - t0;
    if (summary !== `已升级 ${kAddons} 个插件`) throw new Error(`unexpected summary: ${summary}`);
    return ms;
  } finally {
    await app.stop();
  }
}

async function timeSingles() {
  const app = await startMarked('single');
  try {
    const t0 = performance.now();
    for (let left = kAddons; left > 0; --left) {
      // Marked entries come first, so the first row is always one still to update.
      await app.page.evaluate(() => { view.onClickUpdate(0); });
      await app.page.waitFor((n) => document.getElementById('canUpdateSize').textContent === String(n),
        { args: [left - 1], timeoutMs: 600000, message: `${left - 1} left` });
    }
    return performance.now() - t0;
  } finally {
    await app.stop();
  }
}

try {
  await setFaults(catalogue, { files: { bytesPerSecond: rate } });
  const all = await timeUpdateAll();
  const singles = await timeSingles();
  console.log(`${kAddons} updates of 1 MB at ${(rate / 1048576).toFixed(1)} MB/s per download: ` +
    `update-all ${(all / 1000).toFixed(2)} s, one after another ${(singles / 1000).toFixed(2)} s, ` +
    `ratio ${(all / singles).toFixed(2)} (target <= 0.40)`);
} finally {
  await catalogue.stop();
}
