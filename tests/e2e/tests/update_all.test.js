// Updating every marked add-on with one click of the installed list's #updateAll control.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { requestCount } from '../lib/catalogue.js';
import {
  gameConfig, loginToken, setFaults, startApp, startCatalogue, tempDir,
} from '../lib/harness.js';
import { addonsDirOf, readList, waitForCounters } from '../lib/installed.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';

const control = (page) => page.evaluate(() => {
  const b = document.getElementById('updateAll');
  if (!b) return null;
  const band = getComputedStyle(b.closest('.top-bar'));
  const r = b.getBoundingClientRect();
  return { text: b.textContent, shown: r.width > 0 && r.height > 0, color: getComputedStyle(b).color, bandColor: band.color };
});
const marked = (list) => list.items.filter((i) => i.update).map((i) => i.name).sort();
const stampOf = (addons, name) => {
  const toc = fs.readFileSync(path.join(addons, name, `${name}.toc`), 'utf8');
  return /## Ferrule-Version: (\d+)\n$/.exec(toc)?.[1] ?? null;
};

describe('the update-all control', () => {
  test('follows the update counter and warns when logged out', async () => {
    const catalogue = await startCatalogue();
    const root = tempDir();
    const app = await startApp({ serviceUrl: catalogue.url, root, config: gameConfig(root) });
    try {
      await waitForCounters(app.page, 7, 4);
      await app.page.waitFor(() => document.getElementById('updateAll')?.getBoundingClientRect().width > 0,
        { message: 'the control shown' });
      const shown = await control(app.page);
      assert.equal(shown.text, '全部升级');
      assert.equal(shown.color, shown.bandColor);

      // The counter is the only thing it follows.
      for (const [count, visible] of [['0', false], ['2', true], ['0', false], ['4', true]]) {
        await app.page.evaluate((c) => { document.getElementById('canUpdateSize').textContent = c; }, count);
        await app.page.waitFor((v) => (document.getElementById('updateAll').getBoundingClientRect().width > 0) === v,
          { args: [visible], message: `counter ${count}: shown ${visible}` });
      }

      await app.page.click('#updateAll');
      assert.deepEqual(await waitForMsgBox(app.page), {
        type: 'warning', title: 'Veltro for 经典旧世', content: '未登陆或登陆已失效,请重新登陆!', buttons: ['确定'],
      });
      await answerMsgBox(app.page, '确定');
      assert.equal(requestCount(catalogue, 'POST', 'app/addons/get_signed_url'), 0);
      assert.equal((await readList(app.page)).canUpdate, '4');
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});

describe('updating all marked add-ons with one download failing', () => {
  test('sums up in one box, stamps the others and leaves the failed one marked', async () => {
    const catalogue = await startCatalogue();
    const root = tempDir();
    const config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    const addons = addonsDirOf(config.local_exe_path);
    // Three marked add-ons: the sample's fourth goes.
    fs.rmSync(path.join(addons, 'WeakAuras'), { recursive: true });
    const app = await startApp({ serviceUrl: catalogue.url, root, config });
    try {
      await waitForCounters(app.page, 6, 3);
      assert.deepEqual(marked(await readList(app.page)), ['DBM-Core', 'Details', 'Questie']);
      // The downloads take a while, so that a second click lands during the run.
      await setFaults(catalogue, { 'files/DBM-Core.zip': { status: 500 }, files: { delayMs: 1500 } });

      // Questie's own update is already running: update-all leaves it to that one.
      await app.page.evaluate(() => {
        const li = [...document.querySelectorAll('#addon_list > li')].find((l) => l.dataset.name === 'Questie');
        li.querySelector('.can-up').click();
      });
      await app.page.waitFor(() => [...document.querySelectorAll('#addon_list > li')]
        .find((l) => l.dataset.name === 'Questie').querySelector('.list-li-progress').style.visibility === 'visible',
      { message: "Questie's update under way" });
      await app.page.click('#updateAll');
      // DBM-Core's refusal may already be counted when the page is first looked at.
      await app.page.waitFor(() => /^升级中 [01]\/2$/.test(document.getElementById('updateAll').textContent),
        { message: 'the run under way' });
      // DBM-Core fails at once and is marked again; the run goes on with Details.
      await app.page.waitFor(() => document.getElementById('updateAll').textContent === '升级中 1/2',
        { message: 'one update done' });
      await app.page.click('#updateAll');

      const box = await waitForMsgBox(app.page);
      assert.equal(box.type, 'information');
      assert.equal(box.title, '插件更新');
      assert.deepEqual(box.buttons, ['确定']);
      const [head, ...failure] = box.content.split('\n');
      assert.equal(head, '已升级 1 个插件，1 个未能升级：');
      assert.equal(failure.length, 2);
      assert.equal(failure[0], 'DBM-Core：下载失败');
      await answerMsgBox(app.page, '确定');

      await waitForCounters(app.page, 6, 1);
      // Neither the second click nor Questie's entry started an update twice: one signed
      // link per add-on.
      assert.equal(requestCount(catalogue, 'POST', 'app/addons/get_signed_url'), 3);
      assert.equal(await app.page.evaluate(() => document.getElementById('updateAll').textContent), '全部升级');
      const list = await readList(app.page);
      assert.equal(list.addons, '6');
      assert.equal(list.canUpdate, '1');
      assert.deepEqual(marked(list), ['DBM-Core']);
      assert.equal(stampOf(addons, 'Questie'), '21');
      assert.equal(stampOf(addons, 'Details'), '18');
      assert.notEqual(stampOf(addons, 'DBM-Core'), '30');
      assert.deepEqual(fs.readdirSync(addons).filter((n) => n.startsWith('.')), []);

      // The technical line is the text the single update shows for the same failure.
      await setFaults(catalogue, { 'files/DBM-Core.zip': { status: 500 } });
      await app.page.evaluate(() => {
        const li = [...document.querySelectorAll('#addon_list > li')].find((l) => l.dataset.name === 'DBM-Core');
        li.querySelector('.can-up').click();
      });
      const single = await waitForMsgBox(app.page);
      assert.equal(single.title, '下载失败');
      assert.equal(failure[1], single.content);
      await answerMsgBox(app.page, single.buttons[0]);
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});
