// Saved settings are copied aside before a deletion or an update takes them, and the
// restore dialog of the installed list puts them back.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { domClick, showRow, waitForInstallButton } from '../lib/catalogue.js';
import {
  gameConfig, loginToken, makeGame, startApp, startCatalogue, tempDir,
} from '../lib/harness.js';
import {
  addonsDirOf, clickInItem, gameFolderOf, waitForCount, waitForCounters, writeAddon, writeSetting,
} from '../lib/installed.js';
import {
  checkSnapshotFiles, dataFolderOf, dialogOpen, filesBelow, openRestoreDialog, readManifest, restoreFromDialog,
  sha256, snapshotIds, snapshotsFolderOf,
} from '../lib/snapshots.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';

const sv = (account, file) => `WTF/Account/${account}/SavedVariables/${file}`;

// Waits for a box, checks what it says and presses its first button (or the one named).
async function expectBox(page, expected, answer = null) {
  const box = await waitForMsgBox(page);
  for (const [key, value] of Object.entries(expected)) {
    if (value instanceof RegExp) assert.match(box[key], value, key);
    else assert.deepEqual(box[key], value, key);
  }
  await answerMsgBox(page, answer ?? box.buttons[0]);
  return box;
}

// A game without the sample's add-ons: Foo with settings in two accounts, Bar with one.
function writeGame(root) {
  const exe = makeGame(root, { sample: false });
  const game = gameFolderOf(exe);
  const addons = addonsDirOf(exe);
  for (const name of ['Foo', 'Bar', 'Baz']) writeAddon(addons, name, [`## Title: ${name}`]);
  const settings = {
    [sv('ONE', 'Foo.lua')]: 'Foo = { one = 1 }\n',
    [sv('ONE', 'Foo.lua.bak')]: 'Foo = { one = 0 }\n',
    [sv('TWO', 'Foo.lua')]: 'Foo = { two = "\u00e9\u4e2d" }\n',
    [sv('ONE', 'Bar.lua')]: 'Bar = {}\n',
    [sv('TWO', 'Baz.lua')]: 'Baz = {}\n',
  };
  for (const [p, content] of Object.entries(settings)) {
    const [, , account, , file] = p.split('/');
    writeSetting(game, account, file, content);
  }
  return { exe, game, addons, settings };
}

const config = (exe) => ({ user_name: '', token: '', local_exe_path: exe, server: '' });

// One catalogue for the whole file: the installed list shows once its check is answered.
let catalogue;
before(async () => {
  catalogue = await startCatalogue();
});
after(async () => {
  await catalogue?.stop();
});

describe('deleting one add-on with its settings, then restoring them', () => {
  let app;
  let game;
  let settings;
  const foo = (s) => Object.fromEntries(Object.entries(s).filter(([p]) => p.includes('/Foo.')));

  before(async () => {
    const root = tempDir();
    let exe;
    ({ exe, game, settings } = writeGame(root));
    app = await startApp({ serviceUrl: catalogue.url, root, config: config(exe) });
    await waitForCount(app.page, 3);
  });
  after(async () => {
    await app?.stop();
  });

  test('the dialog says when there is nothing to restore', async () => {
    assert.deepEqual(await openRestoreDialog(app.page), { empty: '没有可恢复的配置' });
    await app.page.click('#restoreDialog .restore-close');
    assert.equal(await dialogOpen(app.page), false);
  });

  test('answered yes, the settings are copied aside before they go', async () => {
    await clickInItem(app.page, 'Foo', '.list-icon-delete');
    await expectBox(app.page, { title: 'Veltro for 经典旧世', content: '是否同时删除插件配置?' }, '确定');
    await waitForCount(app.page, 2);
    for (const p of Object.keys(foo(settings))) assert.ok(!fs.existsSync(path.join(game, p)), p);
    assert.ok(fs.existsSync(path.join(game, sv('ONE', 'Bar.lua'))));

    const ids = snapshotIds(app);
    assert.equal(ids.length, 1);
    assert.match(ids[0], /^\d{8}T\d{6}\.\d{3}Z-delete-addon$/);
    const manifest = checkSnapshotFiles(app, ids[0], foo(settings));
    assert.equal(manifest.format, 1);
    assert.equal(manifest.operation, 'delete-addon');
    assert.deepEqual(manifest.addons, ['Foo']);
    assert.equal(fs.realpathSync(manifest.gameFolder), fs.realpathSync(game));
    assert.match(manifest.time, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.match(app.child.output, new RegExp(`snapshot ${ids[0].replace(/\./g, '\\.')} written before delete-addon`));
  });

  test('the dialog lists it and puts the files back byte for byte', async () => {
    const [id] = snapshotIds(app);
    const dialog = await openRestoreDialog(app.page);
    assert.equal(dialog.rows.length, 1);
    const [row] = dialog.rows;
    assert.equal(row.id, id);
    assert.equal(row.operation, '删除插件');
    assert.equal(row.addons, 'Foo');
    assert.equal(row.files, '3 个文件');
    const bytes = Object.values(foo(settings)).reduce((n, c) => n + Buffer.byteLength(c), 0);
    assert.equal(row.size, `${bytes} B`);
    assert.match(row.time, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);

    await restoreFromDialog(app.page, id);
    await expectBox(app.page, { type: 'information', title: '配置恢复', content: '已恢复 3 个文件' });
    await app.page.waitFor(() => !document.getElementById('restoreDialog'), { message: 'the dialog closed' });
    for (const [p, content] of Object.entries(foo(settings))) {
      assert.ok(fs.readFileSync(path.join(game, p)).equals(Buffer.from(content)), p);
    }
  });

  test('a file changed since: Cancel keeps it, Ok replaces it after copying it aside', async () => {
    const [id] = snapshotIds(app);
    const changed = path.join(game, sv('ONE', 'Foo.lua'));
    fs.writeFileSync(changed, 'Foo = { changed = true }\n');

    await openRestoreDialog(app.page);
    await restoreFromDialog(app.page, id);
    await expectBox(app.page, {
      type: 'question', title: '配置恢复', content: '有 1 个文件与现有的不同，是否替换?', buttons: ['确定', '取消'],
    }, '取消');
    await expectBox(app.page, { type: 'information', title: '配置恢复', content: '已恢复 0 个文件，保留了 1 个不同的文件' });
    assert.equal(fs.readFileSync(changed, 'utf8'), 'Foo = { changed = true }\n');
    assert.equal(snapshotIds(app).length, 1);

    await openRestoreDialog(app.page);
    await restoreFromDialog(app.page, id);
    await expectBox(app.page, { content: '有 1 个文件与现有的不同，是否替换?' }, '确定');
    await expectBox(app.page, { type: 'information', content: '已恢复 1 个文件' });
    assert.equal(fs.readFileSync(changed, 'utf8'), settings[sv('ONE', 'Foo.lua')]);

    const ids = snapshotIds(app);
    assert.equal(ids.length, 2);
    assert.match(ids[1], /-restore$/);
    const manifest = checkSnapshotFiles(app, ids[1], { [sv('ONE', 'Foo.lua')]: 'Foo = { changed = true }\n' });
    assert.equal(manifest.operation, 'restore');

    // Newest first, each in words.
    const dialog = await openRestoreDialog(app.page);
    assert.deepEqual(dialog.rows.map((r) => [r.id, r.operation]), [[ids[1], '恢复配置前'], [ids[0], '删除插件']]);
    await app.page.click('#restoreDialog .restore-close');
  });
});

describe('snapshots whose manifest or files are not what they claim', () => {
  test('are refused with a warning, and nothing is written anywhere', async () => {
    const root = tempDir();
    const { exe, game } = writeGame(root);
    fs.writeFileSync(path.join(game, 'WTF', 'Config.wtf'), 'SET realmList "x"\n');
    const sentinel = path.join(root, 'outside.lua');
    fs.writeFileSync(sentinel, 'sentinel\n');
    const absolute = path.join(root, 'absolute.lua');
    const app = await startApp({ serviceUrl: catalogue.url, root, config: config(exe) });
    try {
      const folder = snapshotsFolderOf(app);
      const content = 'Evil = true\n';
      const write = (n, suffix, files, stored = {}) => {
        const time = new Date(Date.now() - (n + 1) * 60000).toISOString();
        const id = `${time.replace(/[-:]/g, '')}-${suffix}`;
        fs.mkdirSync(path.join(folder, id, 'files'), { recursive: true });
        fs.writeFileSync(path.join(folder, id, 'snapshot.json'), JSON.stringify({
          format: 1, time, gameFolder: game, operation: 'delete-addon', addons: ['Evil'], files,
        }));
        for (const [p, bytes] of Object.entries(stored)) {
          fs.mkdirSync(path.dirname(path.join(folder, id, 'files', p)), { recursive: true });
          fs.writeFileSync(path.join(folder, id, 'files', p), bytes);
        }
        return id;
      };
      const entry = (p) => ({ path: p, size: content.length, sha256: sha256(content) });
      const cases = [
        { name: 'a ../ path', id: write(0, 'delete-addon', [entry('WTF/Account/A/SavedVariables/../../../../../outside.lua')]) },
        { name: 'an absolute path', id: write(1, 'delete-addon', [entry(absolute)]) },
        { name: 'a path outside WTF/Account', id: write(2, 'delete-addon', [entry('WTF/Config.wtf')], { 'WTF/Config.wtf': content }) },
        {
          name: 'a wrong hash',
          id: write(3, 'delete-addon', [{ ...entry(sv('A', 'Evil.lua')), sha256: sha256('other bytes') }],
            { [sv('A', 'Evil.lua')]: content }),
        },
      ];
      await waitForCount(app.page, 3);
      const gameBefore = filesBelow(game);

      // Only the one whose manifest reads is offered; the others are refused at once.
      const dialog = await openRestoreDialog(app.page);
      assert.deepEqual(dialog.rows.map((r) => r.id), [cases[3].id]);
      await restoreFromDialog(app.page, cases[3].id);
      const refused = await expectBox(app.page, { type: 'warning', title: '配置恢复', buttons: ['确定'] });
      assert.match(refused.content, /^无法恢复插件配置\n./);
      await app.page.waitFor(() => !document.getElementById('restoreDialog'), { message: 'the dialog closed' });

      for (const c of cases) {
        // The operation is the page's: called as the dialog would call it with that id.
        await app.page.evaluate((id) => { view.onClickRestore(id); }, c.id);
        const box = await expectBox(app.page, { type: 'warning', title: '配置恢复' });
        assert.match(box.content, /^无法恢复插件配置\n./, c.name);
        assert.deepEqual(filesBelow(game), gameBefore, c.name);
        assert.equal(fs.readFileSync(sentinel, 'utf8'), 'sentinel\n', c.name);
        assert.equal(fs.existsSync(absolute), false, c.name);
      }
      // Nothing was replaced, so nothing was copied aside either.
      assert.deepEqual(snapshotIds(app), cases.map((c) => c.id).sort());
    } finally {
      await app.stop();
    }
  });
});

describe('a data folder that cannot be written', () => {
  test('keeps the settings of a deleted add-on and says why', async () => {
    const root = tempDir();
    const { exe, game, settings } = writeGame(root);
    // A file where the data folder belongs: as root, permissions would not stop a write.
    fs.mkdirSync(path.join(root, 'home', '.local', 'share'), { recursive: true });
    fs.writeFileSync(path.join(root, 'home', '.local', 'share', 'veltro'), 'not a folder');
    const app = await startApp({ serviceUrl: catalogue.url, root, config: config(exe) });
    try {
      assert.equal(dataFolderOf(app), path.join(root, 'home', '.local', 'share', 'veltro'));
      await waitForCount(app.page, 3);
      await clickInItem(app.page, 'Foo', '.list-icon-delete');
      await expectBox(app.page, { content: '是否同时删除插件配置?' }, '确定');
      await expectBox(app.page, {
        type: 'warning', title: 'Veltro for 经典旧世', content: /^无法备份插件配置，所以没有删除任何文件。\n./, buttons: ['确定'],
      });
      await waitForCount(app.page, 2);
      assert.ok(!fs.existsSync(path.join(addonsDirOf(exe), 'Foo')));
      assert.deepEqual(filesBelow(path.join(game, 'WTF')), Object.fromEntries(
        Object.entries(settings).map(([p, c]) => [path.relative('WTF', p), Buffer.from(c).toString('latin1')])));
      assert.match(app.child.output, /snapshot before delete-addon failed: /);
    } finally {
      await app.stop();
    }
  });
});

describe('restoring without a game location', () => {
  test('writes nothing and says so', async () => {
    const root = tempDir();
    const app = await startApp({ serviceUrl: catalogue.url, root });
    try {
      await app.child.waitForOutput(/检查更新中|加载用户中/);
      await app.page.evaluate(() => { view.onClickRestore('20261221T043012.345Z-delete-addon'); });
      await expectBox(app.page, {
        type: 'warning', title: '配置恢复', content: '尚未指定wow.exe路径，无法恢复插件配置', buttons: ['确定'],
      });
    } finally {
      await app.stop();
    }
  });
});

describe('retention with small limits', () => {
  test('keeps the newest two and logs what it prunes', async () => {
    const root = tempDir();
    const { exe } = writeGame(root);
    const app = await startApp({
      serviceUrl: catalogue.url, root, config: config(exe), env: { VELTRO_SNAPSHOT_KEEP: '2', VELTRO_SNAPSHOT_DAYS: '0' } });
    try {
      await waitForCount(app.page, 3);
      const taken = [];
      for (const [i, name] of ['Foo', 'Bar', 'Baz'].entries()) {
        await clickInItem(app.page, name, '.list-icon-delete');
        await expectBox(app.page, { content: '是否同时删除插件配置?' }, '确定');
        await waitForCount(app.page, 2 - i);
        taken.push(snapshotIds(app).at(-1));
      }
      assert.deepEqual(snapshotIds(app), taken.slice(1));
      assert.deepEqual(snapshotIds(app).map((id) => readManifest(app, id).addons), [['Bar'], ['Baz']]);
      assert.match(app.child.output, new RegExp(`snapshot ${taken[0].replace(/\./g, '\\.')} removed: `));
    } finally {
      await app.stop();
    }
  });
});

describe('retention limits of 0', () => {
  test('keep the snapshot just taken, so a deletion never goes without a copy', async () => {
    const root = tempDir();
    const { exe, settings } = writeGame(root);
    const app = await startApp({
      serviceUrl: catalogue.url, root, config: config(exe),
      env: { VELTRO_SNAPSHOT_KEEP: '0', VELTRO_SNAPSHOT_DAYS: '0', VELTRO_SNAPSHOT_MAX_MB: '0' } });
    try {
      await waitForCount(app.page, 3);
      for (const [i, name] of ['Foo', 'Bar'].entries()) {
        await clickInItem(app.page, name, '.list-icon-delete');
        await expectBox(app.page, { content: '是否同时删除插件配置?' }, '确定');
        await waitForCount(app.page, 2 - i);
        const ids = snapshotIds(app);
        assert.equal(ids.length, 1, app.child.output);
        assert.deepEqual(readManifest(app, ids[0]).addons, [name]);
      }
      const [id] = snapshotIds(app);
      checkSnapshotFiles(app, id, { [sv('ONE', 'Bar.lua')]: settings[sv('ONE', 'Bar.lua')] });
    } finally {
      await app.stop();
    }
  });
});

describe('what killed snapshot writers and restores left', () => {
  test('is gone once the window has started; our names only, regular files only', async () => {
    const root = tempDir();
    const { exe, game } = writeGame(root);
    const folder = path.join(root, 'home', '.local', 'share', 'veltro', 'snapshots');
    const dead = path.join(folder, '.writing-999999999-abcdef');
    fs.mkdirSync(path.join(dead, 'files', 'WTF', 'Account', 'ONE'), { recursive: true });
    fs.writeFileSync(path.join(dead, 'files', 'WTF', 'Account', 'ONE', 'half.lua'), 'ha');
    const savedVariables = path.join(game, sv('ONE', ''));
    const temporary = path.join(savedVariables, '.veltro-restore-999999999-1-2');
    fs.writeFileSync(temporary, 'half');
    const notOurs = path.join(savedVariables, '.veltro-restore-notes.lua');
    fs.writeFileSync(notOurs, 'mine');
    const linked = path.join(savedVariables, '.veltro-restore-1-2-3');
    fs.symlinkSync(notOurs, linked);
    const app = await startApp({ serviceUrl: catalogue.url, root, config: config(exe) });
    try {
      await app.child.waitForOutput('removed what cut-short snapshots (1) and restores (1) left behind');
      assert.ok(!fs.existsSync(dead));
      assert.ok(!fs.existsSync(temporary));
      assert.equal(fs.readFileSync(notOurs, 'utf8'), 'mine');
      assert.ok(fs.lstatSync(linked).isSymbolicLink());
      await waitForCount(app.page, 3);
    } finally {
      await app.stop();
    }
  });
});

describe('updates', () => {
  let app;
  let game;

  before(async () => {
    const root = tempDir();
    const cfg = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    game = gameFolderOf(cfg.local_exe_path);
    app = await startApp({ serviceUrl: catalogue.url, root, config: cfg });
    await waitForCounters(app.page, 7, 4);
  });
  after(async () => {
    await app?.stop();
  });

  const settingsOf = (names) => Object.fromEntries(names.map((n) =>
    [sv('ACCOUNT', `${n}.lua`), fs.readFileSync(path.join(game, sv('ACCOUNT', `${n}.lua`)))]));

  test('one update copies the add-on\'s settings aside first', async () => {
    const expected = settingsOf(['Questie']);
    await clickInItem(app.page, 'Questie', '.can-up');
    await waitForCounters(app.page, 7, 3);
    const ids = snapshotIds(app);
    assert.equal(ids.length, 1);
    assert.match(ids[0], /-update$/);
    const manifest = checkSnapshotFiles(app, ids[0], expected);
    assert.equal(manifest.operation, 'update');
    assert.deepEqual(manifest.addons, ['Questie']);
  });

  test('update-all copies every target\'s settings aside in one snapshot', async () => {
    const names = ['DBM-Core', 'Details', 'WeakAuras'];
    const expected = settingsOf(names);
    await app.page.click('#updateAll');
    await expectBox(app.page, { type: 'information', title: '插件更新', content: '已升级 3 个插件' });
    const ids = snapshotIds(app);
    assert.equal(ids.length, 2);
    assert.match(ids[1], /-update$/);
    const manifest = checkSnapshotFiles(app, ids[1], expected);
    assert.deepEqual([...manifest.addons].sort(), names);

    const dialog = await openRestoreDialog(app.page);
    assert.equal(dialog.rows[0].operation, '插件更新');
    assert.equal(dialog.rows[0].addons, manifest.addons.join('、'));
    assert.equal(dialog.rows[0].files, '3 个文件');
    await app.page.click('#restoreDialog .restore-close');
  });

  test('an install over a copy of its own copies that copy\'s settings aside first', async () => {
    // Dominos put in by hand, without the catalogue's stamp, with settings of its own.
    writeAddon(path.join(game, 'Interface/AddOns'), 'Dominos', ['## Title: Dominos by hand']);
    writeSetting(game, 'ACCOUNT', 'Dominos.lua', 'Dominos = { bars = 10 }\n');
    await app.page.evaluate(() => view.onClickCheckUpdate());
    await waitForCount(app.page, 8);
    const expected = settingsOf(['Dominos']);

    const index = await showRow(app.page, catalogue, 'Dominos');
    await domClick(app.page, '#categoryAddons > .ul-c-li .add', index);
    await expectBox(app.page, { content: '发现非本站资源\n是否使用本站最新版本？' }, '确定');
    await waitForInstallButton(app.page, index, '安装成功');
    const ids = snapshotIds(app);
    assert.equal(ids.length, 3);
    const manifest = checkSnapshotFiles(app, ids[2], expected);
    assert.equal(manifest.operation, 'update');
    assert.deepEqual(manifest.addons, ['Dominos']);
  });
});
