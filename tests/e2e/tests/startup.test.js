import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { freePort, gameConfig, makeGame, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import { answerMsgBox, text, waitForMsgBox } from '../lib/view.js';

describe('start-up and login', () => {
  let catalogue;
  let app;

  before(async () => {
    catalogue = await startCatalogue();
    // A stored game location: without one the start-up check asks for it first.
    const root = tempDir();
    // A game location is stored (else the start-up check asks for one), its AddOns folder empty.
    const exe = makeGame(root, { sample: false });
    app = await startApp({ serviceUrl: catalogue.url, root, config: { user_name: '', token: '', local_exe_path: exe, server: '' } });
    await app.child.waitForOutput('加载用户中....');
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
  });

  test('renders the view with its initial texts', async () => {
    const view = await app.page.evaluate(() => ({
      caption: document.querySelector('#toolbar .logo').innerHTML,
      addons: document.getElementById('addonsSize').textContent,
      canUpdate: document.getElementById('canUpdateSize').textContent,
      categories: [...document.querySelectorAll('#categoryList > .item > .title')].slice(0, 2).map((t) => [t.dataset.id, t.textContent]),
      current: document.getElementById('crtCat').textContent,
      user: document.getElementById('username').textContent,
    }));
    assert.deepEqual(view, {
      caption: 'Veltro for 经典旧世var Beta 0.14.3',
      addons: '0',
      canUpdate: '0',
      categories: [['-1', '推荐'], ['-2', '最新']],
      current: '推荐',
      user: '亲爱的玩家',
    });
    // loadUser has told the view that nobody is logged in.
    await app.page.waitFor(() => document.querySelector('.user-wrap .tip').textContent === '欢迎登陆');
    fs.writeFileSync(path.join(process.env.VELTRO_E2E_ARTIFACTS ?? app.root, '..', 'veltro-startup.png'),
      await app.page.screenshot());
  });

  test('a message box is answered by clicking its button', async () => {
    const answer = app.page.evaluate(() => Util.MsgBox('question', '标题', '第一行\n第二行',
      JSON.stringify([{ id: 'ok', text: '确定' }, { id: 'cancel', text: '取消' }])));
    const box = await waitForMsgBox(app.page);
    assert.deepEqual(box, { type: 'question', title: '标题', content: '第一行\n第二行', buttons: ['确定', '取消'] });
    await answerMsgBox(app.page, '取消');
    assert.equal(await answer, 'cancel');
  });

  test('a failed login keeps the dialog open and shows the error', async () => {
    await app.page.click('.user-wrap .tip');
    const frame = '.veltro-dialog iframe';
    await app.page.waitFor(() => document.querySelector('.veltro-dialog')?.textContent.includes('玩家登陆'));
    await app.page.click('#username', { frameSelector: frame });
    await app.page.type('veltro');
    await app.page.click('#password', { frameSelector: frame });
    await app.page.type('wrong');
    await app.page.click('#btnLogin', { frameSelector: frame });
    const box = await waitForMsgBox(app.page);
    assert.equal(box.title, '登陆错误');
    assert.ok(box.content.length > 0);
    await answerMsgBox(app.page, '确定');
    assert.ok(await app.page.evaluate(() => !!document.querySelector('.veltro-dialog')));
    assert.equal(await text(app.page, '#username'), '亲爱的玩家');
    assert.equal(JSON.parse(fs.readFileSync(app.configPath, 'utf8')).token, '');
  });

  test('a successful login closes the dialog, shows the name and saves the token', async () => {
    const frame = '.veltro-dialog iframe';
    await app.page.evaluate(() => {
      document.querySelector('.veltro-dialog iframe').contentDocument.getElementById('password').value = '';
    });
    await app.page.click('#password', { frameSelector: frame });
    await app.page.type('veltro');
    await app.page.click('#btnLogin', { frameSelector: frame });
    await app.page.waitFor(() => !document.querySelector('.veltro-dialog'), { message: 'dialog closed' });
    assert.equal(await text(app.page, '#username'), 'veltro');
    assert.equal(await text(app.page, '.user-wrap .tip'), '重新登陆');
    const saved = JSON.parse(fs.readFileSync(app.configPath, 'utf8'));
    assert.deepEqual(Object.keys(saved), ['user_name', 'token', 'local_exe_path', 'server']);
    assert.equal(saved.user_name, 'veltro');
    assert.match(saved.token, /^.{8,}$/);
    assert.equal(fs.statSync(app.configPath).mode & 0o777, 0o600);
    assert.doesNotMatch(app.child.output, new RegExp(saved.token));
  });
});

describe('start-up with a stored login', () => {
  test('shows the stored name', async () => {
    const catalogue = await startCatalogue();
    const root = tempDir();
    const app = await startApp({
      serviceUrl: catalogue.url,
      root,
      config: { ...gameConfig(root), user_name: '玩家<一号>', token: 't' },
    });
    try {
      await app.page.waitFor(() => document.getElementById('username').textContent === '玩家<一号>');
      assert.equal(await text(app.page, '.user-wrap .tip'), '重新登陆');
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});

describe('start-up with a configuration path that cannot be read', () => {
  test('logs why and runs on as a guest', async () => {
    const root = tempDir();
    const configPath = path.join(root, 'home', 'ferrule_config');
    fs.mkdirSync(configPath, { recursive: true });
    // No service answers, so that the update check warns instead of asking for the game location.
    const app = await startApp({ serviceUrl: `http://127.0.0.1:${await freePort()}/`, root });
    try {
      await app.child.waitForOutput(`[info] read ${configPath}: Is a directory`);
      assert.equal((await waitForMsgBox(app.page)).type, 'warning');
      await answerMsgBox(app.page, '确定');
      // loadUser has told the view that nobody is logged in.
      await app.page.waitFor(() => document.querySelector('.user-wrap .tip').textContent === '欢迎登陆');
      assert.equal(await text(app.page, '#username'), '亲爱的玩家');
      assert.equal(app.child.process.exitCode, null);
    } finally {
      await app.stop();
    }
  });
});
