// The start-up check for a newer version of the program, and the game-location step after it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import {
  copyCatalogue, freePort, gameConfig, startApp, startCatalogue, tempDir, waitForOpened,
} from '../lib/harness.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';

const settle = (ms = 600) => new Promise((r) => setTimeout(r, ms));

// Records the game-location chooser's calls instead of opening the system's dialog; the
// chooser answers "cancelled".
const recordChooser = (page) => page.waitFor(() => {
  if (typeof Util === 'undefined') return false;  // the view's scripts are still loading
  window.__choosers = 0;
  Util.SelectFile = async () => { window.__choosers += 1; return null; };
  return true;
}, { message: 'the view\'s Util' });
const chooserCalls = (page) => page.evaluate(() => window.__choosers);

// Starts the program with an update record; the check's answer is held back long enough
// for the chooser to be recorded first.
async function start({ update = {}, config = null } = {}) {
  const root = tempDir();
  const data = copyCatalogue(root, (files) => Object.assign(files.update, update));
  const catalogue = await startCatalogue({ data, args: ['--fault', 'update/check/PC-mac:delay=2500'] });
  const app = await startApp({ serviceUrl: catalogue.url, root, config: config ?? gameConfig(root) });
  await recordChooser(app.page);
  return { root, catalogue, app, async stop() { await app.stop(); await catalogue.stop(); } };
}

describe('the application update check', () => {
  test('the current version shows nothing and keeps the stored game location', async () => {
    const run = await start({ update: { versionCode: 1403 } });
    try {
      await run.app.child.waitForOutput('加载用户中....');
      assert.equal(await run.app.page.evaluate(() => document.querySelector('.veltro-msgbox')), null);
      assert.equal(await chooserCalls(run.app.page), 0);
    } finally {
      await run.stop();
    }
  });

  test('a stored game location that is gone asks for the game', async () => {
    const root = tempDir();
    const config = gameConfig(root);
    fs.rmSync(config.local_exe_path, { recursive: true });
    const run = await start({ config });
    try {
      await run.app.child.waitForOutput('加载用户中....');
      assert.equal(await chooserCalls(run.app.page), 1);
    } finally {
      await run.stop();
      fs.rmSync(root, { recursive: true, force: true });
    }
  });

  test('an optional update asks; Cancel opens nothing and the game-location step runs', async () => {
    const run = await start({
      update: { versionCode: 1404, forceUp: 0, versionName: 'Beta 0.14.4', comment: '新功能' },
      config: { user_name: '', token: '', local_exe_path: '', server: '' },
    });
    try {
      const box = await waitForMsgBox(run.app.page);
      assert.deepEqual(box, { type: 'question', title: '新版本！Beta 0.14.4', content: '新功能\n\n前往更新？', buttons: ['确定', '取消'] });
      await answerMsgBox(run.app.page, '取消');
      await run.app.child.waitForOutput('加载用户中....');
      assert.deepEqual(run.app.opened(), []);
      assert.equal(await chooserCalls(run.app.page), 1);
    } finally {
      await run.stop();
    }
  });

  test('an optional update answered OK opens the release page', async () => {
    const run = await start({ update: { versionCode: 1500, forceUp: 0, versionName: 'Beta 0.15.0' } });
    try {
      await answerMsgBox(run.app.page, '确定');
      await run.app.child.waitForOutput('加载用户中....');
      assert.deepEqual(await waitForOpened(run.app, 1), [`${run.catalogue.url}release`]);
    } finally {
      await run.stop();
    }
  });

  test('a forced update announces itself, opens the release page and ends the program', async () => {
    const run = await start({ update: { versionCode: 1404, forceUp: 1, versionName: 'Beta 0.14.4', comment: '必须更新' } });
    try {
      const box = await waitForMsgBox(run.app.page);
      assert.deepEqual(box, { type: 'information', title: '新版本！Beta 0.14.4', content: '必须更新\n\n当前版本已过期，将前往更新', buttons: ['确定'] });
      await answerMsgBox(run.app.page, '确定').catch(() => {});  // the page may go with the process
      assert.deepEqual(await run.app.child.exited, { code: 0, signal: null });
      assert.doesNotMatch(run.app.child.output, /加载本地插件/);
      assert.deepEqual(await waitForOpened(run.app, 1), [`${run.catalogue.url}release`]);
    } finally {
      await run.stop();
    }
  });

  test('a forced update whose page is not a web address opens nothing and still ends', async () => {
    const run = await start({ update: { versionCode: 1404, forceUp: -1, webUrl: 'file:///etc/passwd' } });
    try {
      await answerMsgBox(run.app.page, '确定').catch(() => {});
      assert.deepEqual(await run.app.child.exited, { code: 0, signal: null });
      await settle();
      assert.deepEqual(run.app.opened(), []);
    } finally {
      await run.stop();
    }
  });

  test('an unreachable service warns, skips the game-location step and leaves the slots', async () => {
    const root = tempDir();
    const app = await startApp({
      serviceUrl: `http://127.0.0.1:${await freePort()}/`,
      root,
      config: { user_name: '', token: '', local_exe_path: '', server: '' },
    });
    try {
      const box = await waitForMsgBox(app.page);
      assert.equal(box.type, 'warning');
      assert.equal(box.title, 'Veltro for 经典旧世');
      assert.ok(box.content.length > 0);
      await recordChooser(app.page);
      await answerMsgBox(app.page, '确定');
      await app.child.waitForOutput('加载推荐列表....');
      await app.child.waitForOutput(/(fillAdvs[^\n]*\n[^]*){3}/);
      assert.equal(await chooserCalls(app.page), 0);
      assert.deepEqual(await app.page.evaluate(() => ['.header-center-adv', '.footer-adv', '.server_list']
        .map((s) => document.querySelector(s).innerHTML)), ['', '', '']);
      assert.equal(app.child.output.split('\n').filter((l) => /\[error\] fillAdvs/.test(l)).length, 3);
    } finally {
      await app.stop();
    }
  });
});
