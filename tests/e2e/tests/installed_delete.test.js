// Deleting one installed add-on, with or without its saved settings.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { makeGame, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import {
  addonsDirOf, clickInItem, clickInItemAt, gameFolderOf, positionOfTitle, readList, waitForCount, waitForCounters,
  writeAddon, writeSetting,
} from '../lib/installed.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';

const names = (list) => list.items.map((i) => i.name);

describe('deleting an add-on', () => {
  let catalogue;
  let app;
  let addons;
  let game;

  before(async () => {
    catalogue = await startCatalogue();
    const root = tempDir();
    const exe = makeGame(root);
    addons = addonsDirOf(exe);
    game = gameFolderOf(exe);
    writeAddon(addons, 'Plain', ['## Title: plain']);
    // Its Name line differs from its folder, which names its settings.
    writeAddon(addons, 'Foldered', ['## Title: foldered', '## Name: Renamed']);
    writeSetting(game, 'ACCOUNT', 'Foldered.lua');
    writeSetting(game, 'SECOND', 'WeakAuras.lua');
    writeSetting(game, 'SECOND', 'WeakAuras.lua.bak');
    writeSetting(game, 'SECOND', 'WeakAurasOptions.lua');
    app = await startApp({
      serviceUrl: catalogue.url, root,
      config: { user_name: '', token: '', local_exe_path: exe, server: '' },
    });
    await waitForCount(app.page, 9);
    await waitForCounters(app.page, 9, 4);
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
  });

  test('without saved settings it asks nothing and re-renders without the add-on', async () => {
    await clickInItem(app.page, 'Plain', '.list-icon-delete');
    await waitForCount(app.page, 8);
    assert.ok(!names(await readList(app.page)).includes('Plain'));
    assert.ok(!fs.existsSync(path.join(addons, 'Plain')));
    assert.equal(await app.page.evaluate(() => !!document.querySelector('.veltro-msgbox')), false);
  });

  test('with settings in two accounts it asks once and removes both on yes', async () => {
    const before = await readList(app.page);
    assert.equal(before.canUpdate, '4');
    fs.copyFileSync(path.join(game, 'WTF/Account/ACCOUNT/SavedVariables/WeakAuras.lua'),
      path.join(game, 'WTF/Account/ACCOUNT/SavedVariables/WeakAuras.lua.old'));
    await clickInItem(app.page, 'WeakAuras', '.list-icon-delete');
    assert.deepEqual(await waitForMsgBox(app.page), {
      type: 'question', title: 'Veltro for 经典旧世', content: '是否同时删除插件配置?', buttons: ['确定', '取消'],
    });
    // The folder is gone before the answer.
    assert.ok(!fs.existsSync(path.join(addons, 'WeakAuras')));
    await answerMsgBox(app.page, '确定');
    await waitForCount(app.page, 7);
    const sv = (account) => fs.readdirSync(path.join(game, 'WTF/Account', account, 'SavedVariables'));
    assert.ok(!sv('ACCOUNT').some((f) => f.startsWith('WeakAuras.')));
    assert.deepEqual(sv('SECOND'), ['WeakAurasOptions.lua']);
    const list = await readList(app.page);
    assert.equal(list.canUpdate, '3');
    assert.ok(!names(list).includes('WeakAuras'));
  });

  test('answered with Cancel the settings stay, the folder goes all the same', async () => {
    await clickInItem(app.page, 'Bagnon', '.list-icon-delete');
    await answerMsgBox(app.page, '取消');
    await waitForCount(app.page, 6);
    assert.ok(!fs.existsSync(path.join(addons, 'Bagnon')));
    assert.ok(fs.existsSync(path.join(game, 'WTF/Account/ACCOUNT/SavedVariables/Bagnon.lua')));
    assert.equal((await readList(app.page)).canUpdate, '3');
  });

  test('settings are found by the folder name, not the Name line', async () => {
    await clickInItem(app.page, 'Renamed', '.list-icon-delete');
    await answerMsgBox(app.page, '确定');
    await waitForCount(app.page, 5);
    assert.ok(!fs.existsSync(path.join(game, 'WTF/Account/ACCOUNT/SavedVariables/Foldered.lua')));
  });

  test('a position that names no entry does nothing', async () => {
    await app.page.evaluate(() => view.onClickDelete(99));
    await app.page.evaluate(() => view.onClickDelete('x'));
    assert.equal((await readList(app.page)).addons, '5');
    assert.match(app.child.output, /onClickDelete: 99 names no entry/);
  });
});

describe('deleting without a game location', () => {
  test('removes nothing and says so', async () => {
    const catalogue = await startCatalogue();
    const root = tempDir();
    // The working folder happens to hold an AddOns folder: the relative path finds it.
    const local = writeAddon(path.join(root, 'Interface', 'AddOns'), 'Local', ['## Title: local']);
    const app = await startApp({ serviceUrl: catalogue.url, root });
    try {
      // Start-up may be waiting on the game location chooser; the refresh button is not.
      await app.child.waitForOutput(/检查更新中|加载用户中/);
      await app.page.evaluate(() => view.onClickCheckUpdate());
      await waitForCount(app.page, 1);
      await clickInItem(app.page, 'Local', '.list-icon-delete');
      assert.deepEqual(await waitForMsgBox(app.page), {
        type: 'warning', title: 'Veltro for 经典旧世', content: '尚未指定wow.exe路径，无法删除插件', buttons: ['确定'],
      });
      await answerMsgBox(app.page, '确定');
      assert.ok(fs.existsSync(path.join(local, 'Local.toc')));
      assert.equal((await readList(app.page)).addons, '1');
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});

describe('deleting one of two add-ons in one folder', () => {
  test('takes the clicked entry out of the list, not its sibling', async () => {
    const catalogue = await startCatalogue();
    const root = tempDir();
    const exe = makeGame(root, { sample: false });
    const addons = addonsDirOf(exe);
    // Both entries carry the folder's name and the folder: only the .toc file tells them apart.
    writeAddon(addons, 'Twin', ['## Title: twin one']);
    writeAddon(addons, 'Twin', ['## Title: twin two'], { toc: 'TwinExtra.toc' });
    const app = await startApp({
      serviceUrl: catalogue.url, root,
      config: { user_name: '', token: '', local_exe_path: exe, server: '' },
    });
    try {
      await waitForCount(app.page, 2);
      const titles = async () => (await readList(app.page)).items.map((i) => i.title);
      assert.deepEqual(await titles(), ['twin one', 'twin two']);
      await clickInItemAt(app.page, await positionOfTitle(app.page, 'twin two'), '.list-icon-delete');
      await waitForCount(app.page, 1);
      assert.deepEqual(await titles(), ['twin one']);
      assert.ok(!fs.existsSync(path.join(addons, 'Twin')));
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});
