// The single update's and the install's states on the ways that do not end in a plain
// success: each case leaves the item or row in the state its last step reached.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { domClick, requestCount, showRow, waitForInstallButton } from '../lib/catalogue.js';
import {
  copyCatalogue, gameConfig, loginToken, setFaults, startApp, startCatalogue, tempDir,
} from '../lib/harness.js';
import {
  addonsDirOf, clickInItem, readList, waitForCounters,
} from '../lib/installed.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';
import { writeZip } from '../lib/zip.js';

const signedUrls = (catalogue) => requestCount(catalogue, 'POST', 'app/addons/get_signed_url');

// The visibility of the item's progress bar and update button, as their style says.
const itemState = (page, name) => page.evaluate((n) => {
  const li = [...document.querySelectorAll('#addon_list > li')].find((l) => l.dataset.name === n);
  if (!li) return null;
  return {
    progress: li.querySelector('.list-li-progress').style.visibility,
    button: li.querySelector('.can-up').style.visibility,
  };
}, name);

// Records every text the row's install button shows from now on.
const recordButtonTexts = (page, index) => page.evaluate((i) => {
  const button = document.querySelectorAll('#categoryAddons > .ul-c-li')[i].querySelector('.add');
  window.pinnedTexts = [];
  new MutationObserver(() => window.pinnedTexts.push(button.textContent.trim()))
    .observe(button, { childList: true, characterData: true, subtree: true });
}, index);

describe('update and install states', () => {
  let catalogue;
  let app;
  let addons;

  before(async () => {
    const root = tempDir();
    const data = copyCatalogue(root, (files, folder) => {
      // Details' archive holds a folder of another name.
      writeZip(path.join(folder, 'addons', 'Details.zip'), [
        { name: 'Details_Next/Details_Next.toc', data: '## Title: Details next\n' },
        { name: 'Details_Next/Core.lua', data: 'core' },
      ]);
    });
    catalogue = await startCatalogue({ data });
    const config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    addons = addonsDirOf(config.local_exe_path);
    app = await startApp({ serviceUrl: catalogue.url, root, config });
    await waitForCounters(app.page, 7, 4);
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
  });

  test('an update button without a version shows the progress bar and asks nothing', async () => {
    await app.page.evaluate(() => {
      const li = [...document.querySelectorAll('#addon_list > li')].find((l) => l.dataset.name === 'Questie');
      li.querySelector('.can-up').removeAttribute('data-download-version');
    });
    const signed = signedUrls(catalogue);
    await clickInItem(app.page, 'Questie', '.can-up');
    await app.child.waitForOutput('urlno attribute data-download-version');
    assert.deepEqual(await itemState(app.page, 'Questie'), { progress: 'visible', button: 'visible' });
    assert.equal(signedUrls(catalogue), signed);
  });

  test('a refused signed link shows the service message; bar and button stay shown', async () => {
    await setFaults(catalogue, { 'app/addons/get_signed_url': { code: 1, message: '链接已停用' } });
    try {
      await clickInItem(app.page, 'DBM-Core', '.can-up');
      assert.deepEqual(await waitForMsgBox(app.page), {
        type: 'warning', title: 'Veltro for 经典旧世', content: '链接已停用', buttons: ['确定'],
      });
      await answerMsgBox(app.page, '确定');
    } finally {
      await setFaults(catalogue, {});
    }
    assert.deepEqual(await itemState(app.page, 'DBM-Core'), { progress: 'visible', button: 'visible' });
    assert.equal((await readList(app.page)).canUpdate, '4');
  });

  test('a download answered 404 says 下载失败 with the status; the button stays hidden', async () => {
    await setFaults(catalogue, { files: { status: 404 } });
    try {
      await clickInItem(app.page, 'WeakAuras', '.can-up');
      const box = await waitForMsgBox(app.page);
      assert.deepEqual([box.type, box.title], ['warning', '下载失败']);
      assert.match(box.content, /404/);
      await answerMsgBox(app.page, box.buttons[0]);
    } finally {
      await setFaults(catalogue, {});
    }
    assert.deepEqual(await itemState(app.page, 'WeakAuras'), { progress: 'visible', button: 'hidden' });
    assert.ok(fs.existsSync(path.join(addons, 'WeakAuras', 'WeakAuras.toc')));
  });

  test('an archive whose top folder is not the add-on\'s replaces it and does not re-render', async () => {
    const before = await readList(app.page);
    await clickInItem(app.page, 'Details', '.can-up');
    await app.child.waitForOutput(`[info] open ${path.join(addons, 'Details', 'Details.toc')}: No such file`);
    assert.equal(fs.existsSync(path.join(addons, 'Details')), false);
    assert.equal(fs.readFileSync(path.join(addons, 'Details_Next', 'Details_Next.toc'), 'utf8'),
      '## Title: Details next\n');
    // The list still shows the old entry, now without its update button.
    const list = await readList(app.page);
    assert.deepEqual(list.items.map((i) => i.name), before.items.map((i) => i.name));
    assert.equal(list.canUpdate, '4');
    assert.deepEqual(await itemState(app.page, 'Details'), { progress: 'hidden', button: 'hidden' });
  });

  for (const [name, question, stamp] of [
    ['Questie', '可升级到最新版本\n是否使用本站最新版本？', 21],  // stamped 18
    ['WeakAuras', '发现非本站资源\n是否使用本站最新版本？', 25],  // not stamped
  ]) {
    test(`${name}: the install question answered OK installs over the add-on via 下载完成`, async () => {
      const index = await showRow(app.page, catalogue, name);
      await recordButtonTexts(app.page, index);
      await domClick(app.page, '#categoryAddons > .ul-c-li .add', index);
      assert.deepEqual(await waitForMsgBox(app.page), {
        type: 'question', title: 'Veltro for 经典旧世', content: question, buttons: ['确定', '取消'],
      });
      await answerMsgBox(app.page, '确定');
      await waitForInstallButton(app.page, index, '安装成功');
      const texts = await app.page.evaluate(() => window.pinnedTexts);
      assert.deepEqual(texts.slice(-2), ['下载完成', '安装成功']);
      const toc = fs.readFileSync(path.join(addons, name, `${name}.toc`), 'utf8');
      assert.ok(toc.endsWith(`\n## Ferrule-Version: ${stamp}\n`), toc);
    });
  }

  test('a row whose data-version is not a number installs with stamp 0', async () => {
    const index = await showRow(app.page, catalogue, 'Dominos');
    await app.page.evaluate((i) => {
      document.querySelectorAll('#categoryAddons > .ul-c-li')[i].setAttribute('data-version', 'v9');
    }, index);
    await domClick(app.page, '#categoryAddons > .ul-c-li .add', index);
    await waitForInstallButton(app.page, index, '安装成功');
    const toc = fs.readFileSync(path.join(addons, 'Dominos', 'Dominos.toc'), 'utf8');
    assert.ok(toc.endsWith('\n## Ferrule-Version: 0\n'), toc);
  });

  test('a question whose box cannot be shown counts as OK in the install', async () => {
    const index = await showRow(app.page, catalogue, 'DBM-Core');  // stamped 28, catalogue 30
    const signed = signedUrls(catalogue);
    await app.page.evaluate(() => {
      window.pinnedMsgBox = Util.MsgBox;
      Util.MsgBox = () => { throw new Error('no box here'); };
    });
    try {
      await domClick(app.page, '#categoryAddons > .ul-c-li .add', index);
      await waitForInstallButton(app.page, index, '安装成功');
    } finally {
      await app.page.evaluate(() => { Util.MsgBox = window.pinnedMsgBox; });
    }
    assert.equal(signedUrls(catalogue), signed + 1);
    const toc = fs.readFileSync(path.join(addons, 'DBM-Core', 'DBM-Core.toc'), 'utf8');
    assert.ok(toc.endsWith('\n## Ferrule-Version: 30\n'), toc);
  });
});
