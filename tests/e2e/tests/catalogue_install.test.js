// Installing from the catalogue pane: the questions, the signed link, the download with its
// progress on the button, extraction, the version stamp and the refreshed installed list.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { catalogueRows, domClick, listedNames, requestCount, waitForList } from '../lib/catalogue.js';
import {
  copyCatalogue, gameConfig, loginToken, setFaults, startApp, startCatalogue, tempDir,
} from '../lib/harness.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';
import { writeZip } from '../lib/zip.js';

const settle = () => new Promise((r) => setTimeout(r, 600));

// Shows the search result for the name and answers the row's position.
async function showRow(app, catalogue, name) {
  await app.page.evaluate((n) => view.onKeywordSearch(n), name);
  await waitForList(app.page, name, await listedNames(catalogue, { keyword: name }));
  const index = (await catalogueRows(app.page)).findIndex((r) => r.name === name);
  assert.ok(index >= 0, `row ${name}`);
  return index;
}

const buttonOf = (app, index) => app.page.evaluate(
  (i) => document.querySelectorAll('#categoryAddons > .ul-c-li')[i].querySelector('.add').textContent.trim(), index);
const clickAdd = (app, index) => domClick(app.page, '#categoryAddons > .ul-c-li .add', index);
const waitForButton = (app, index, text) => app.page.waitFor((i, t) => document
  .querySelectorAll('#categoryAddons > .ul-c-li')[i].querySelector('.add').textContent.trim() === t,
{ args: [index, text], message: `row ${index} reads ${text}` });

describe('installing while logged out', () => {
  test('warns and asks the service nothing', async () => {
    const catalogue = await startCatalogue();
    const root = tempDir();
    const app = await startApp({ serviceUrl: catalogue.url, root, config: gameConfig(root) });
    try {
      await waitForList(app.page, '推荐', await listedNames(catalogue, { module_id: '-1' }));
      await clickAdd(app, 0);
      const box = await waitForMsgBox(app.page);
      assert.deepEqual(box, { type: 'warning', title: 'Veltro for 经典旧世', content: '未登陆或登陆已失效,请重新登陆!', buttons: ['确定'] });
      await answerMsgBox(app.page, '确定');
      await app.child.waitForOutput('no loginPermission');
      assert.equal(requestCount(catalogue, 'POST', 'app/addons/get_signed_url'), 0);
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});

describe('installing while logged in', () => {
  let root;
  let catalogue;
  let app;
  let addons;

  before(async () => {
    root = tempDir();
    const data = copyCatalogue(root, (files, folder) => {
      // An add-on whose archive holds no .toc file named after it.
      fs.renameSync(path.join(folder, 'addons', 'Omen', 'Omen.toc'), path.join(folder, 'addons', 'Omen', 'OmenClassic.toc'));
    });
    catalogue = await startCatalogue({ data });
    const config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    addons = path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');
    fs.mkdirSync(path.join(addons, 'weakauras'));  // another letter case, no stamp
    fs.renameSync(path.join(addons, 'WeakAuras', 'WeakAuras.toc'), path.join(addons, 'weakauras', 'weakauras.toc'));
    fs.rmSync(path.join(addons, 'WeakAuras'), { recursive: true });
    app = await startApp({ serviceUrl: catalogue.url, root, config });
    await waitForList(app.page, '推荐', await listedNames(catalogue, { module_id: '-1' }));
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
  });

  test('installs with progress text, stamps the .toc file and refreshes the installed list', async () => {
    await setFaults(catalogue, { files: { delayMs: 1500 } });
    const index = await showRow(app, catalogue, 'Dominos');
    await clickAdd(app, index);
    // The first report comes before any byte: the announced length is known by then.
    await app.page.waitFor((i) => /^已下载\d+%$/.test(
      document.querySelectorAll('#categoryAddons > .ul-c-li')[i].querySelector('.add').textContent.trim()), { args: [index] });
    // A second click while the archive downloads starts no second download into the file.
    const signed = requestCount(catalogue, 'POST', 'app/addons/get_signed_url');
    await clickAdd(app, index);
    await app.child.waitForOutput('already downloading');
    assert.equal(requestCount(catalogue, 'POST', 'app/addons/get_signed_url'), signed);
    await setFaults(catalogue, {});
    await waitForButton(app, index, '安装成功');
    const toc = fs.readFileSync(path.join(addons, 'Dominos', 'Dominos.toc'), 'utf8');
    assert.match(toc, /\n## Ferrule-Version: 9\n?$/);
    // No other account may plant code that the game runs: no folder of the add-on, nor the
    // AddOns folder, is writable by others (under the tests' usual mask, 0755).
    const folders = [addons, ...fs.readdirSync(path.join(addons, 'Dominos'), { recursive: true })
      .map((p) => path.join(addons, 'Dominos', p)), path.join(addons, 'Dominos')]
      .filter((p) => fs.lstatSync(p).isDirectory());
    for (const folder of folders) assert.equal(fs.statSync(folder).mode & 0o002, 0, folder);
    assert.equal(catalogue.child.output.split('\n').filter((l) => /GET \/files\/Dominos\.zip 200/.test(l)).length, 1);
    assert.deepEqual(fs.readdirSync(path.join(app.tmp, 'veltro-download')), []);
    await app.page.waitFor(() => [...document.querySelectorAll('#addon_list [data-dir]')]
      .some((e) => e.getAttribute('data-dir') === 'Dominos'), { message: 'Dominos in the installed list' });
  });

  test('an installed add-on at the catalogue version is up to date: no request', async () => {
    const before = requestCount(catalogue, 'POST', 'app/addons/get_signed_url');
    await clickAdd(app, await showRow(app, catalogue, 'Bagnon'));
    const box = await waitForMsgBox(app.page);
    assert.deepEqual(box, { type: 'information', title: 'Veltro for 经典旧世', content: '已是最新版本\n无需安装或更新', buttons: ['确定'] });
    await answerMsgBox(app.page, '确定');
    await settle();
    assert.equal(requestCount(catalogue, 'POST', 'app/addons/get_signed_url'), before);
  });

  for (const [name, content] of [
    ['Questie', '可升级到最新版本\n是否使用本站最新版本？'],   // stamped 18, catalogue 21
    ['WeakAuras', '发现非本站资源\n是否使用本站最新版本？'],   // "weakauras" without a stamp
  ]) {
    test(`${name}: the question, and Cancel sends nothing`, async () => {
      const before = requestCount(catalogue, 'POST', 'app/addons/get_signed_url');
      const index = await showRow(app, catalogue, name);
      await clickAdd(app, index);
      const box = await waitForMsgBox(app.page);
      assert.deepEqual(box, { type: 'question', title: 'Veltro for 经典旧世', content, buttons: ['确定', '取消'] });
      await answerMsgBox(app.page, '取消');
      await settle();
      assert.equal(requestCount(catalogue, 'POST', 'app/addons/get_signed_url'), before);
      assert.equal(await buttonOf(app, index), '下载');
    });
  }

  test('a row without a name is refused', async () => {
    await app.page.evaluate(() => {
      const row = document.querySelector('#categoryAddons > .ul-c-li').cloneNode(true);
      row.setAttribute('data-name', '');
      document.getElementById('categoryAddons').append(row);
    });
    const count = (await catalogueRows(app.page)).length;
    await clickAdd(app, count - 1);
    const box = await waitForMsgBox(app.page);
    assert.equal(box.type, 'warning');
    assert.equal(box.content, '资源异常\n无法识别的插件名称，请反馈网站工作人员');
    await answerMsgBox(app.page, box.buttons[0]);
    assert.equal(await buttonOf(app, count - 1), '资源异常');
  });

  test('a refused signed link shows the service message', async () => {
    await setFaults(catalogue, { 'app/addons/get_signed_url': { code: 1, message: '链接已停用' } });
    try {
      await clickAdd(app, await showRow(app, catalogue, 'Recount'));
      const box = await waitForMsgBox(app.page);
      assert.deepEqual(box, { type: 'warning', title: 'Veltro for 经典旧世', content: '链接已停用', buttons: ['确定'] });
      await answerMsgBox(app.page, '确定');
    } finally {
      await setFaults(catalogue, {});
    }
  });

  test('a 404 download shows 更新失败 with the status line', async () => {
    await setFaults(catalogue, { files: { status: 404 } });
    try {
      const index = await showRow(app, catalogue, 'Skada');
      await clickAdd(app, index);
      const box = await waitForMsgBox(app.page);
      assert.equal(box.title, '更新失败');
      assert.equal(box.type, 'warning');
      assert.match(box.content, /404 Not Found/);
      await answerMsgBox(app.page, box.buttons[0]);
      assert.notEqual(await buttonOf(app, index), '安装成功');
      assert.equal(fs.existsSync(path.join(addons, 'Skada')), false);
    } finally {
      await setFaults(catalogue, {});
    }
  });

  test('an archive without the add-on\'s .toc file installs; the stamp failure is logged', async () => {
    const index = await showRow(app, catalogue, 'Omen');
    await clickAdd(app, index);
    await waitForButton(app, index, '安装成功');
    assert.ok(fs.existsSync(path.join(addons, 'Omen', 'OmenClassic.toc')));
    assert.doesNotMatch(fs.readFileSync(path.join(addons, 'Omen', 'OmenClassic.toc'), 'utf8'), /Ferrule-Version/);
    await app.child.waitForOutput(/Omen\.toc/);
  });
});

describe('an archive whose top folder is not named after the add-on', () => {
  test('extracts, logs the stamp failure and ends with 安装成功', async () => {
    const catalogue = await startCatalogue();
    const root = tempDir();
    const config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    const addons = path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');
    const app = await startApp({ serviceUrl: catalogue.url, root, config });
    try {
      await waitForList(app.page, '推荐', await listedNames(catalogue, { module_id: '-1' }));
      // The row names the add-on "PostalClassic"; its archive holds the folder "Postal".
      const index = await showRow(app, catalogue, 'Postal');
      await app.page.evaluate((i) => {
        document.querySelectorAll('#categoryAddons > .ul-c-li')[i].setAttribute('data-name', 'PostalClassic');
      }, index);
      await clickAdd(app, index);
      await waitForButton(app, index, '安装成功');
      assert.ok(fs.existsSync(path.join(addons, 'Postal', 'Postal.toc')));
      assert.equal(fs.existsSync(path.join(addons, 'PostalClassic')), false);
      assert.doesNotMatch(fs.readFileSync(path.join(addons, 'Postal', 'Postal.toc'), 'utf8'), /Ferrule-Version/);
      await app.child.waitForOutput(/PostalClassic\/PostalClassic\.toc/);
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});

describe('an archive whose later entry has a bad checksum', () => {
  test('installs nothing: the button says 解压失败 and the list does not show it', async () => {
    const root = tempDir();
    const data = copyCatalogue(root, (files, folder) => {
      writeZip(path.join(folder, 'addons', 'Skada.zip'), [
        { name: 'Skada/' },
        { name: 'Skada/Skada.toc', data: '## Title: Skada\n' },
        { name: 'Skada_Options/Options.lua', data: 'options' },
        { name: 'Skada/Core.lua', data: 'core', deflate: true, crc: 0x12345678 },
      ]);
    });
    const catalogue = await startCatalogue({ data });
    const config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    const addons = path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');
    const before = fs.readdirSync(addons).sort();
    const app = await startApp({ serviceUrl: catalogue.url, root, config });
    try {
      await waitForList(app.page, '推荐', await listedNames(catalogue, { module_id: '-1' }));
      const index = await showRow(app, catalogue, 'Skada');
      await clickAdd(app, index);
      await waitForButton(app, index, '解压失败');
      assert.deepEqual(fs.readdirSync(addons).sort(), before);
      assert.deepEqual(fs.readdirSync(path.join(app.tmp, 'veltro-download')), []);
      // The refresh has re-read the folder when the call's promise settles.
      await app.page.evaluate(() => view.onClickCheckUpdate());
      const dirs = await app.page.evaluate(() => [...document.querySelectorAll('#addon_list [data-dir]')]
        .map((e) => e.getAttribute('data-dir')));
      assert.equal(dirs.includes('Skada'), false);
      assert.equal(dirs.length, 7);
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});
