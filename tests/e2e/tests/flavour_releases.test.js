// Add-ons shaped like today's releases (the sample catalogue's Tricorne and Satchel): one
// .toc file per game flavour and none named after the folder, a main add-on that declares a
// dependency, a companion folder whose next release drops a file. Installed, updated with the
// window's update-all and with veltro-tool, and an update killed half way.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  domClick, listedNames, requestCount, showRow, waitForInstallButton, waitForList,
} from '../lib/catalogue.js';
import {
  binDir, copyCatalogue, loginToken, makeGame, startApp, startCatalogue, tempDir,
} from '../lib/harness.js';
import { addonsDirOf, readList, waitForCount, waitForCounters } from '../lib/installed.js';
import { runTool } from '../lib/tool.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';
import { writeZip } from '../lib/zip.js';

const BOM = '\ufeff';
const toc = (interface_, title, lines = [], bom = false) =>
  (bom ? BOM : '') + [`## Interface: ${interface_}`, `## Title: ${title}`, ...lines, '', 'Core.lua', ''].join('\n');

// A release of Tricorne: three flavour files, no Tricorne.toc.
const tricorne = (version) => [
  { name: 'Tricorne/' },
  { name: 'Tricorne/Tricorne_Mainline.toc', data: toc(110002, 'Tricorne: retail', [`## Version: ${version}`], true) },
  { name: 'Tricorne/Tricorne_TBC.toc', data: toc(20504, 'Tricorne: TBC', [`## Version: ${version}`], true) },
  { name: 'Tricorne/Tricorne_Vanilla.toc', data: toc(11507, '|cff33ccffTricorne|r: Quest Arrows', [`## Version: ${version}`], true) },
  { name: 'Tricorne/Core.lua', data: `-- ${version}\n` },
];
// A release of Satchel whose companion folder no longer has Legacy.lua; `slow` adds data
// that takes a while to write after the companion is in place.
const zeros = Buffer.alloc(48 * 1024 * 1024);
const satchel = (version, { slow = false } = {}) => [
  { name: 'Satchel_Config/' },
  { name: 'Satchel_Config/Satchel_Config.toc', data: toc(11507, 'Satchel: Options', ['## Dependencies: Satchel', '## LoadOnDemand: 1']) },
  { name: 'Satchel_Config/Options.lua', data: `-- options ${version}\n` },
  ...(slow ? [{ name: 'Satchel_Config/New.lua', data: 'new' }] : []),
  { name: 'Satchel/' },
  { name: 'Satchel/Satchel.toc', data: toc(11507, 'Satchel: Quest Items', ['## Dependencies: Tricorne', `## Version: ${version}`]) },
  { name: 'Satchel/Satchel_Mainline.toc', data: toc(110002, 'Satchel: retail', ['## Dependencies: Tricorne']) },
  { name: 'Satchel/Core.lua', data: `-- ${version}\n` },
  ...(slow ? Array.from({ length: 10 }, (_, i) => ({ name: `Satchel/Data/Part${i}.bin`, data: zeros, deflate: true })) : []),
];

// A copy of the sample catalogue with these catalogue versions and archives.
function nextCatalogue(folder, versions, archives) {
  const data = copyCatalogue(folder, ({ addons }) => {
    for (const record of addons) {
      if (record.name in versions) record.version = versions[record.name];
    }
  });
  for (const [name, entries] of Object.entries(archives)) writeZip(path.join(data, 'addons', `${name}.zip`), entries);
  return data;
}

const stamps = (file) => [...fs.readFileSync(file, 'utf8').matchAll(/^## Ferrule-Version: (\d+)$/gm)].map((m) => Number(m[1]));
// Every file below a folder with its content, to compare a folder before and after.
const contents = (folder) => Object.fromEntries(fs.readdirSync(folder, { recursive: true })
  .filter((n) => fs.statSync(path.join(folder, n)).isFile())
  .sort()
  .map((n) => [n, fs.readFileSync(path.join(folder, n), 'utf8')]));
const hiddenIn = (folder) => fs.readdirSync(folder).filter((n) => n.startsWith('.'));

describe('add-ons shaped like today\'s releases', () => {
  let root;
  let exe;
  let addons;

  before(() => {
    root = tempDir();
    exe = makeGame(root, { sample: false });
    addons = addonsDirOf(exe);
  });
  after(() => fs.rmSync(root, { recursive: true, force: true }));

  // Each start gets its own home and temporary folder; the game folder stays.
  const start = async (catalogue, name) => startApp({
    serviceUrl: catalogue.url,
    root: path.join(root, name),
    config: { user_name: 'veltro', token: await loginToken(catalogue), local_exe_path: exe, server: '' },
  });

  test('install: one row each, the chosen file stamped, no update mark', async () => {
    const catalogue = await startCatalogue();
    const app = await start(catalogue, 'install');
    try {
      await waitForList(app.page, '推荐', await listedNames(catalogue, { module_id: '-1' }));
      for (const [name, count] of [['Tricorne', 1], ['Satchel', 2]]) {
        const index = await showRow(app.page, catalogue, name);
        await domClick(app.page, '#categoryAddons > .ul-c-li .add', index);
        await waitForInstallButton(app.page, index, '安装成功');
        await waitForCount(app.page, count);
      }
      await waitForCounters(app.page, 2, 0);
      const list = await readList(app.page);
      assert.deepEqual(list.items.map((i) => [i.name, i.title, i.update]).sort(), [
        ['Satchel', 'satchel: quest items', false],
        ['Tricorne', '<span style="color:#33ccff;">tricorne</span>: quest arrows', false],
      ]);
      assert.deepEqual(stamps(path.join(addons, 'Tricorne', 'Tricorne_Vanilla.toc')), [3]);
      assert.deepEqual(stamps(path.join(addons, 'Tricorne', 'Tricorne_TBC.toc')), []);
      assert.deepEqual(stamps(path.join(addons, 'Tricorne', 'Tricorne_Mainline.toc')), []);
      assert.equal(fs.existsSync(path.join(addons, 'Tricorne', 'Tricorne.toc')), false);
      assert.deepEqual(stamps(path.join(addons, 'Satchel', 'Satchel.toc')), [5]);
      assert.deepEqual(stamps(path.join(addons, 'Satchel', 'Satchel_Mainline.toc')), []);
      assert.ok(fs.existsSync(path.join(addons, 'Satchel_Config', 'Legacy.lua')));
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });

  test('the window\'s update-all downloads each add-on once and drops what the release dropped', async () => {
    const data = nextCatalogue(path.join(root, 'next'), { Tricorne: 4, Satchel: 6 },
      { Tricorne: tricorne('0.4.0'), Satchel: satchel('1.6') });
    const catalogue = await startCatalogue({ data });
    const app = await start(catalogue, 'update-all');
    try {
      await waitForCounters(app.page, 2, 2);
      assert.deepEqual((await readList(app.page)).items.map((i) => [i.name, i.update, i.version]).sort(),
        [['Satchel', true, '6'], ['Tricorne', true, '4']]);
      await app.page.click('#updateAll');
      const box = await waitForMsgBox(app.page);
      assert.deepEqual([box.title, box.content], ['插件更新', '已升级 2 个插件']);
      await answerMsgBox(app.page, box.buttons[0]);
      await waitForCounters(app.page, 2, 0);

      assert.equal(requestCount(catalogue, 'GET', 'files/Tricorne.zip'), 1);
      assert.equal(requestCount(catalogue, 'GET', 'files/Satchel.zip'), 1);
      assert.deepEqual((await readList(app.page)).items.map((i) => [i.name, i.update]).sort(),
        [['Satchel', false], ['Tricorne', false]]);
      assert.deepEqual(stamps(path.join(addons, 'Tricorne', 'Tricorne_Vanilla.toc')), [4]);
      assert.deepEqual(stamps(path.join(addons, 'Satchel', 'Satchel.toc')), [6]);
      assert.deepEqual(fs.readdirSync(path.join(addons, 'Satchel_Config')).sort(),
        ['Options.lua', 'Satchel_Config.toc']);
      assert.deepEqual(hiddenIn(addons), []);
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });

  test('veltro-tool: a killed update brings every folder back, the next one replaces them', async () => {
    const data = nextCatalogue(path.join(root, 'slow'), { Tricorne: 4, Satchel: 7 },
      { Satchel: satchel('1.7', { slow: true }) });
    const catalogue = await startCatalogue({ data });
    const home = path.join(root, 'tool-home');
    fs.mkdirSync(path.join(root, 'tool-tmp'), { recursive: true });
    fs.mkdirSync(home, { recursive: true });
    fs.writeFileSync(path.join(home, 'ferrule_config'), JSON.stringify(
      { user_name: 'veltro', token: await loginToken(catalogue), local_exe_path: exe, server: '' }));
    const env = {
      HOME: home, XDG_DATA_HOME: path.join(home, 'share'), TMPDIR: path.join(root, 'tool-tmp'),
      VELTRO_SERVICE_URL: catalogue.url,
    };
    try {
      const before = { Satchel: contents(path.join(addons, 'Satchel')), Satchel_Config: contents(path.join(addons, 'Satchel_Config')) };

      // Killed once the companion is written and the add-on's own folder is being written.
      const child = spawn(path.join(binDir, 'veltro-tool'), ['update', '--all'],
        { env: { ...process.env, ...env }, stdio: 'ignore' });
      const exited = new Promise((resolve) => child.on('exit', resolve));
      const deadline = Date.now() + 30000;
      while (!fs.existsSync(path.join(addons, 'Satchel', 'Data'))) {
        if (Date.now() > deadline) throw new Error('the extraction did not start');
        await new Promise((r) => setTimeout(r, 2));
      }
      child.kill('SIGKILL');
      await exited;
      assert.ok(fs.existsSync(path.join(addons, 'Satchel_Config', 'New.lua')), 'killed after the companion');

      const listed = await runTool(['addons', '--json'], { env });
      assert.equal(listed.code, 0, listed.stderr);
      assert.deepEqual(JSON.parse(listed.stdout).addons.map((a) => [a.name, a.stamp, a.update]).sort(),
        [['Satchel', 6, true], ['Tricorne', 4, false]]);
      assert.deepEqual({ Satchel: contents(path.join(addons, 'Satchel')), Satchel_Config: contents(path.join(addons, 'Satchel_Config')) }, before);
      assert.deepEqual(hiddenIn(addons), []);

      const updated = await runTool(['update', '--all'], { env });
      assert.equal(updated.code, 0, updated.stderr);
      assert.match(updated.stdout, /^updated 1 of 1 add-ons\n$/m);
      assert.equal(requestCount(catalogue, 'GET', 'files/Satchel.zip'), 2);
      assert.equal(requestCount(catalogue, 'GET', 'files/Tricorne.zip'), 0);
      assert.deepEqual(fs.readdirSync(path.join(addons, 'Satchel_Config')).sort(),
        ['New.lua', 'Options.lua', 'Satchel_Config.toc']);
      assert.deepEqual(stamps(path.join(addons, 'Satchel', 'Satchel.toc')), [7]);
      assert.deepEqual(hiddenIn(addons), []);
    } finally {
      await catalogue.stop();
    }
  });
});
