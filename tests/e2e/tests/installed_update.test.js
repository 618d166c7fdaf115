// Updating an installed add-on from the catalogue.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { requestCount } from '../lib/catalogue.js';
import {
  copyCatalogue, gameConfig, loginToken, makeGame, setFaults, startApp, startCatalogue, tempDir,
} from '../lib/harness.js';
import {
  addonsDirOf, clickInItem, readList, waitForCount, waitForCounters,
} from '../lib/installed.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';
import { writeZip } from '../lib/zip.js';

const item = (list, name) => list.items.find((i) => i.name === name);
const progressShown = (page, name) => page.evaluate((n) => {
  const li = [...document.querySelectorAll('#addon_list > li')].find((l) => l.dataset.name === n);
  return li.querySelector('.list-li-progress').style.visibility;
}, name);

describe('updating while logged out', () => {
  test('warns and leaves the progress bar hidden', async () => {
    const catalogue = await startCatalogue();
    const root = tempDir();
    const exe = makeGame(root);
    const app = await startApp({
      serviceUrl: catalogue.url, root,
      config: { user_name: '', token: '', local_exe_path: exe, server: '' },
    });
    try {
      await waitForCount(app.page, 7);
      await clickInItem(app.page, 'Questie', '.can-up');
      assert.deepEqual(await waitForMsgBox(app.page), {
        type: 'warning', title: 'Veltro for 经典旧世', content: '未登陆或登陆已失效,请重新登陆!', buttons: ['确定'],
      });
      await answerMsgBox(app.page, '确定');
      assert.equal(await progressShown(app.page, 'Questie'), '');
      assert.equal(item(await readList(app.page), 'Questie').update, true);
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});

describe('updating while logged in', () => {
  let catalogue;
  let app;
  let addons;

  before(async () => {
    catalogue = await startCatalogue();
    const root = tempDir();
    const exe = makeGame(root);
    addons = addonsDirOf(exe);
    const token = await loginToken(catalogue);
    app = await startApp({
      serviceUrl: catalogue.url, root,
      config: { user_name: 'veltro', token, local_exe_path: exe, server: '' },
    });
    await waitForCount(app.page, 7);
    await waitForCounters(app.page, 7, 4);
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
  });

  test('a position that names no entry does nothing', async () => {
    const before = await readList(app.page);
    await app.page.evaluate(() => view.onClickUpdate(42));
    assert.match(app.child.output, /onClickUpdate: no entry at position 42/);
    assert.deepEqual(await readList(app.page), before);
  });

  test('a failing extraction puts the old add-on back', async () => {
    const tocPath = path.join(addons, 'Details', 'Details.toc');
    const oldToc = fs.readFileSync(tocPath, 'utf8');
    // The archive arrives as an HTML page: the download succeeds, the extraction fails.
    await setFaults(catalogue, { files: { nonJson: true } });
    try {
      await clickInItem(app.page, 'Details', '.can-up');
      assert.deepEqual(await waitForMsgBox(app.page), {
        type: 'warning', title: '插件更新', content: '解压失败,请联系网站管理人员', buttons: ['OK'],
      });
      // The box comes without buttons of the program's; the engine's own closes it.
      await answerMsgBox(app.page, 'OK');
    } finally {
      await setFaults(catalogue, {});
    }
    assert.equal(fs.readFileSync(tocPath, 'utf8'), oldToc);
    assert.deepEqual(fs.readdirSync(path.join(addons, 'Details')).sort(), ['Core.lua', 'Details.toc', 'Locales.lua']);
    assert.deepEqual(fs.readdirSync(addons).filter((n) => n.startsWith('.')), []);
    // The archive is read before the old folder is touched.
    assert.match(app.child.output, /Not a zip archive/);
    // The downloaded archive is removed after the extraction, failed or not.
    assert.deepEqual(fs.readdirSync(path.join(app.tmp, 'veltro-download')), []);
    const list = await readList(app.page);
    assert.equal(list.canUpdate, '4');
  });

  test('a broken transfer says the download failed', async () => {
    await setFaults(catalogue, { files: { cutShort: true } });
    try {
      await clickInItem(app.page, 'DBM-Core', '.can-up');
      const box = await waitForMsgBox(app.page);
      assert.equal(box.title, '下载失败');
      assert.equal(box.type, 'warning');
      await answerMsgBox(app.page, 'OK');
    } finally {
      await setFaults(catalogue, {});
    }
    assert.equal(await progressShown(app.page, 'DBM-Core'), 'visible');
    assert.ok(fs.existsSync(path.join(addons, 'DBM-Core', 'DBM-Core.toc')));
  });

  test('a successful update stamps the new version and drops the update button', async () => {
    const questie = path.join(addons, 'Questie');
    fs.writeFileSync(path.join(questie, 'OldOnly.lua'), 'gone after the update');
    const before = await readList(app.page);
    assert.equal(before.canUpdate, '4');
    await clickInItem(app.page, 'Questie', '.can-up');
    await app.page.waitFor(() => document.getElementById('canUpdateSize').textContent === '3',
      { message: 'one update fewer' });
    const list = await readList(app.page);
    assert.equal(list.addons, '7');
    assert.equal(item(list, 'Questie').update, false);
    // The updated item heads the group without updates until the next re-read.
    const firstPlain = list.items.findIndex((i) => !i.update);
    assert.equal(list.items[firstPlain].name, 'Questie');
    const toc = fs.readFileSync(path.join(questie, 'Questie.toc'), 'utf8');
    assert.ok(toc.endsWith('\n## Ferrule-Version: 21\n'), toc);
    assert.ok(!fs.existsSync(path.join(questie, 'OldOnly.lua')));
    assert.deepEqual(fs.readdirSync(addons).filter((n) => n.startsWith('.')), []);
    // Neither the broken transfer's partial archive nor this one stays.
    assert.deepEqual(fs.readdirSync(path.join(app.tmp, 'veltro-download')), []);
    assert.match(app.child.output, /\d+\/\d+, 100/);
  });
});

describe('an update whose archive has a bad checksum in a later entry', () => {
  test('puts the old version back and removes what the extraction wrote', async () => {
    const root = tempDir();
    const data = copyCatalogue(root, (files, folder) => {
      writeZip(path.join(folder, 'addons', 'Details.zip'), [
        { name: 'Details/Details.toc', data: '## Title: Details new\n' },
        { name: 'Details_Extra/Extra.lua', data: 'extra' },
        { name: 'Details/Core.lua', data: 'new core', deflate: true, crc: 0x12345678 },
      ]);
    });
    const catalogue = await startCatalogue({ data });
    const config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    const addons = addonsDirOf(config.local_exe_path);
    const details = path.join(addons, 'Details');
    const oldFiles = Object.fromEntries(fs.readdirSync(details).map((n) => [n, fs.readFileSync(path.join(details, n), 'utf8')]));
    const app = await startApp({ serviceUrl: catalogue.url, root, config });
    try {
      await waitForCount(app.page, 7);
      await clickInItem(app.page, 'Details', '.can-up');
      assert.deepEqual(await waitForMsgBox(app.page), {
        type: 'warning', title: '插件更新', content: '解压失败,请联系网站管理人员', buttons: ['OK'],
      });
      await answerMsgBox(app.page, 'OK');
      assert.deepEqual(fs.readdirSync(details).sort(), Object.keys(oldFiles).sort());
      for (const [n, content] of Object.entries(oldFiles)) {
        assert.equal(fs.readFileSync(path.join(details, n), 'utf8'), content, n);
      }
      assert.equal(fs.existsSync(path.join(addons, 'Details_Extra')), false);
      assert.deepEqual(fs.readdirSync(addons).filter((n) => n.startsWith('.')), []);
      assert.match(app.child.output, /the old version was put back: .*Details/);
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});

describe('an item whose add-on name is not one folder name', () => {
  test('is refused before anything is downloaded or stamped', async () => {
    const catalogue = await startCatalogue();
    const root = tempDir();
    const config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    const addons = addonsDirOf(config.local_exe_path);
    // The file that "../x" would lead to from the AddOns folder.
    const outside = path.join(addons, '..', 'x.toc');
    fs.writeFileSync(outside, '## Title: not an add-on\n');
    const app = await startApp({ serviceUrl: catalogue.url, root, config });
    try {
      await waitForCount(app.page, 7);
      await app.page.evaluate(() => {
        const li = [...document.querySelectorAll('#addon_list > li')].find((l) => l.dataset.name === 'Questie');
        li.dataset.name = '../x';
      });
      await clickInItem(app.page, '../x', '.can-up');
      assert.deepEqual(await waitForMsgBox(app.page), {
        type: 'warning', title: 'Veltro for 经典旧世', content: '资源异常\n无法识别的插件名称，请反馈网站工作人员', buttons: ['OK'],
      });
      await answerMsgBox(app.page, 'OK');
      assert.equal(fs.readFileSync(outside, 'utf8'), '## Title: not an add-on\n');
      assert.equal(requestCount(catalogue, 'POST', 'app/addons/get_signed_url'), 0);
      assert.ok(fs.existsSync(path.join(addons, 'Questie', 'Questie.toc')));
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});
