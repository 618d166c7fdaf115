// A first start without the catalogue: the player is told in words what is wrong and what
// to do, the installed add-ons are listed from the disk all the same, and the catalogue's
// update marks come once it answers. The log goes to the player's state folder as well.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { freePort, gameConfig, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import { domClick } from '../lib/catalogue.js';
import { clickInItem, readList, waitForCounters } from '../lib/installed.js';
import { answerMsgBox, keepShot, waitForMsgBox } from '../lib/view.js';

const logLine = /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(info|error|fatal)\] /;

describe('a first start with the catalogue down', () => {
  let port;
  let url;
  let app;
  let catalogue;
  const token = 'tok-never-logged-7d41';
  const password = 'pw-never-logged-93ac';

  before(async () => {
    port = await freePort();
    url = `http://127.0.0.1:${port}/`;
    const root = tempDir();
    const config = { ...gameConfig(root), user_name: 'veltro', token };
    app = await startApp({ serviceUrl: url, root, config });
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
  });

  const words = () => `无法连接 ${url} 的插件目录服务。请检查网络连接；服务地址由 VELTRO_SERVICE_URL 设置，详见 README。`;

  test('the update check says that the catalogue cannot be reached, then the request', async () => {
    const box = await waitForMsgBox(app.page);
    assert.equal(box.type, 'warning');
    assert.equal(box.title, 'Veltro for 经典旧世');
    const lines = box.content.split('\n');
    assert.equal(lines.length, 2, box.content);
    assert.equal(lines[0], words());
    assert.ok(lines[1].startsWith(`GET ${url}update/check/PC-mac: `), lines[1]);
    assert.deepEqual(box.buttons, ['确定']);
    await answerMsgBox(app.page, '确定');
  });

  test('the installed add-ons are listed from the disk without update marks', async () => {
    await waitForCounters(app.page, 7, 0);
    const list = await readList(app.page);
    assert.equal(list.items.length, 7);
    assert.deepEqual(list.items.filter((i) => i.update), []);
  });

  test('the catalogue pane says the same over its empty list', async () => {
    const notice = await app.page.waitFor(() => {
      const n = document.getElementById('catalogueNotice');
      return n && !n.hidden && n.getBoundingClientRect().height > 0 ? n.textContent : null;
    }, { message: 'the notice over the catalogue list' });
    const lines = notice.split('\n');
    assert.equal(lines[0], words());
    assert.ok(lines[1].startsWith(`POST ${url}app/addons/get_list_by_module_id: `), lines[1]);
    assert.equal(await app.page.evaluate(() => document.querySelectorAll('#categoryAddons > *').length), 0);
    await keepShot(app.page, 'catalogue-down');
  });

  test('the login says the same', async () => {
    const answer = await app.page.evaluate((p) => view.login('veltro', p), password);
    const lines = String(answer).split('\n');
    assert.equal(lines[0], words());
    assert.ok(lines[1].startsWith(`POST ${url}app/login: `), lines[1]);
  });

  test('once the catalogue answers, a refresh marks the updates', async () => {
    catalogue = await startCatalogue({ port });
    await app.page.click('#checkUpdate');
    await waitForCounters(app.page, 7, 4);
    const list = await readList(app.page);
    assert.equal(list.items.length, 7);
    assert.deepEqual(list.items.filter((i) => i.update).map((i) => i.name).sort(),
      ['DBM-Core', 'Details', 'Questie', 'WeakAuras']);
  });

  test('the next list that arrives takes the notice away', async () => {
    await app.page.click('#categoryList .title[data-id="-1"]');
    await app.page.waitFor(() => document.querySelectorAll('#categoryAddons > .ul-c-li').length > 0
      && document.getElementById('catalogueNotice').hidden, { message: 'rows and no notice' });
  });

  test('with the catalogue gone again, an update and an install say the same', async () => {
    await catalogue.stop();
    catalogue = null;
    await clickInItem(app.page, 'DBM-Core', '.can-up');
    const update = await waitForMsgBox(app.page);
    assert.equal(update.type, 'warning');
    const [updateWords, updateRequest] = update.content.split('\n');
    assert.equal(updateWords, words());
    assert.ok(updateRequest.startsWith(`POST ${url}app/addons/get_signed_url: `), updateRequest);
    await answerMsgBox(app.page, '确定');

    const row = await app.page.evaluate(() => [...document.querySelectorAll('#categoryAddons > .ul-c-li')]
      .findIndex((r) => r.querySelector('.add').textContent.trim() === '下载'));
    assert.ok(row >= 0);
    await domClick(app.page, '#categoryAddons > .ul-c-li .add', row);
    const install = await waitForMsgBox(app.page);
    assert.equal(install.type, 'warning');
    assert.equal(install.content, update.content);
    await answerMsgBox(app.page, '确定');
  });

  test('the log file holds every log line of standard error, and no secret', async () => {
    const file = path.join(app.home, '.local', 'state', 'veltro', 'veltro.log');
    await app.child.waitForOutput(`[info] log file ${file}`);
    // Read after standard error: the file is written right after it, line for line.
    const printed = app.child.output.split('\n').filter((l) => logLine.test(l));
    const kept = fs.readFileSync(file, 'utf8').split('\n').filter(Boolean);
    assert.ok(printed.length > 10, printed.join('\n'));
    for (const line of kept) assert.match(line, logLine);
    assert.deepEqual(kept.slice(0, printed.length), printed);
    assert.ok(kept.some((l) => l.includes(`[error] fillCategories :无法连接 ${url} `)));
    assert.equal((fs.statSync(file).mode & 0o777).toString(8), '600');
    const text = fs.readFileSync(file, 'utf8');
    assert.equal(text.includes(token), false, 'the token');
    assert.equal(text.includes(password), false, 'the password');
  });
});
