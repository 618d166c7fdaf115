// The view's wiring and the loading sequence: what a click or a key calls, what the view
// passes before a server is chosen, the category pop-ups, and which answer counts as yes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { listedNames, waitForList } from '../lib/catalogue.js';
import {
  makeGame, setFaults, startApp, startCatalogue, tempDir, waitForOpened,
} from '../lib/harness.js';
import { clickInItem, gameFolderOf, positionOf, waitForCount } from '../lib/installed.js';

// The index of the first line that contains `text`, or -1.
const lineIndex = (lines, text) => lines.findIndex((l) => l.includes(text));

describe('the view and the loading sequence', () => {
  let catalogue;
  let app;
  let game;

  before(async () => {
    // The recommended list, the loading sequence's fifth step, fails.
    catalogue = await startCatalogue({ args: ['--fault', 'app/addons/get_list_by_module_id:nonjson'] });
    const root = tempDir();
    const exe = makeGame(root);
    game = gameFolderOf(exe);
    app = await startApp({
      serviceUrl: catalogue.url, root, config: { user_name: '', token: '', local_exe_path: exe, server: '' },
    });
    await waitForCount(app.page, 7);
    await app.page.waitFor(() => document.querySelectorAll('.server_list option').length > 0,
      { message: 'the server list advertisement' });
    await setFaults(catalogue, {});
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
  });

  test('the loading steps run in order and a failing step does not stop the next', async () => {
    const logged = app.child.output.split('\n');
    const steps = ['检查更新中....', '加载用户中....', '加载本地插件....', '加载线上插件分类....', '加载推荐列表....']
      .map((t) => lineIndex(logged, t));
    assert.ok(steps.every((at, i) => at >= 0 && (i === 0 || at > steps[i - 1])), JSON.stringify(steps));
    const served = catalogue.child.output.split('\n');
    const requests = [
      'GET /update/check/PC-mac ', 'POST /app/addons/get_list_by_names ', 'GET /app/addons/get_module_list ',
      'POST /app/addons/get_list_by_module_id ', 'POST /adv/get_by_name ',
    ].map((r) => lineIndex(served, r));
    assert.ok(requests.every((at, i) => at >= 0 && (i === 0 || at > requests[i - 1])), JSON.stringify(requests));
    // The failed list left the pane empty; the advertisements after it were still shown.
    assert.equal(await app.page.evaluate(() => document.querySelectorAll('#categoryAddons > *').length), 0);
    assert.ok(await app.page.evaluate(() => document.querySelector('.footer-adv a') !== null));
  });

  test('a click on an installed title searches its data-dir', async () => {
    await app.page.evaluate(() => {
      const li = [...document.querySelectorAll('#addon_list > li')].find((l) => l.dataset.name === 'Questie');
      li.dataset.dir = 'Bagnon';
    });
    await clickInItem(app.page, 'Questie', '.list-li-context');
    await waitForList(app.page, 'Bagnon', await listedNames(catalogue, { keyword: 'Bagnon' }));
  });

  test('in the search field only Return searches', async () => {
    await app.page.click('#keywordSearch');
    await app.page.type('Atlas');
    for (const [key, code, keyCode] of [['a', 'KeyA', 65], [' ', 'Space', 32], ['Escape', 'Escape', 27],
      ['ArrowLeft', 'ArrowLeft', 37], ['Tab', 'Tab', 9]]) {
      await app.page.pressKey(key, code, keyCode);
    }
    // Another word for Return: a search of the first word could only come from another key.
    await app.page.evaluate(() => { document.getElementById('keywordSearch').value = 'Omen'; });
    await app.page.click('#keywordSearch');
    const names = await listedNames(catalogue, { keyword: 'Omen' });
    await app.page.pressKey('Enter', 'Enter', 13);
    await waitForList(app.page, 'Omen', names);
    await app.child.waitForOutput('onKeywordSearch Omen');
    assert.doesNotMatch(app.child.output, /onKeywordSearch Atlas/);
  });

  test('官网 and 注册 before a server is chosen open nothing', async () => {
    assert.deepEqual(await app.page.evaluate(() => ['website', 'register']
      .map((n) => document.querySelector('.server_list').getAttribute(n))), [null, null]);
    await app.page.evaluate(() => document.querySelector('.server_website').click());
    await app.page.evaluate(() => document.querySelector('.server_register').click());
    await app.page.evaluate(() => view.openURI('https://after.example.test/'));
    await waitForOpened(app, 1);
    // Read as written: an empty or "null" argument would show as a line of its own.
    assert.equal(fs.readFileSync(path.join(app.root, 'opened.log'), 'utf8'), 'https://after.example.test/\n');
  });

  test('a category pop-up opens while the pointer is over its item', async () => {
    const item = '#categoryList > .item[data-id="1"]';  // 界面增强, with sub-categories
    const centre = await app.page.evaluate((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }, item);
    const shown = (s) => getComputedStyle(document.querySelector(`${s} > popup`)).display !== 'none';
    assert.equal(await app.page.evaluate(shown, item), false);
    await app.page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: centre.x, y: centre.y });
    await app.page.waitFor(shown, { args: [item], message: 'the pop-up shown' });
    await app.page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: 1, y: 590 });
    await app.page.waitFor((s) => getComputedStyle(document.querySelector(`${s} > popup`)).display === 'none',
      { args: [item], message: 'the pop-up hidden' });
  });

  test('a question is answered yes only by exactly "ok"', async () => {
    const settings = path.join(game, 'WTF', 'Account', 'ACCOUNT', 'SavedVariables');
    const cases = [
      { answer: 'OK', addon: 'Atlas', yes: false },
      { answer: ' ok', addon: 'Bagnon', yes: false },
      { answer: 'true', addon: 'Details', yes: false },
      { answer: 'ok', addon: 'WeakAuras', yes: true },
    ];
    await app.page.evaluate(() => { window.pinnedMsgBox = Util.MsgBox; });
    try {
      for (const c of cases) {
        await app.page.evaluate((answer) => {
          window.pinnedAsked = null;
          Util.MsgBox = (...args) => { window.pinnedAsked = args; return answer; };
        }, c.answer);
        const position = await positionOf(app.page, c.addon);
        await app.page.evaluate((p) => view.onClickDelete(p), position);
        assert.deepEqual(await app.page.evaluate(() => window.pinnedAsked?.[2]), '是否同时删除插件配置?', c.answer);
        assert.equal(fs.existsSync(path.join(settings, `${c.addon}.lua`)), !c.yes, c.answer);
      }
    } finally {
      await app.page.evaluate(() => { Util.MsgBox = window.pinnedMsgBox; });
    }
  });
});
