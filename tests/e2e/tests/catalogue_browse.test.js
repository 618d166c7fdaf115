import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { catalogueRows, currentLabel, domClick, listedNames, requestCount, waitForList } from '../lib/catalogue.js';
import {
  copyCatalogue, gameConfig, setFaults, startApp, startCatalogue, tempDir, waitForOpened,
} from '../lib/harness.js';

const settle = () => new Promise((r) => setTimeout(r, 600));
const trickyName = 'Tag<b>&"\'</b>x'.replace('/', '');  // no slash: it is also a folder name

describe('catalogue browsing', () => {
  let root;
  let catalogue;
  let app;
  let recommended;

  before(async () => {
    root = tempDir();
    const data = copyCatalogue(root, (files, folder) => {
      // A category whose parent names no category, and an add-on with markup in its name.
      files.categories.push({ id: 77, turn: 0, detail: '', name: '孤儿', appName: '孤儿', parent: 404 });
      const tagged = { ...files.addons.find((a) => a.name === 'Omen'), id: 999, topicId: 4242, name: trickyName, recommended: true };
      files.addons.push(tagged);
      fs.cpSync(path.join(folder, 'addons', 'Omen'), path.join(folder, 'addons', trickyName), { recursive: true });
    });
    catalogue = await startCatalogue({ data });
    const config = gameConfig(root);
    // Installed copies: another letter case at the catalogue's version, and an older stamp.
    const addons = path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');
    fs.mkdirSync(path.join(addons, 'bartender4'));
    fs.writeFileSync(path.join(addons, 'bartender4', 'bartender4.toc'), '## Title: Bartender4\n## Ferrule-Version: 12\n');
    fs.mkdirSync(path.join(addons, 'XPERL'));
    fs.writeFileSync(path.join(addons, 'XPERL', 'XPERL.toc'), '## Title: XPerl\n## Ferrule-Version: 14\n');
    app = await startApp({ serviceUrl: catalogue.url, root, config, env: { TZ: 'Asia/Shanghai' } });
    recommended = await listedNames(catalogue, { module_id: '-1' });
    await waitForList(app.page, '推荐', recommended);
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
  });

  test('the category bar shows the two-level tree after the fixed items', async () => {
    const bar = await app.page.evaluate(() => [...document.querySelectorAll('#categoryList > .item')].map((item) => ({
      id: item.getAttribute('data-id'),
      title: item.querySelector('.title').textContent.trim(),
      titleId: item.querySelector('.title').getAttribute('data-id'),
      menu: [...item.querySelectorAll('popup.menu > .menu-item')].map((m) => [m.getAttribute('data-id'), m.textContent]),
    })));
    assert.deepEqual(bar, [
      { id: null, title: '推荐', titleId: '-1', menu: [] },
      { id: null, title: '最新', titleId: '-2', menu: [] },
      { id: '1', title: '界面增强', titleId: '', menu: [['11', '动作条'], ['12', '头像框体'], ['13', '背包']] },
      { id: '2', title: '任务地图', titleId: '', menu: [['21', '任务追踪'], ['22', '地图']] },
      { id: '3', title: '战斗辅助', titleId: '', menu: [['31', '伤害统计'], ['32', '技能监控'], ['33', '仇恨'], ['34', '团队副本']] },
      { id: '4', title: '职业插件', titleId: '', menu: [['41', '猎人'], ['42', '法师'], ['43', '术士']] },
      { id: '5', title: '实用工具', titleId: '5', menu: [] },
    ]);
  });

  test('the recommended list marks installed add-ons by name case and version', async () => {
    const rows = Object.fromEntries((await catalogueRows(app.page)).map((r) => [r.name, r]));
    assert.equal(await currentLabel(app.page), '推荐');
    assert.equal(rows.Bartender4.button, '已安装');  // "bartender4" stamped 12, catalogue 12
    assert.equal(rows.XPerl.button, '下载');          // "XPERL" stamped 14, catalogue 15
    assert.equal(rows.Bagnon.button, '已安装');       // stamped 10, catalogue 10
    assert.equal(rows.WeakAuras.button, '下载');      // installed without a stamp
    assert.equal(rows.Bartender4.date, '2019-08-27');  // 1566864000000 in UTC+8
  });

  test('a name with markup is shown as text and read back unchanged from data-name', async () => {
    const row = (await catalogueRows(app.page)).find((r) => r.topic === '4242');
    assert.equal(row.name, trickyName);
    assert.equal(row.title, trickyName);
    assert.equal(await app.page.evaluate(() => document.querySelector('#categoryAddons b')), null);
  });

  test('a category title and a popup entry fill the list and the label', async () => {
    await domClick(app.page, '#categoryList .item[data-id="5"] .title');
    await waitForList(app.page, '实用工具', await listedNames(catalogue, { module_id: '5' }));
    // The label is the title's text as passed, line breaks of the markup included.
    assert.equal(await currentLabel(app.page), await app.page.evaluate(() =>
      document.querySelector('#categoryList .item[data-id="5"] .title').textContent));
    await domClick(app.page, '#categoryList .menu-item[data-id="22"]');
    await waitForList(app.page, '地图', await listedNames(catalogue, { module_id: '22' }));
    await app.child.waitForOutput('22 地图 onCategoryClick');
  });

  test('a parent title sends no request and leaves list and label alone', async () => {
    const before = requestCount(catalogue, 'POST', 'app/addons/get_list_by_module_id');
    const shown = await catalogueRows(app.page);
    await domClick(app.page, '#categoryList .item[data-id="1"] > .title');
    // A title's text keeps the page's line breaks, which the log writes as \n.
    await app.child.waitForOutput(/ 界面增强(?:\s|\\n)+onCategoryClick/);
    await settle();
    assert.equal(requestCount(catalogue, 'POST', 'app/addons/get_list_by_module_id'), before);
    assert.deepEqual(await catalogueRows(app.page), shown);
    assert.equal(await currentLabel(app.page), '地图');
  });

  test('a search sends the trimmed word and shows it as the label', async () => {
    await app.page.evaluate(() => {
      const box = document.getElementById('keywordSearch');
      box.value = '  Bag \u3000';
      box.dispatchEvent(new KeyboardEvent('keyup', { key: 'Enter' }));
    });
    const names = await listedNames(catalogue, { keyword: 'Bag' });
    assert.ok(names.length > 0);
    await waitForList(app.page, 'Bag', names);
    assert.equal(await currentLabel(app.page), 'Bag');
  });

  test('a search of spaces only does nothing', async () => {
    const before = requestCount(catalogue, 'POST', 'app/addons/get_list_by_keyword');
    await app.page.evaluate(() => view.onKeywordSearch('   '));
    await app.child.waitForOutput('onKeywordSearch    ');
    await settle();
    assert.equal(requestCount(catalogue, 'POST', 'app/addons/get_list_by_keyword'), before);
    assert.equal(await currentLabel(app.page), 'Bag');
  });

  test('a title click opens the topic page', async () => {
    await domClick(app.page, '#categoryAddons .item-title', 0);
    const [first] = await catalogueRows(app.page);
    const page = `${catalogue.url}topic/${first.topic}-1`;
    assert.deepEqual(await waitForOpened(app, 1), [page]);
  });

  test('answers are shown in the order they arrive', async () => {
    await setFaults(catalogue, { 'app/addons/get_list_by_module_id': { delayMs: 1500 } });
    await domClick(app.page, '#categoryList .item[data-id="5"] .title');
    await app.child.waitForOutput(/(5(?:\s|\\n)+实用工具(?:\s|\\n)+onCategoryClick[^]*){2}/);
    await app.page.evaluate(() => view.onKeywordSearch('Omen'));
    await waitForList(app.page, 'Omen', await listedNames(catalogue, { keyword: 'Omen' }));
    // The slower category answer arrives last and wins.
    await setFaults(catalogue, {});
    await waitForList(app.page, '实用工具', await listedNames(catalogue, { module_id: '5' }));
  });

  test('a failed list request empties the list and still sets the label', async () => {
    await setFaults(catalogue, { 'app/addons/get_list_by_module_id': { status: 500, nonJson: true } });
    try {
      await domClick(app.page, '#categoryList .menu-item[data-id="11"]');
      await waitForList(app.page, '动作条', []);
    } finally {
      await setFaults(catalogue, {});
    }
  });
});
