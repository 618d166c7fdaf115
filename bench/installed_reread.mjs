// Times a re-read of 500 installed add-ons in the real program: the refresh button's
// operation scans the AddOns folder, asks the local catalogue service for updates and
// renders the list into the view. The figure is the page's round trip of that operation.
// usage: node bench/installed_reread.mjs [BIN_DIR] [RUNS]
import fs from 'node:fs';
import path from 'node:path';

import { addonsDirOf, writeAddon } from '../tests/e2e/lib/installed.js';

if (process.argv[2]) process.env.VELTRO_BIN_DIR = path.resolve(process.argv[2]);
const runs = Number(process.argv[3] ?? 20);
const { makeGame, samplesDir, startApp, startCatalogue, tempDir } = await import('../tests/e2e/lib/harness.js');

const kAddons = 500;
const catalogueNames = JSON.parse(fs.readFileSync(path.join(samplesDir, 'catalogue', 'addons.json'), 'utf8'))
  .map((a) => a.name);

const root = tempDir();
const exe = makeGame(root, { sample: false });
const addons = addonsDirOf(exe);
for (let i = 0; i < kAddons; ++i) {
  // Every catalogue add-on is installed (never stamped, so each has an update); the rest
  // are local add-ons with coloured titles, notes and a few files, like a real folder.
  const name = i < catalogueNames.length ? catalogueNames[i] : `Local${String(i).padStart(3, '0')}`;
  writeAddon(addons, name, [
    '## Interface: 11302',
    `## Title: |cff00ff00${name}|r Addon`,
    `## Title-zhCN: |cffffd100插件${i}|r ${name}`,
    `## Notes: Notes for ${name}`,
    '## Author: bench',
    '## Version: 1.0.0',
    `## SavedVariables: ${name}DB`,
    'Core.lua',
    'Locales.lua',
  ], { files: { 'Core.lua': '-- core\n' } });
}

const catalogue = await startCatalogue();
const app = await startApp({
  root, serviceUrl: catalogue.url,
  config: { user_name: '', token: '', local_exe_path: exe, server: '' },
});
try {
  await app.page.waitFor((n) => document.querySelectorAll('#addon_list > li').length === n,
    { args: [kAddons], timeoutMs: 60000, message: `${kAddons} items` });
  const times = await app.page.evaluate(async (n) => {
    const out = [];
    for (let i = 0; i < n; ++i) {
      const t0 = performance.now();
      await view.onClickCheckUpdate();
      out.push(performance.now() - t0);
    }
    return out;
  }, runs);
  const shown = await app.page.evaluate(() => [
    document.getElementById('addonsSize').textContent,
    document.getElementById('canUpdateSize').textContent,
  ]);
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`re-read of ${shown[0]} add-ons (${shown[1]} with updates), ${runs} runs: ` +
    `median ${median.toFixed(1)} ms, min ${times[0].toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms ` +
    `(target < 300 ms)`);
} finally {
  await app.stop();
  await catalogue.stop();
}
