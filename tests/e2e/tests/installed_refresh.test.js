// A background refresh of the installed list whose update check the catalogue has not yet
// answered: the page's operations go on meanwhile, and what they change is not undone when
// the answer comes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { domClick, listedNames, showRow, waitForInstallButton, waitForList } from '../lib/catalogue.js';
import { gameConfig, loginToken, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import { startHoldProxy } from '../lib/hold_proxy.js';
import { addonsDirOf, clickInItem, readList, waitForCount, writeAddon } from '../lib/installed.js';

const names = async (page) => (await readList(page)).items.map((i) => i.name);

describe('a refresh waiting on the update check', () => {
  let catalogue;
  let proxy;
  let app;
  let addons;
  let held;

  before(async () => {
    const root = tempDir();
    catalogue = await startCatalogue();
    proxy = await startHoldProxy(catalogue);
    const config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    addons = addonsDirOf(config.local_exe_path);
    writeAddon(addons, 'Gone', ['## Title: gone']);  // no saved settings: deleting asks nothing
    app = await startApp({ serviceUrl: proxy.url, root, config });
    await waitForCount(app.page, 8);
    await waitForList(app.page, '推荐', await listedNames(catalogue, { module_id: '-1' }));
  });
  after(async () => {
    await app?.stop();
    await proxy?.stop();
    await catalogue?.stop();
  });

  test('a search and a delete answer while the check is held', async () => {
    held = proxy.hold('app/addons/get_list_by_names');
    // A finished install refreshes the list on a task of its own.
    const index = await showRow(app.page, catalogue, 'Dominos');
    await domClick(app.page, '#categoryAddons > .ul-c-li .add', index);
    await waitForInstallButton(app.page, index, '安装成功');
    await held.arrived;

    await app.page.evaluate(() => view.onKeywordSearch('Bagnon'));
    await waitForList(app.page, 'Bagnon', await listedNames(catalogue, { keyword: 'Bagnon' }));

    await clickInItem(app.page, 'Gone', '.list-icon-delete');
    await waitForCount(app.page, 7);
    assert.ok(!fs.existsSync(path.join(addons, 'Gone')));
    assert.ok(!(await names(app.page)).includes('Dominos'));
  });

  test('the answer then shows the install and not the deleted add-on', async () => {
    held.release();
    await app.page.waitFor(() => [...document.querySelectorAll('#addon_list > li')]
      .some((li) => li.dataset.name === 'Dominos'), { message: 'Dominos in the installed list' });
    const shown = await names(app.page);
    assert.ok(!shown.includes('Gone'), shown.join(','));
    assert.equal((await readList(app.page)).addons, '8');
  });
});
