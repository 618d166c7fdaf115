// The two bulk deletions of the status-bar menu, chosen over D-Bus as a panel would.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { makeGame, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import {
  addonsDirOf, gameFolderOf, readList, waitForCount, waitForCounters, writeSetting,
} from '../lib/installed.js';
import { startStatusArea } from '../lib/status_area.js';
import { answerMsgBox } from '../lib/view.js';

// Waits for the box with this title and text and presses the button.
async function expectBox(page, title, content, answer = '确定') {
  const box = await page.waitFor((t, c) => {
    const b = document.querySelector('.veltro-msgbox');
    if (!b || b.querySelector('.veltro-msgbox-title')?.textContent !== t
      || b.querySelector('.veltro-msgbox-content')?.textContent !== c) return null;
    return { type: b.dataset.type };
  }, { args: [title, content], message: `the box ${title}: ${content}` });
  await answerMsgBox(page, answer);
  return box;
}

describe('the bulk deletions', () => {
  let area;
  let catalogue;
  let started = 0;
  const apps = [];

  async function launch(exe) {
    const root = tempDir();
    const config = { user_name: '', token: '', local_exe_path: exe ? exe(root) : '', server: '' };
    const app = await startApp({ serviceUrl: catalogue.url, root, config, env: area.env });
    apps.push(app);
    await area.waitForItem(++started);
    // Without a stored location the start-up check asks for one: the player cancels.
    if (!exe) await area.pressKeyIn('^选择wow', 'Escape');
    await app.child.waitForOutput('加载本地插件....');
    return { app, exe: config.local_exe_path };
  }

  before(async () => {
    area = await startStatusArea();
    catalogue = await startCatalogue();
  });
  after(async () => {
    for (const app of apps) await app.stop();
    await catalogue?.stop();
    await area?.stop();
  });

  test('without a game location both remove nothing and say so', async () => {
    const { app } = await launch(null);
    const local = path.join(app.root, 'Interface', 'AddOns', 'Local');
    fs.mkdirSync(local, { recursive: true });
    await area.choose('删除所有插件和插件配置');
    await expectBox(app.page, '插件和插件配置', '尚未指定wow.exe路径，无法删除插件和插件配置');
    await area.choose('删除所有插件配置');
    await expectBox(app.page, '插件配置', '尚未指定wow.exe路径，无法删除插件配置');
    assert.ok(fs.existsSync(local));
    await app.stop();
    apps.pop();
  });

  test('delete-all: Cancel keeps everything; yes removes add-ons and settings', async () => {
    const { app, exe } = await launch((root) => makeGame(root));
    const game = gameFolderOf(exe);
    const second = writeSetting(game, 'SECOND', 'Questie.lua');
    await waitForCount(app.page, 7);

    await area.choose('删除所有插件和插件配置');
    const box = await expectBox(app.page, '插件和插件配置', '确认删除所有插件和插件配置吗?', '取消');
    assert.equal(box.type, 'warning');
    assert.ok(fs.existsSync(addonsDirOf(exe)));
    assert.ok(fs.existsSync(second));

    await area.choose('删除所有插件和插件配置');
    await expectBox(app.page, '插件和插件配置', '确认删除所有插件和插件配置吗?');
    const done = await expectBox(app.page, '插件和插件配置', '删除成功');
    assert.equal(done.type, 'information');
    assert.ok(!fs.existsSync(addonsDirOf(exe)));
    assert.deepEqual(fs.readdirSync(path.join(game, 'WTF/Account/ACCOUNT/SavedVariables')), []);
    assert.deepEqual(fs.readdirSync(path.join(game, 'WTF/Account/SECOND/SavedVariables')), []);
    assert.ok(fs.existsSync(path.join(game, 'WTF', 'Config.wtf')));
    // The re-read after it finds nothing.
    await waitForCount(app.page, 0);
    assert.equal((await readList(app.page)).canUpdate, '0');

    // Once more with no AddOns folder on disk: the settings still go, and it succeeds.
    writeSetting(game, 'ACCOUNT', 'Atlas.lua');
    await area.choose('删除所有插件和插件配置');
    await expectBox(app.page, '插件和插件配置', '确认删除所有插件和插件配置吗?');
    await expectBox(app.page, '插件和插件配置', '删除成功');
    assert.deepEqual(fs.readdirSync(path.join(game, 'WTF/Account/ACCOUNT/SavedVariables')), []);
  });

  test('delete-settings leaves the installed list and its counters as they are', async () => {
    const { app, exe } = await launch((root) => makeGame(root));
    // The first check's marks included: the update counter follows the list.
    await waitForCounters(app.page, 7, 4);
    const before = await readList(app.page);
    await area.choose('删除所有插件配置');
    await expectBox(app.page, '插件配置', '确认删除所有插件配置吗?');
    await expectBox(app.page, '插件配置', '删除成功');
    assert.deepEqual(fs.readdirSync(path.join(gameFolderOf(exe), 'WTF/Account/ACCOUNT/SavedVariables')), []);
    assert.deepEqual(await readList(app.page), before);
    assert.equal(fs.readdirSync(addonsDirOf(exe)).length, 8);
  });
});
