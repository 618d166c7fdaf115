// The status-bar menu's bulk deletions copy all saved settings aside first, and stop when
// that fails; the restore dialog puts them back.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { makeGame, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import {
  addonsDirOf, gameFolderOf, waitForCount, writeSetting,
} from '../lib/installed.js';
import {
  checkSnapshotFiles, filesBelow, openRestoreDialog, readManifest, restoreFromDialog, sha256, snapshotIds,
} from '../lib/snapshots.js';
import { startStatusArea } from '../lib/status_area.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';

async function expectBox(page, expected, answer = '确定') {
  const box = await waitForMsgBox(page);
  for (const [key, value] of Object.entries(expected)) {
    if (value instanceof RegExp) assert.match(box[key], value, key);
    else assert.deepEqual(box[key], value, key);
  }
  await answerMsgBox(page, answer);
  return box;
}

describe('the bulk deletions and snapshots', () => {
  let area;
  let catalogue;
  let started = 0;
  const apps = [];

  // The sample game with a second account's settings; `prepare(root)` runs before the start.
  async function launch(prepare = () => {}) {
    const root = tempDir();
    const exe = makeGame(root);
    const game = gameFolderOf(exe);
    writeSetting(game, 'SECOND', 'Questie.lua', 'Questie = { second = true }\n');
    prepare(root);
    const config = { user_name: '', token: '', local_exe_path: exe, server: '' };
    const app = await startApp({ serviceUrl: catalogue.url, root, config, env: area.env });
    apps.push(app);
    await area.waitForItem(++started);
    await waitForCount(app.page, 7);
    return { app, exe, game };
  }

  before(async () => {
    area = await startStatusArea();
    catalogue = await startCatalogue();
  });
  after(async () => {
    for (const app of apps) await app.stop();
    await catalogue?.stop();
    await area?.stop();
  });

  test('delete-settings copies every settings file aside; the dialog puts them back', async () => {
    const { app, game } = await launch();
    const wtf = path.join(game, 'WTF', 'Account');
    const settings = filesBelow(wtf);
    assert.equal(Object.keys(settings).length, 9);

    await area.choose('删除所有插件配置');
    await expectBox(app.page, { title: '插件配置', content: '确认删除所有插件配置吗?' });
    await expectBox(app.page, { title: '插件配置', content: '删除成功' });
    assert.deepEqual(filesBelow(wtf), {});

    const ids = snapshotIds(app);
    assert.equal(ids.length, 1);
    assert.match(ids[0], /-delete-all-settings$/);
    const manifest = checkSnapshotFiles(app, ids[0], Object.fromEntries(Object.entries(settings)
      .map(([p, bytes]) => [`WTF/Account/${p}`, Buffer.from(bytes, 'latin1')])));
    assert.equal(manifest.operation, 'delete-all-settings');
    assert.deepEqual(manifest.addons, []);

    const dialog = await openRestoreDialog(app.page);
    assert.deepEqual(dialog.rows.map((r) => [r.operation, r.addons, r.files]), [['删除所有插件配置', '', '9 个文件']]);
    await restoreFromDialog(app.page, ids[0]);
    await expectBox(app.page, { type: 'information', title: '配置恢复', content: '已恢复 9 个文件' });
    assert.deepEqual(filesBelow(wtf), settings);
  });

  test('a settings file named in GBK is kept too, and comes back as the same bytes', async () => {
    // 测试.lua in GBK, as Chinese add-ons name their files.
    const name = Buffer.concat([Buffer.from([0xb2, 0xe2, 0xca, 0xd4]), Buffer.from('.lua')]);
    const content = Buffer.from([0x54, 0x3d, 0x27, 0xb2, 0xe2, 0x27, 0x0a]);
    const { app, game } = await launch();
    const folder = path.join(game, 'WTF', 'Account', 'SECOND', 'SavedVariables');
    const file = Buffer.concat([Buffer.from(folder + '/'), name]);
    fs.writeFileSync(file, content);
    const names = () => fs.readdirSync(folder, { encoding: 'buffer' }).map((n) => n.toString('hex')).sort();
    const before = names();

    await area.choose('删除所有插件配置');
    await expectBox(app.page, { title: '插件配置', content: '确认删除所有插件配置吗?' });
    await expectBox(app.page, { title: '插件配置', content: '删除成功' });
    assert.deepEqual(names(), []);

    const [id] = snapshotIds(app);
    const entry = readManifest(app, id).files.find((f) => f.pathBytes);
    assert.deepEqual(entry, {
      path: 'WTF/Account/SECOND/SavedVariables/\ufffd\ufffd\ufffd\ufffd.lua',
      pathBytes: 'WTF/Account/SECOND/SavedVariables/%B2%E2%CA%D4.lua',
      size: content.length,
      sha256: sha256(content),
    });
    await openRestoreDialog(app.page);
    await restoreFromDialog(app.page, id);
    await expectBox(app.page, { type: 'information', title: '配置恢复', content: '已恢复 10 个文件' });
    assert.deepEqual(names(), before);
    assert.deepEqual(fs.readFileSync(file), content);
  });

  test('delete-all copies the settings aside before the AddOns folder goes', async () => {
    const { app, exe, game } = await launch();
    const wtf = path.join(game, 'WTF', 'Account');
    const settings = filesBelow(wtf);
    await area.choose('删除所有插件和插件配置');
    await expectBox(app.page, { title: '插件和插件配置', content: '确认删除所有插件和插件配置吗?' });
    await expectBox(app.page, { title: '插件和插件配置', content: '删除成功' });
    assert.ok(!fs.existsSync(addonsDirOf(exe)));
    const ids = snapshotIds(app);
    assert.equal(ids.length, 1);
    assert.match(ids[0], /-delete-all$/);
    assert.equal(Object.keys(checkSnapshotFiles(app, ids[0], Object.fromEntries(Object.entries(settings)
      .map(([p, bytes]) => [`WTF/Account/${p}`, Buffer.from(bytes, 'latin1')]))).files).length, 9);
  });

  test('with a data folder that cannot be written both stop before deleting anything', async () => {
    const { app, exe, game } = await launch((root) => {
      fs.mkdirSync(path.join(root, 'home', '.local', 'share'), { recursive: true });
      fs.writeFileSync(path.join(root, 'home', '.local', 'share', 'veltro'), 'not a folder');
    });
    const wtf = path.join(game, 'WTF', 'Account');
    const settings = filesBelow(wtf);
    const addons = filesBelow(addonsDirOf(exe));

    await area.choose('删除所有插件和插件配置');
    await expectBox(app.page, { title: '插件和插件配置', content: '确认删除所有插件和插件配置吗?' });
    await expectBox(app.page, {
      type: 'warning', title: '插件和插件配置', content: /^无法备份插件配置，所以没有删除任何文件。\n./, buttons: ['确定'],
    });
    await area.choose('删除所有插件配置');
    await expectBox(app.page, { title: '插件配置', content: '确认删除所有插件配置吗?' });
    await expectBox(app.page, {
      type: 'warning', title: '插件配置', content: /^无法备份插件配置，所以没有删除任何文件。\n./, buttons: ['确定'],
    });
    assert.deepEqual(filesBelow(addonsDirOf(exe)), addons);
    assert.deepEqual(filesBelow(wtf), settings);
    assert.match(app.child.output, /snapshot before delete-all failed: /);
    assert.match(app.child.output, /snapshot before delete-all-settings failed: /);
  });
});
