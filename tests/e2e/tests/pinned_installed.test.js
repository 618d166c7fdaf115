// The update check's answer as the installed list uses it: what is sent, which answers count,
// how names match, and what a deletion shows after a failed check.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startAnswerProxy } from '../lib/answer_proxy.js';
import { domClick, requestCount, showRow } from '../lib/catalogue.js';
import {
  copyCatalogue, loginToken, makeGame, startApp, startCatalogue, tempDir,
} from '../lib/harness.js';
import {
  addonsDirOf, clickInItem, readList, waitForCount, waitForCounters, writeAddon,
} from '../lib/installed.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';

const kCheck = 'app/addons/get_list_by_names';
// An installed add-on whose Name line differs from its folder name, in letters that have
// upper and lower cases outside ASCII.
const kName = 'ÄrgerЁж';

const record = (name, version) => ({ name, version, path: `http://127.0.0.1:9/files/${name}.zip` });
const envelope = (data) => ({ code: 0, message: '', data });

// The marked items as name -> version.
const marks = (list) => Object.fromEntries(list.items.filter((i) => i.update).map((i) => [i.name, i.version]));

describe('the update check as the installed list uses it', () => {
  let catalogue;
  let proxy;
  let app;

  before(async () => {
    const root = tempDir();
    // The catalogue also offers the add-on under its name in other letter cases.
    const data = copyCatalogue(root, (files, folder) => {
      const omen = files.addons.find((a) => a.name === 'Omen');
      files.addons.push({ ...omen, id: 999, topicId: 9990, name: 'äRGERёЖ', recommended: false });
      fs.cpSync(path.join(folder, 'addons', 'Omen'), path.join(folder, 'addons', 'äRGERёЖ'), { recursive: true });
    });
    catalogue = await startCatalogue({ data });
    proxy = await startAnswerProxy(catalogue);
    const exe = makeGame(root);
    writeAddon(addonsDirOf(exe), 'Moved', [`## Name: ${kName}`, '## Title: Ärger']);
    writeAddon(addonsDirOf(exe), 'Plain', ['## Title: Plain']);
    app = await startApp({
      serviceUrl: proxy.url, root,
      config: { user_name: 'veltro', token: await loginToken(catalogue), local_exe_path: exe, server: '' },
    });
    await waitForCounters(app.page, 9, 4);
  });
  after(async () => {
    await app?.stop();
    await proxy?.stop();
    await catalogue?.stop();
  });

  const refresh = () => app.page.evaluate(() => view.onClickCheckUpdate());

  test('the names field and the item carry the Name line, not the folder name', async () => {
    const items = proxy.sent(kCheck)[0].get('names').split(',');
    assert.ok(items.includes(`${kName}-0`), items.join(','));
    assert.deepEqual(items.filter((i) => i.startsWith('Moved')), []);
    assert.ok((await readList(app.page)).items.some((i) => i.name === kName));
  });

  const answers = [
    {
      name: 'a 500 with a valid envelope is used; non-ASCII names match without regard to case',
      status: 500,
      data: [record('äRGERёЖ', 3)],
      canUpdate: '1',
      marks: { [kName]: '3' },
    },
    {
      name: 'a record that matches no add-on still counts; the folder name matches nothing',
      status: 200,
      data: [record('äRGERёЖ', 3), record('moved', 5), record('questie', 99), record('Nobody', 1)],
      canUpdate: '4',
      marks: { [kName]: '3', Questie: '99' },
    },
  ];
  for (const a of answers) {
    test(a.name, async () => {
      proxy.answer(kCheck, a.status, envelope(a.data));
      try {
        await refresh();
      } finally {
        proxy.pass(kCheck);
      }
      const list = await readList(app.page);
      assert.equal(list.addons, '9');
      assert.equal(list.canUpdate, a.canUpdate);
      assert.deepEqual(marks(list), a.marks);
    });
  }

  test('the catalogue row in other letter cases is the installed add-on: the foreign question', async () => {
    const index = await showRow(app.page, catalogue, 'äRGERёЖ');
    const signed = requestCount(catalogue, 'POST', 'app/addons/get_signed_url');
    await domClick(app.page, '#categoryAddons > .ul-c-li .add', index);
    assert.deepEqual(await waitForMsgBox(app.page), {
      type: 'question', title: 'Veltro for 经典旧世', content: '发现非本站资源\n是否使用本站最新版本？', buttons: ['确定', '取消'],
    });
    await answerMsgBox(app.page, '取消');
    // The cancelled install sent nothing: the next search's answer arrives after it would have.
    await showRow(app.page, catalogue, 'Omen');
    assert.equal(requestCount(catalogue, 'POST', 'app/addons/get_signed_url'), signed);
  });

  test('deleting the add-on takes its lower-cased name out of the update map', async () => {
    await clickInItem(app.page, kName, '.list-icon-delete');
    await waitForCounters(app.page, 8, 3);
    assert.deepEqual(marks(await readList(app.page)), { Questie: '99' });
  });

  test('one field that does not decode fails the whole check; the view stays', async () => {
    const before = await readList(app.page);
    proxy.answer(kCheck, 200, envelope([record('questie', 99), { name: 'Atlas', version: 'ten' }]));
    try {
      await refresh();
    } finally {
      proxy.pass(kCheck);
    }
    assert.deepEqual(await readList(app.page), before);
    assert.match(app.child.output, /\[error\].*version/);
  });

  test('after the failed check a deletion shows 0 updates; the old marks stay', async () => {
    await clickInItem(app.page, 'Plain', '.list-icon-delete');
    await waitForCount(app.page, 7);
    await waitForCounters(app.page, 7, 0);
    assert.deepEqual(marks(await readList(app.page)), { Questie: '99' });
  });
});
