// The game location's operations: starting the game, the add-ons folder and the links.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { makeGame, startApp, startCatalogue, tempDir, waitForOpened } from '../lib/harness.js';
import { addonsDirOf, gameFolderOf } from '../lib/installed.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';

const groupUrl = 'https://group.example.test/join?id=1';

// Offers one realm server in the view's select and chooses it, as the player would.
const chooseServer = (page, value, realmlist) => page.evaluate((v, r) => {
  const select = document.querySelector('.server_list');
  const option = document.createElement('option');
  option.value = v;
  option.textContent = v;
  option.setAttribute('realmlist', r);
  option.setAttribute('website', 'https://realm.example.test/');
  option.setAttribute('register', 'file:///etc/passwd');
  select.replaceChildren(option);
  select.selectedIndex = 0;
  select.dispatchEvent(new Event('change'));
}, value, realmlist);

async function expectNotice(page, content) {
  assert.deepEqual(await waitForMsgBox(page), {
    type: 'information', title: 'Veltro for 经典旧世', content, buttons: ['确定'],
  });
  await answerMsgBox(page, '确定');
}

describe('without a game location', () => {
  let catalogue;
  let app;
  before(async () => {
    catalogue = await startCatalogue();
    app = await startApp({ serviceUrl: catalogue.url });
    await app.child.waitForOutput(/检查更新中|加载用户中/);
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
  });

  test('the start and add-ons folder buttons say that no location is chosen', async () => {
    await app.page.click('#startGame');
    await expectNotice(app.page, '尚未指定wow.exe路径，无法启动');
    await app.page.click('.nav-bt-1');
    await expectNotice(app.page, '尚未指定wow.exe路径，无法打开插件目录');
    assert.deepEqual(app.opened(), []);
  });

  test('roaming is still being built', async () => {
    await app.page.click('.nav-bt-3');
    await expectNotice(app.page, '正在开发中,敬请期待...');
  });
});

describe('with a game location', () => {
  let catalogue;
  let app;
  let exe;
  let game;

  before(async () => {
    catalogue = await startCatalogue();
    const root = tempDir();
    exe = makeGame(root);
    game = gameFolderOf(exe);
    app = await startApp({
      serviceUrl: catalogue.url, root, env: { VELTRO_GROUP_URL: groupUrl },
      config: { user_name: '', token: '', local_exe_path: exe, server: '' },
    });
    await app.child.waitForOutput('加载本地插件....');
    // The advertisements fill the server select last; the tests choose their own server after.
    await catalogue.child.waitForOutput(/(POST \/adv\/get_by_name[^]*){3}/, 8000).catch(() => {});
    await app.page.waitFor(() => document.querySelector('.server_list').options.length > 0,
      { timeoutMs: 3000 }).catch(() => {});
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
  });

  test('starting before any server is chosen writes nothing and opens the game', async () => {
    const realmlist = fs.readFileSync(path.join(game, 'realmlist.wtf'), 'utf8');
    const config = fs.readFileSync(path.join(game, 'WTF', 'Config.wtf'), 'utf8');
    await app.page.evaluate(() => document.querySelector('.server_list').replaceChildren());
    await app.page.click('#startGame');
    assert.deepEqual(await waitForOpened(app, 1), [exe]);
    assert.equal(fs.readFileSync(path.join(game, 'realmlist.wtf'), 'utf8'), realmlist);
    assert.equal(fs.readFileSync(path.join(game, 'WTF', 'Config.wtf'), 'utf8'), config);
    assert.equal(JSON.parse(fs.readFileSync(app.configPath, 'utf8')).server, '');
  });

  test('starting twice writes both realm list files and remembers the server', async () => {
    const line = '\r\nSET realmlist logon.example.test';
    const config = fs.readFileSync(path.join(game, 'WTF', 'Config.wtf'), 'utf8');
    await chooseServer(app.page, '艾隆纳亚', 'logon.example.test');
    await app.page.click('#startGame');
    await waitForOpened(app, 2);
    await app.page.click('#startGame');
    assert.deepEqual(await waitForOpened(app, 3), [exe, exe, exe]);
    assert.equal(fs.readFileSync(path.join(game, 'realmlist.wtf'), 'utf8'), line);
    assert.equal(fs.readFileSync(path.join(game, 'WTF', 'Config.wtf'), 'utf8'), config + line + line);
    assert.equal(JSON.parse(fs.readFileSync(app.configPath, 'utf8')).server, '艾隆纳亚');
  });

  test('without a WTF folder the error is shown and the game is not started', async () => {
    fs.rmSync(path.join(game, 'WTF'), { recursive: true });
    await app.page.click('#startGame');
    await expectNotice(app.page,
      `open ${path.join(game, 'WTF', 'Config.wtf')}: No such file or directory`);
    assert.equal(app.opened().length, 3);
    assert.equal(fs.readFileSync(path.join(game, 'realmlist.wtf'), 'utf8'), '\r\nSET realmlist logon.example.test');
    assert.ok(!fs.existsSync(path.join(game, 'WTF')));
  });

  test('the links open their addresses; addresses from the page only when web addresses', async () => {
    await app.page.click('.nav-bt-1');
    await waitForOpened(app, 4);
    await app.page.click('.nav-1');
    await waitForOpened(app, 5);
    await app.page.click('.nav-3');
    await waitForOpened(app, 6);
    await app.page.click('.nav-bt-2');
    await waitForOpened(app, 7);
    // The server's register attribute is a file address: not opened. Its website is.
    // The two links have no size of their own until the footer's style gives them one.
    await app.page.evaluate(() => document.querySelector('.server_register').click());
    await app.page.evaluate(() => document.querySelector('.server_website').click());
    await waitForOpened(app, 8);
    await app.page.evaluate(() => view.openURI('/bin/sh'));
    await app.page.evaluate(() => view.openURI('HTTPS://Example.test/a b'));
    await waitForOpened(app, 9);
    assert.deepEqual(app.opened().slice(3), [
      addonsDirOf(exe),
      catalogue.url,
      catalogue.url,
      groupUrl,
      'https://realm.example.test/',
      'HTTPS://Example.test/a b',
    ]);
    assert.match(app.child.output, /not an http or https address, not opened: file:\/\/\/etc\/passwd/);
  });
});
