// A kill while an archive is being extracted into the AddOns folder, and the next start,
// which must find the add-ons as they were before the extraction began.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { catalogueRows, listedNames, waitForList } from '../lib/catalogue.js';
import { copyCatalogue, gameConfig, loginToken, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import { addonsDirOf, clickInItem, readList, waitForCount } from '../lib/installed.js';
import { writeZip } from '../lib/zip.js';

// Zeros deflate to almost nothing: a small download whose extraction writes for a while.
const zeros = Buffer.alloc(48 * 1024 * 1024);
const slowEntries = (top, toc) => [
  { name: `${top}/` },
  { name: `${top}/${top}.toc`, data: toc },
  ...Array.from({ length: 10 }, (_, i) => ({ name: `${top}/Data/Part${i}.bin`, data: zeros, deflate: true })),
  { name: `${top}_Extra/Extra.lua`, data: 'extra' },
];

const hiddenIn = (folder) => fs.readdirSync(folder).filter((n) => n.startsWith('.'));

// Polls the file system until the extraction is under way, then kills the program.
async function killDuringExtraction(app, started) {
  const deadline = Date.now() + 30000;
  while (!started()) {
    if (Date.now() > deadline) throw new Error(`the extraction did not start\n${app.child.output}`);
    await new Promise((r) => setTimeout(r, 2));
  }
  app.child.process.kill('SIGKILL');
  await app.child.exited;
}

describe('a kill during an extraction', () => {
  let root;
  let catalogue;
  let config;
  let addons;

  before(async () => {
    root = tempDir();
    const data = copyCatalogue(root);
    writeZip(path.join(data, 'addons', 'Questie.zip'), slowEntries('Questie', '## Title: Questie new\n'));
    writeZip(path.join(data, 'addons', 'Skada.zip'), slowEntries('Skada', '## Title: Skada\n'));
    catalogue = await startCatalogue({ data });
    config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    addons = addonsDirOf(config.local_exe_path);
  });
  after(async () => {
    await catalogue?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  // Each start gets its own home and temporary folder; the game folder stays.
  const start = (name) => startApp({ serviceUrl: catalogue.url, root: path.join(root, name), config });

  test('of an update brings the old version back at the next start', async () => {
    const questie = path.join(addons, 'Questie');
    const oldFiles = Object.fromEntries(fs.readdirSync(questie).map((n) => [n, fs.readFileSync(path.join(questie, n), 'utf8')]));

    fs.mkdirSync(path.join(root, 'first'));
    const first = await start('first');
    await waitForCount(first.page, 7);
    await clickInItem(first.page, 'Questie', '.can-up');
    await killDuringExtraction(first, () => fs.existsSync(path.join(questie, 'Data')));
    assert.notDeepEqual(fs.readdirSync(questie).sort(), Object.keys(oldFiles).sort(), 'killed mid-way');

    fs.mkdirSync(path.join(root, 'second'));
    const second = await start('second');
    try {
      await waitForCount(second.page, 7);
      assert.deepEqual(fs.readdirSync(questie).sort(), Object.keys(oldFiles).sort());
      for (const [n, content] of Object.entries(oldFiles)) {
        assert.equal(fs.readFileSync(path.join(questie, n), 'utf8'), content, n);
      }
      assert.equal(fs.existsSync(path.join(addons, 'Questie_Extra')), false);
      assert.deepEqual(hiddenIn(addons), []);
      assert.match(second.child.output, /\[info\] the old version was put back: .*\/AddOns\/Questie\n/);
      const item = (await readList(second.page)).items.find((i) => i.name === 'Questie');
      assert.equal(item?.update, true);
    } finally {
      await second.stop();
    }
  });

  test('of an install leaves nothing of it at the next start', async () => {
    fs.mkdirSync(path.join(root, 'third'));
    const third = await start('third');
    await waitForList(third.page, '推荐', await listedNames(catalogue, { module_id: '-1' }));
    await third.page.evaluate(() => view.onKeywordSearch('Skada'));
    await waitForList(third.page, 'Skada', await listedNames(catalogue, { keyword: 'Skada' }));
    const index = (await catalogueRows(third.page)).findIndex((r) => r.name === 'Skada');
    await third.page.evaluate((i) => view.onClickAdd(i), index);
    await killDuringExtraction(third, () => fs.existsSync(path.join(addons, 'Skada', 'Data')));

    fs.mkdirSync(path.join(root, 'fourth'));
    const fourth = await start('fourth');
    try {
      await waitForCount(fourth.page, 7);
      assert.equal(fs.existsSync(path.join(addons, 'Skada')), false);
      assert.equal(fs.existsSync(path.join(addons, 'Skada_Extra')), false);
      assert.deepEqual(hiddenIn(addons), []);
      assert.equal((await readList(fourth.page)).items.some((i) => i.name === 'Skada'), false);
    } finally {
      await fourth.stop();
    }
  });
});
