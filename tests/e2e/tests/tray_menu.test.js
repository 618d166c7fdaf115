// The status-bar menu in the real program: on a desktop with a status area (Xvfb, a D-Bus
// session bus and a StatusNotifierWatcher host) its entries are opened and chosen over
// D-Bus as a panel would; without one (offscreen) closing the window ends the program.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { catalogueRows, domClick, listedNames, requestCount, waitForList } from '../lib/catalogue.js';
import { gameConfig, loginToken, setFaults, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import { addonsDirOf, waitForCount, writeAddon } from '../lib/installed.js';
import { startStatusArea } from '../lib/status_area.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';

const windowState = (page) => page.evaluate(() => view.windowState);
const WINDOW_SHOWN = 1;
const settle = () => new Promise((r) => setTimeout(r, 1000));

// Ends within the time, or fails.
async function exitOf(app, timeoutMs = 10000) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`the program did not end\n${app.child.output}`)), timeoutMs);
  });
  try {
    return await Promise.race([app.child.exited, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

describe('the status-bar menu with a status area', () => {
  let area;
  let catalogue;
  let app;
  let config;
  let started = 0;

  async function launch(options = {}) {
    const root = tempDir();
    config = gameConfig(root, options);
    const program = await startApp({ serviceUrl: catalogue.url, root, config, env: area.env });
    await area.waitForItem(++started);
    return program;
  }

  before(async () => {
    area = await startStatusArea();
    catalogue = await startCatalogue();
    app = await launch();
    await app.child.waitForOutput('加载推荐列表....');
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
    await area?.stop();
  });

  test('shows the icon with its tooltip and the seven entries, all enabled', async () => {
    const item = await area.item();
    assert.equal(item.title, 'Veltro for 经典旧世');
    assert.ok(item.sizes.some(([w, h]) => w === 16 && h === 16), JSON.stringify(item.sizes));
    const entries = await area.openMenu();
    assert.deepEqual(entries.map((e) => [e.type, e.label, e.enabled]), [
      ['standard', '显示界面', true],
      ['standard', '设置游戏路径', true],
      ['separator', '', true],
      ['standard', '删除所有插件和插件配置', true],
      ['standard', '删除所有插件配置', true],
      ['separator', '', true],
      ['standard', '退出', true],
    ]);
    assert.ok(!app.child.output.includes('no status area'));
  });

  test('the close button hides the window; 显示界面 and a left click show it as it was', async () => {
    await app.page.evaluate(() => { document.body.dataset.kept = 'yes'; });
    await domClick(app.page, '#close');
    await app.page.waitFor(() => view.windowState === 4, { message: 'window hidden' });
    assert.equal(app.child.process.exitCode, null);

    await area.choose('显示界面');
    await app.page.waitFor(() => view.windowState === 1, { message: 'window shown' });
    assert.equal(await app.page.evaluate(() => document.body.dataset.kept), 'yes');

    await domClick(app.page, '#close');
    await app.page.waitFor(() => view.windowState === 4, { message: 'window hidden again' });
    await area.leftClick();
    await app.page.waitFor(() => view.windowState === 1, { message: 'window shown by a left click' });
    assert.equal(await windowState(app.page), WINDOW_SHOWN);
  });

  test('设置游戏路径 with the dialog cancelled keeps the location and refreshes the list once', async () => {
    const addons = addonsDirOf(config.local_exe_path);
    const before = await app.page.evaluate(() => Number(document.getElementById('addonsSize').textContent));
    writeAddon(addons, 'TrayProbe', ['## Title: TrayProbe', '## Version: 1']);
    const checks = requestCount(catalogue, 'POST', 'app/addons/get_list_by_names');
    const saved = fs.existsSync(app.configPath) ? fs.readFileSync(app.configPath, 'utf8') : null;

    await area.choose('设置游戏路径');
    await area.pressKeyIn('^选择wow', 'Escape');
    await waitForCount(app.page, before + 1);
    await settle();
    assert.equal(requestCount(catalogue, 'POST', 'app/addons/get_list_by_names'), checks + 1);
    assert.equal(fs.existsSync(app.configPath) ? fs.readFileSync(app.configPath, 'utf8') : null, saved);
  });

  test('删除所有插件配置 asks, removes the saved settings and reports it', async () => {
    const game = path.dirname(config.local_exe_path);
    const settings = path.join(game, 'WTF', 'Account', 'ONE', 'SavedVariables');
    fs.mkdirSync(settings, { recursive: true });
    fs.writeFileSync(path.join(settings, 'TrayProbe.lua'), 'x = 1\n');

    await area.choose('删除所有插件配置');
    const question = await waitForMsgBox(app.page);
    assert.deepEqual([question.title, question.content], ['插件配置', '确认删除所有插件配置吗?']);
    await answerMsgBox(app.page, '确定');
    const done = await waitForMsgBox(app.page);
    assert.deepEqual([done.title, done.content], ['插件配置', '删除成功']);
    await answerMsgBox(app.page, '确定');
    assert.deepEqual(fs.readdirSync(settings), []);
    assert.ok(fs.existsSync(path.join(addonsDirOf(config.local_exe_path), 'TrayProbe')));
  });

  // Hides the window with its close button and waits until it is hidden.
  async function hideWindow(message) {
    await domClick(app.page, '#close');
    await app.page.waitFor(() => view.windowState === 4, { message });
  }

  test('显示界面 and a left click bring the window back while a question waits for the player', async () => {
    const addons = addonsDirOf(config.local_exe_path);
    const installed = fs.readdirSync(addons).sort();
    await area.choose('删除所有插件和插件配置');
    const question = await waitForMsgBox(app.page);
    assert.deepEqual([question.title, question.content], ['插件和插件配置', '确认删除所有插件和插件配置吗?']);

    // The program's handler is still waiting for the answer while the window is hidden.
    await hideWindow('window hidden under the question');
    await area.choose('显示界面');
    await app.page.waitFor(() => view.windowState === 1, { message: 'window shown by 显示界面' });
    assert.deepEqual(await waitForMsgBox(app.page), question);

    await hideWindow('window hidden again under the question');
    await area.leftClick();
    await app.page.waitFor(() => view.windowState === 1, { message: 'window shown by a left click' });
    assert.deepEqual(await waitForMsgBox(app.page), question);

    await answerMsgBox(app.page, '取消');
    assert.deepEqual(fs.readdirSync(addons).sort(), installed);
  });

  test('a question asked while the window is hidden shows the window with it; answering it works', async () => {
    const game = path.dirname(config.local_exe_path);
    const settings = path.join(game, 'WTF', 'Account', 'ONE', 'SavedVariables');
    fs.mkdirSync(settings, { recursive: true });
    fs.writeFileSync(path.join(settings, 'HiddenProbe.lua'), 'x = 1\n');

    await hideWindow('window hidden');
    await area.choose('删除所有插件配置');
    await app.page.waitFor(() => view.windowState === 1, { message: 'window shown by the question' });
    const question = await waitForMsgBox(app.page);
    assert.deepEqual([question.title, question.content], ['插件配置', '确认删除所有插件配置吗?']);
    // 显示界面 on a shown window keeps the question as it was.
    await area.choose('显示界面');
    assert.deepEqual(await waitForMsgBox(app.page), question);

    await answerMsgBox(app.page, '确定');
    const done = await waitForMsgBox(app.page);
    assert.deepEqual([done.title, done.content], ['插件配置', '删除成功']);
    await answerMsgBox(app.page, '确定');
    assert.deepEqual(fs.readdirSync(settings), []);
  });

  test('退出 ends the program at once with exit status 0, even while a message box waits', async () => {
    await area.choose('删除所有插件配置');
    await waitForMsgBox(app.page);
    assert.deepEqual(await exitOf(await chooseQuit(app)), { code: 0, signal: null });
  });

  test('退出 during a download ends the program with exit status 0', async () => {
    const root = tempDir();
    const token = await loginToken(catalogue);
    const program = await startApp({
      serviceUrl: catalogue.url, root, config: gameConfig(root, { token, userName: 'veltro' }), env: area.env,
    });
    await area.waitForItem(++started);
    try {
      await waitForList(program.page, '推荐', await listedNames(catalogue, { module_id: '-1' }));
      const rows = await catalogueRows(program.page);
      const index = rows.findIndex((r) => r.button === '下载');
      assert.ok(index >= 0, JSON.stringify(rows));
      await setFaults(catalogue, { files: { delayMs: 30000 } });
      await domClick(program.page, '#categoryAddons > .ul-c-li .add', index);
      // A second click finds the first download still running.
      await domClick(program.page, '#categoryAddons > .ul-c-li .add', index);
      await program.child.waitForOutput('already downloading');
      const beforeQuit = Date.now();
      assert.deepEqual(await exitOf(await chooseQuit(program)), { code: 0, signal: null });
      assert.ok(Date.now() - beforeQuit < 10000);
      assert.ok(!fs.existsSync(path.join(addonsDirOf(path.join(root, 'game', '_classic_', 'wow.app')), rows[index].name)));
    } finally {
      await setFaults(catalogue, {});
      await program.stop();
    }
  });

  async function chooseQuit(program) {
    // The program may end before the host's call returns.
    await area.choose('退出').catch(() => {});
    return program;
  }
});

describe('the status-bar menu without a status area', () => {
  test('logs it once, and closing the window ends the program with exit status 0', async () => {
    const catalogue = await startCatalogue();
    const root = tempDir();
    const app = await startApp({
      serviceUrl: catalogue.url, root, config: gameConfig(root), env: { QT_QPA_PLATFORM: 'offscreen' },
    });
    try {
      await app.child.waitForOutput('no status area');
      assert.equal(app.child.output.split('\n').filter((l) => l.includes('no status area')).length, 1);
      // The page may go with the program before the click's answer arrives.
      await domClick(app.page, '#close').catch(() => {});
      assert.deepEqual(await exitOf(app), { code: 0, signal: null });
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});
