// The window's own boxes and controls within its fixed 900 by 600 pixels: the update-all
// summary with many failures, the installed list's header band with large counts.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  copyCatalogue, gameConfig, loginToken, makeGame, setFaults, startApp, startCatalogue, tempDir,
} from '../lib/harness.js';
import { addonsDirOf, waitForCounters, writeAddon } from '../lib/installed.js';
import { keepShot, waitForMsgBox } from '../lib/view.js';

describe('the update-all summary with forty failures', () => {
  test('fits in the window and its 确定 button closes it', async () => {
    const root = tempDir();
    let names = [];
    // Forty of the catalogue's add-ons (it holds a few more for other tests).
    const data = copyCatalogue(root, (files) => { names = files.addons.slice(0, 40).map((a) => a.name); });
    const catalogue = await startCatalogue({ data });
    const exe = makeGame(root, { sample: false });
    // Never installed from the catalogue, so each one has an update.
    for (const name of names) writeAddon(addonsDirOf(exe), name, [`## Title: ${name}`, '## Interface: 11302']);
    const config = { user_name: 'veltro', token: await loginToken(catalogue), local_exe_path: exe, server: '' };
    const app = await startApp({ serviceUrl: catalogue.url, root: tempDir(), config });
    try {
      await waitForCounters(app.page, names.length, names.length);
      assert.equal(names.length, 40);
      await setFaults(catalogue, { files: { status: 500 } });
      await app.page.click('#updateAll');
      const box = await waitForMsgBox(app.page);
      assert.equal(box.title, '插件更新');
      assert.deepEqual(box.buttons, ['确定']);
      const lines = box.content.split('\n');
      assert.equal(lines[0], '已升级 0 个插件，40 个未能升级：');
      assert.equal(lines.filter((l) => l.endsWith('：下载失败')).length, 40);
      await keepShot(app.page, 'update-all-forty-failures');

      const geometry = await app.page.evaluate(() => {
        const r = (e) => { const b = e.getBoundingClientRect(); return { top: b.top, bottom: b.bottom, left: b.left, right: b.right }; };
        const box = document.querySelector('.veltro-msgbox');
        const button = box.querySelector('.veltro-msgbox-buttons button');
        const b = r(button);
        const hit = document.elementFromPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        return { box: r(box), button: b, width: innerWidth, height: innerHeight, hit: hit === button };
      });
      assert.deepEqual({ width: geometry.width, height: geometry.height }, { width: 900, height: 600 });
      assert.ok(geometry.box.top >= 0 && geometry.box.bottom <= 600, JSON.stringify(geometry.box));
      assert.ok(geometry.button.top >= 0 && geometry.button.bottom <= 600, JSON.stringify(geometry.button));
      assert.ok(geometry.hit, 'nothing lies over the button');

      // A real click at the button's place closes the summary.
      await app.page.click('.veltro-msgbox-buttons button');
      await app.page.waitFor(() => !document.querySelector('.veltro-msgbox'), { message: 'the summary closed' });
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});

describe('the installed list header band', () => {
  test('keeps three-digit counters on one line beside its controls', async () => {
    const catalogue = await startCatalogue();
    const root = tempDir();
    const app = await startApp({ serviceUrl: catalogue.url, root, config: gameConfig(root) });
    try {
      await waitForCounters(app.page, 7, 4);
      await app.page.evaluate(() => {
        document.getElementById('addonsSize').textContent = '100';
        document.getElementById('canUpdateSize').textContent = '100';
      });
      await app.page.waitFor(() => document.getElementById('updateAll').getBoundingClientRect().width > 0,
        { message: 'the update-all control shown' });
      await keepShot(app.page, 'header-band-three-digits');
      const band = await app.page.evaluate(() => {
        const tip = document.querySelector('.left-container .top-bar .tip-info');
        const range = document.createRange();
        range.selectNodeContents(tip);
        const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
        const text = range.getBoundingClientRect();
        const controls = ['updateAll', 'restoreSettings'].map((id) => document.getElementById(id).getBoundingClientRect());
        const bar = tip.closest('.top-bar').getBoundingClientRect();
        return {
          text: tip.textContent,
          lines: lines.size,
          textRight: text.right,
          controlsLeft: Math.min(...controls.map((c) => c.left)),
          controlsRight: Math.max(...controls.map((c) => c.right)),
          controlsTops: controls.map((c) => c.top >= bar.top && c.bottom <= bar.bottom),
          barRight: bar.right,
        };
      });
      assert.equal(band.text, '已经100个,可升级100个');
      assert.equal(band.lines, 1, 'the counters on one line');
      assert.ok(band.textRight <= band.controlsLeft, `text ends at ${band.textRight}, controls start at ${band.controlsLeft}`);
      assert.ok(band.controlsRight <= band.barRight, `controls end at ${band.controlsRight} of ${band.barRight}`);
      assert.deepEqual(band.controlsTops, [true, true]);
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});
