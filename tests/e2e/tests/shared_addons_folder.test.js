// Two programs of ours on one game folder: an update in one veltro-tool while another
// veltro-tool lists the add-ons again and again (each listing first repairs what a kill
// cut short). The listing must never take the live update for an interrupted one.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { binDir, copyCatalogue, gameConfig, loginToken, startCatalogue, tempDir } from '../lib/harness.js';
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

describe('two veltro-tools on one AddOns folder', () => {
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

  test(`an update stays whole while another tool lists and repairs (${ROUNDS} rounds)`, async () => {
    const config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    const env = toolEnv(root, catalogue, config);
    const addons = path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');
    const questie = path.join(addons, 'Questie');
    const old = path.join(root, 'old-questie');
    fs.cpSync(questie, old, { recursive: true });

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
        const listed = await runTool(['addons', '--json'], { env });
        assert.equal(listed.code, 0, listed.stderr);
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
    assert.ok(listings > ROUNDS, `the listings ran beside the updates (${listings})`);
    assert.deepEqual(broken, [], `${broken.length} of ${ROUNDS} rounds left a broken add-on`);
  });
});
