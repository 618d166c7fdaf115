// The installed list: scan, update check, marks, order and counters.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { requestCount } from '../lib/catalogue.js';
import { makeGame, setFaults, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import { addonsDirOf, readList, waitForCount, waitForCounters, writeAddon } from '../lib/installed.js';

const config = (exe) => ({ user_name: '', token: '', local_exe_path: exe, server: '' });
const checkRequests = (catalogue) => requestCount(catalogue, 'POST', 'app/addons/get_list_by_names');

describe('an empty AddOns folder', () => {
  test('shows no items, counters 0 and 0, and asks the service nothing', async () => {
    const catalogue = await startCatalogue();
    const root = tempDir();
    const exe = makeGame(root, { sample: false });
    const app = await startApp({ serviceUrl: catalogue.url, root, config: config(exe) });
    try {
      await app.child.waitForOutput('加载本地插件....');
      // The refresh runs on the UI thread; its Promise settles when the list is refreshed.
      await app.page.evaluate(() => view.onClickCheckUpdate());
      assert.deepEqual(await readList(app.page), { addons: '0', canUpdate: '0', items: [] });
      assert.equal(checkRequests(catalogue), 0);
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});

describe('the sample game', () => {
  let catalogue;
  let app;
  let addons;

  before(async () => {
    catalogue = await startCatalogue();
    const root = tempDir();
    const exe = makeGame(root);
    addons = addonsDirOf(exe);
    // Shown by its folder name, escaped; a folder with two .toc files; an upper-case extension.
    writeAddon(addons, 'A<&b', ['## Interface: 11302']);
    writeAddon(addons, 'Twin', ['## Title: 1twin one'], { toc: 'One.toc' });
    fs.writeFileSync(path.join(addons, 'Twin', 'Two.toc'), '## Title: 2twin two\n');
    writeAddon(addons, 'Loud', ['## Title: Loud'], { toc: 'Loud.TOC' });
    app = await startApp({ serviceUrl: catalogue.url, root, config: config(exe) });
    await waitForCount(app.page, 10);
    await waitForCounters(app.page, 10, 4);
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
  });

  test('lists updates first, each group in title order, with marks and counters', async () => {
    const list = await readList(app.page);
    assert.equal(list.addons, '10');
    assert.equal(list.canUpdate, '4');
    const base = catalogue.url;
    assert.deepEqual(list.items.map((i) => [i.name, i.update, i.url, i.version]), [
      // With updates: the coloured titles (<span ...) before the Latin one.
      ['Details', true, `${base}files/Details.zip`, '18'],
      ['Questie', true, `${base}files/Questie.zip`, '21'],
      ['DBM-Core', true, `${base}files/DBM-Core.zip`, '30'],
      ['WeakAuras', true, `${base}files/WeakAuras.zip`, '25'],
      // Without: no title (the folder name) first, then digits, colour, Latin, Chinese.
      // Bagnon and Atlas carry the catalogue's version: the names field sent it.
      ['A<&b', false, null, null],
      ['Twin', false, null, null],
      ['Twin', false, null, null],
      ['Atlas', false, null, null],
      ['Bagnon', false, null, null],
      ['MyChatTweaks', false, null, null],
    ]);
    assert.equal(list.items[4].title, 'A&lt;&amp;b');
    assert.deepEqual(list.items.slice(5, 7).map((i) => i.title), ['1twin one', '2twin two']);
  });

  test('a failed check keeps the list, the view and the counters', async () => {
    const before = await readList(app.page);
    writeAddon(addons, 'Zeta', ['## Title: zeta']);
    const requests = checkRequests(catalogue);
    await setFaults(catalogue, { 'app/addons/get_list_by_names': { status: 500, nonJson: true } });
    // What the refresh button calls; its Promise settles once the operation has returned.
    await app.page.evaluate(() => view.onClickCheckUpdate());
    assert.ok(checkRequests(catalogue) > requests);
    assert.deepEqual(await readList(app.page), before);
    await setFaults(catalogue, {});
  });

  test('the refresh button re-reads the folder and asks again', async () => {
    await app.page.click('#checkUpdate');
    await waitForCount(app.page, 11);
    const list = await readList(app.page);
    assert.equal(list.canUpdate, '4');
    assert.deepEqual(list.items.slice(-3).map((i) => i.name), ['Bagnon', 'Zeta', 'MyChatTweaks']);
  });

  test('a refusal with records still marks them', async () => {
    await setFaults(catalogue, { 'app/addons/get_list_by_names': { code: 1, message: '拒绝' } });
    try {
      fs.rmSync(path.join(addons, 'Zeta'), { recursive: true });
      await app.page.click('#checkUpdate');
      await waitForCount(app.page, 10);
      assert.equal((await readList(app.page)).canUpdate, '4');
    } finally {
      await setFaults(catalogue, {});
    }
  });
});

describe('odd .toc files', () => {
  test('a FIFO and a device are left out, and a title left as read shows as text', async () => {
    const catalogue = await startCatalogue();
    const root = tempDir();
    const exe = makeGame(root, { sample: false });
    const addons = addonsDirOf(exe);
    // A FIFO nobody writes to would block the reading; /dev/zero would never end.
    fs.mkdirSync(path.join(addons, 'Fifo'), { recursive: true });
    execFileSync('mkfifo', [path.join(addons, 'Fifo', 'Fifo.toc')]);
    fs.mkdirSync(path.join(addons, 'Zero'), { recursive: true });
    fs.symlinkSync('/dev/zero', path.join(addons, 'Zero', 'Zero.toc'));
    // Title-zhCN converts to nothing, so the list shows Title as the file has it.
    writeAddon(addons, 'Entity', ['## Title: a&amp;b', '## Title-zhCN: ()']);
    writeAddon(addons, 'Plain', ['## Title: plain']);
    const app = await startApp({ serviceUrl: catalogue.url, root, config: config(exe) });
    try {
      await waitForCount(app.page, 2);
      const list = await readList(app.page);
      assert.deepEqual(list.items.map((i) => [i.name, i.title]), [
        ['Entity', 'a&amp;amp;b'],
        ['Plain', 'plain'],
      ]);
      await app.child.waitForOutput('Fifo.toc: not a regular file; the add-on is not listed');
      await app.child.waitForOutput('Zero.toc: not a regular file; the add-on is not listed');
    } finally {
      await app.stop();
      await catalogue.stop();
    }
  });
});
