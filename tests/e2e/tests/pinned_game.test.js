// The game folder's operations where the system says no: a delete-all that cannot remove the
// add-ons folder, a chosen location that is gone, the opener refused, a realm list file that
// cannot be opened.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { makeGame, startApp, startCatalogue, tempDir, waitForOpened } from '../lib/harness.js';
import {
  addonsDirOf, gameFolderOf, waitForCount, writeSetting,
} from '../lib/installed.js';
import { startStatusArea } from '../lib/status_area.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';

// Whether this file system lets root make a file immutable (the one removal root cannot do).
function canMakeImmutable() {
  const probe = path.join(tempDir(), 'probe');
  fs.writeFileSync(probe, '');
  try {
    execFileSync('chattr', ['+i', probe], { stdio: 'ignore' });
    execFileSync('chattr', ['-i', probe], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  } finally {
    fs.rmSync(path.dirname(probe), { recursive: true, force: true });
  }
}

async function expectBox(page, expected, answer = '确定') {
  assert.deepEqual(await waitForMsgBox(page), expected);
  await answerMsgBox(page, answer);
}

describe('game folder operations the system refuses', () => {
  let area;
  let catalogue;
  let app;
  let exe;
  let game;

  before(async () => {
    area = await startStatusArea();
    catalogue = await startCatalogue();
    const root = tempDir();
    exe = makeGame(root);
    game = gameFolderOf(exe);
    app = await startApp({
      serviceUrl: catalogue.url, root, env: area.env,
      config: { user_name: '', token: '', local_exe_path: exe, server: '' },
    });
    await area.waitForItem(1);
    await waitForCount(app.page, 7);
    // The advertisements fill the server select last; the realm test offers its own server.
    await app.page.waitFor(() => document.querySelectorAll('.server_list option').length > 0);
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
    await area?.stop();
  });

  test('delete-all that cannot remove the add-ons folder says why and keeps the settings',
    { skip: !canMakeImmutable() && 'this file system cannot make a file immutable' }, async () => {
      const stuck = path.join(addonsDirOf(exe), 'Atlas', 'Atlas.toc');
      const setting = writeSetting(game, 'ACCOUNT', 'Questie.lua');
      execFileSync('chattr', ['+i', stuck]);
      try {
        await area.choose('删除所有插件和插件配置');
        await expectBox(app.page, {
          type: 'warning', title: '插件和插件配置', content: '确认删除所有插件和插件配置吗?', buttons: ['确定', '取消'],
        });
        const box = await waitForMsgBox(app.page);
        assert.deepEqual([box.type, box.title, box.buttons], ['warning', '插件和插件配置', ['确定']]);
        assert.match(box.content, new RegExp(`${addonsDirOf(exe).replaceAll('/', '\\/')}.*Operation not permitted`));
        await answerMsgBox(app.page, '确定');
      } finally {
        execFileSync('chattr', ['-i', stuck]);
      }
      assert.ok(fs.existsSync(setting));
      assert.ok(fs.existsSync(path.join(game, 'WTF', 'Account', 'ACCOUNT', 'SavedVariables', 'Atlas.lua')));
    });

  test('a chosen game location that no longer exists changes nothing', async () => {
    const saved = fs.readFileSync(app.configPath, 'utf8');
    await app.page.evaluate((gone) => {
      window.pinnedSelectFile = Util.SelectFile;
      Util.SelectFile = async (...args) => { window.pinnedAsked = args; return gone; };
    }, path.join(tempDir(), 'gone', '_classic_', 'wow.app'));
    try {
      await app.page.evaluate(() => view.onClickSetting());
    } finally {
      await app.page.evaluate(() => { Util.SelectFile = window.pinnedSelectFile; });
    }
    assert.deepEqual(await app.page.evaluate(() => window.pinnedAsked),
      ['open', 'wow可执行目录(wow.app, Wow.exe)|wow.app;Wow.exe;WowClassic.exe;World?of?Warcraft.exe',
        'app', '', '选择wow.app(_classic_/wow.app)']);
    assert.equal(fs.readFileSync(app.configPath, 'utf8'), saved);
    assert.doesNotMatch(app.child.output, /selectGameLocation saveLocalConfig/);
  });

  test('openURI with empty text opens nothing; an opener that cannot start is logged', async () => {
    await app.page.evaluate(() => view.openURI(''));
    await app.page.evaluate(() => view.openURI('https://after.example.test/'));
    await waitForOpened(app, 1);
    // Read as written: an empty argument would show as an empty line.
    const openLog = path.join(app.root, 'opened.log');
    assert.equal(fs.readFileSync(openLog, 'utf8'), 'https://after.example.test/\n');

    const opener = path.join(app.root, 'open-recorder.sh');
    fs.chmodSync(opener, 0o644);
    try {
      await app.page.evaluate(() => view.onClickAddonsDir());
    } finally {
      fs.chmodSync(opener, 0o755);
    }
    assert.match(app.child.output, /\[info\] exec: ".*open-recorder\.sh": Permission denied/);
    assert.equal(fs.readFileSync(openLog, 'utf8'), 'https://after.example.test/\n');
  });

  test('a realm list file that cannot be opened: the error, no game start, Server not saved', async () => {
    const realmlist = path.join(game, 'realmlist.wtf');
    fs.rmSync(realmlist, { force: true });
    fs.mkdirSync(realmlist);
    await app.page.evaluate(() => {
      const select = document.querySelector('.server_list');
      select.selectedIndex = 1;
      select.dispatchEvent(new Event('change'));
    });
    const opened = app.opened().length;
    await app.page.click('#startGame');
    await expectBox(app.page, {
      type: 'information', title: 'Veltro for 经典旧世', content: `open ${realmlist}: Is a directory`, buttons: ['确定'],
    });
    assert.equal(app.opened().length, opened);
    assert.equal(JSON.parse(fs.readFileSync(app.configPath, 'utf8')).server, '');
  });
});
