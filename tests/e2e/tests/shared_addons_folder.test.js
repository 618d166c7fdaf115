// Two programs of ours on one game folder: an update in one veltro-tool while another
// veltro-tool lists the add-ons again and again (each listing first repairs what a kill
// cut short). The listing must never take the live update for an interrupted one.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  binDir, copyCatalogue, gameConfig, loginToken, startApp, startCatalogue, tempDir,
} from '../lib/harness.js';
import { waitForCount } from '../lib/installed.js';
import { runTool } from '../lib/tool.js';
import { writeZip } from '../lib/zip.js';

const ROUNDS = 5;
// Many small files: an extraction that takes a while, every file of which must be there.
const FILES = 3000;
const newFiles = Array.from({ length: FILES }, (_, i) => `Data/File${String(i).padStart(4, '0')}.lua`);

function toolEnv(root, catalogue, config) {
  const home = path.join(root, 'home');
  const tmp = path.join(root, 'tmp');
  fs.mkdirSync(home, { recursive: true });
  fs.mkdirSync(tmp, { recursive: true });
  fs.writeFileSync(path.join(home, 'ferrule_config'), JSON.stringify(config));
  return { HOME: home, TMPDIR: tmp, XDG_DATA_HOME: path.join(home, 'data'), VELTRO_SERVICE_URL: catalogue.url };
}

// Every file below the folder, as paths relative to it.
function filesBelow(folder, prefix = '') {
  const out = [];
  for (const e of fs.readdirSync(path.join(folder, prefix), { withFileTypes: true })) {
    const rel = prefix ? `${prefix}/${e.name}` : e.name;
    if (e.isDirectory()) out.push(...filesBelow(folder, rel));
    else out.push(rel);
  }
  return out.sort();
}

describe('two programs of ours on one AddOns folder', () => {
  let root;
  let catalogue;
  before(async () => {
    root = tempDir();
    const data = copyCatalogue(root);
    writeZip(path.join(data, 'addons', 'Questie.zip'), [
      { name: 'Questie/' },
      { name: 'Questie/Questie.toc', data: '## Title: Questie new\n## Version: 9.9\n' },
      ...newFiles.map((f) => ({ name: `Questie/${f}`, data: `-- ${f}\n` })),
    ]);
    catalogue = await startCatalogue({ data });
  });
  after(async () => {
    await catalogue?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  // Updates Questie with veltro-tool ROUNDS times, each from the old version, while
  // `listAgain` repairs and lists again and again; answers the broken rounds and the
  // number of listings.
  async function updateBeside(env, addons, listAgain) {
    const questie = path.join(addons, 'Questie');
    const old = path.join(path.dirname(addons), 'old-questie');
    if (!fs.existsSync(old)) fs.cpSync(questie, old, { recursive: true });
    const broken = [];
    let listings = 0;
    for (let round = 0; round < ROUNDS; ++round) {
      fs.rmSync(questie, { recursive: true, force: true });
      fs.cpSync(old, questie, { recursive: true });

      const update = spawn(path.join(binDir, 'veltro-tool'), ['update', 'Questie', '--verbose'],
        { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
      let output = '';
      update.stdout.on('data', (c) => { output += c; });
      update.stderr.on('data', (c) => { output += c; });
      const status = new Promise((resolve) => update.on('close', resolve));
      let running = true;
      status.then(() => { running = false; });
      while (running) {
        await listAgain();
        ++listings;
      }
      const code = await status;

      const files = filesBelow(questie);
      const toc = fs.readFileSync(path.join(questie, 'Questie.toc'), 'utf8');
      const whole = code === 0 && /^updated 1 of 1 add-ons$/m.test(output) &&
        JSON.stringify(files) === JSON.stringify([...newFiles, 'Questie.toc'].sort()) &&
        /^## Title: Questie new\n## Version: 9\.9\n\n?## Ferrule-Version: 21\n$/.test(toc) &&
        fs.readdirSync(addons).filter((n) => n.startsWith('.')).length === 0;
      if (!whole) broken.push({ round, code, files: files.length, toc });
    }
    return { broken, listings };
  }

  test(`an update stays whole while another tool lists and repairs (${ROUNDS} rounds)`, async () => {
    const game = path.join(root, 'tool');
    fs.mkdirSync(game);
    const config = gameConfig(game, { token: await loginToken(catalogue), userName: 'veltro' });
    const env = toolEnv(game, catalogue, config);
    const addons = path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');
    const { broken, listings } = await updateBeside(env, addons, async () => {
      const listed = await runTool(['addons', '--json'], { env });
      assert.equal(listed.code, 0, listed.stderr);
    });
    assert.ok(listings > ROUNDS, `the listings ran beside the updates (${listings})`);
    assert.deepEqual(broken, [], `${broken.length} of ${ROUNDS} rounds left a broken add-on`);
  });

  test(`an update stays whole while the window re-reads the list (${ROUNDS} rounds)`, async () => {
    const game = path.join(root, 'window');
    fs.mkdirSync(game);
    const config = gameConfig(game, { token: await loginToken(catalogue), userName: 'veltro' });
    const env = toolEnv(game, catalogue, config);
    const addons = path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');
    const app = await startApp({ serviceUrl: catalogue.url, root: path.join(game, 'run'), config });
    try {
      await waitForCount(app.page, 7);
      const { broken, listings } = await updateBeside(env, addons,
        () => app.page.evaluate(() => view.onClickCheckUpdate()));
      assert.ok(listings > ROUNDS, `the re-reads ran beside the updates (${listings})`);
      assert.deepEqual(broken, [], `${broken.length} of ${ROUNDS} rounds left a broken add-on`);
    } finally {
      await app.stop();
    }
  });
});
