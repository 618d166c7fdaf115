// A game run through Wine: the Windows game program as the game location, started under the
// game command in the game folder rather than handed to the opener.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import { makeGame, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import { gameFolderOf, waitForCount } from '../lib/installed.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';
import { startXvfb } from '../lib/xvfb.js';

const caption = '^选择wow\\.app\\(_classic_/wow\\.app\\)$';

// A game folder with the Windows game program `name` beside the add-ons folder.
function makeWindowsGame(root, name = 'Wow.exe') {
  const exe = path.join(gameFolderOf(makeGame(root)), name);
  fs.writeFileSync(exe, 'MZ');
  return exe;
}

// A launcher script at `file` that records its working directory and arguments, one a line.
function makeRecorder(file) {
  const log = `${file}.log`;
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, `#!/bin/sh
{ printf 'cwd=%s\\n' "$(pwd -P)"; for a in "$@"; do printf 'arg=%s\\n' "$a"; done; } > '${log}.part'
mv '${log}.part' '${log}'
`, { mode: 0o755 });
  return log;
}

// The recorder's lines once it has run.
function waitForRun(log, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  return new Promise((resolve, reject) => {
    const poll = () => {
      if (fs.existsSync(log)) return resolve(fs.readFileSync(log, 'utf8').split('\n').filter(Boolean));
      if (Date.now() > deadline) return reject(new Error(`${log} was not written`));
      setTimeout(poll, 50);
    };
    poll();
  });
}

const chooseServer = (page, realmlist) => page.evaluate((r) => {
  const select = document.querySelector('.server_list');
  const option = document.createElement('option');
  option.value = 'wine';
  option.textContent = 'wine';
  option.setAttribute('realmlist', r);
  select.replaceChildren(option);
  select.selectedIndex = 0;
  select.dispatchEvent(new Event('change'));
}, realmlist);

describe('a Windows game program chosen and started through wine', () => {
  let x;
  let catalogue;
  let app;
  let exe;
  let wineLog;

  before(async () => {
    x = await startXvfb();
    catalogue = await startCatalogue();
    const root = tempDir();
    exe = makeWindowsGame(root);
    const bin = path.join(root, 'bin');
    wineLog = makeRecorder(path.join(bin, 'wine'));
    // A stored location that still answers keeps start-up from asking for one.
    const other = makeGame(tempDir(), { sample: false });
    app = await startApp({
      serviceUrl: catalogue.url, root,
      env: { DISPLAY: x.display, QT_QPA_PLATFORM: 'xcb', PATH: `${bin}:${process.env.PATH}` },
      config: { user_name: '', token: '', local_exe_path: other, server: '' },
    });
    await app.child.waitForOutput('加载本地插件....');
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
    await x?.stop();
  });

  test('the chooser takes Wow.exe and its folder is the game folder', async () => {
    await app.page.click('.user-wrap .setting');
    const dialog = await x.waitForWindow(caption);
    await x.xdotool('windowfocus', '--sync', dialog);
    await x.xdotool('type', '--delay', '5', exe);
    await x.xdotool('key', 'Return');
    await waitForCount(app.page, 7);
    assert.equal(JSON.parse(fs.readFileSync(app.configPath, 'utf8')).local_exe_path, exe);
  });

  test('starting writes the realm list, then runs wine with the program in the game folder', async () => {
    const game = gameFolderOf(exe);
    await chooseServer(app.page, 'logon.wine.test');
    await app.page.click('#startGame');
    assert.deepEqual(await waitForRun(wineLog), [`cwd=${fs.realpathSync(game)}`, `arg=${exe}`]);
    assert.equal(fs.readFileSync(path.join(game, 'realmlist.wtf'), 'utf8'), '\r\nSET realmlist logon.wine.test');
    assert.deepEqual(app.opened(), []);
  });
});

describe('the game command from the settings', () => {
  let catalogue;
  let app;
  let root;
  let exe;

  before(async () => {
    catalogue = await startCatalogue();
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
  });

  // A program of its own in a game of its own for each command.
  const start = async (command) => {
    await app?.stop();
    app = await startApp({
      serviceUrl: catalogue.url, root, env: { VELTRO_GAME_COMMAND: command },
      config: { user_name: '', token: '', local_exe_path: exe, server: '' },
    });
    await waitForCount(app.page, 7);
    await app.page.evaluate(() => document.querySelector('.server_list').replaceChildren());
    await app.page.click('#startGame');
  };

  beforeEach(() => {
    root = tempDir();
    exe = makeWindowsGame(root, 'World of Warcraft.exe');
  });

  test('a launcher with arguments, split like a shell word list', async () => {
    const launcher = path.join(root, 'my launchers', 'run game');
    const log = makeRecorder(launcher);
    await start(`'${launcher}' --prefix "/games/My Prefix" a\\ b ''`);
    assert.deepEqual(await waitForRun(log), [
      `cwd=${fs.realpathSync(gameFolderOf(exe))}`,
      'arg=--prefix', 'arg=/games/My Prefix', 'arg=a b', 'arg=', `arg=${exe}`,
    ]);
    assert.deepEqual(app.opened(), []);
  });

  test('a launcher that is not there is a warning with the setting, then the reason', async () => {
    const missing = path.join(root, 'no-such-launcher');
    await start(`${missing} --run`);
    const box = await waitForMsgBox(app.page);
    const [words, reason] = box.content.split('\n');
    assert.equal(box.type, 'warning');
    assert.equal(box.title, 'Veltro for 经典旧世');
    assert.match(words, /^无法启动游戏。.*VELTRO_GAME_COMMAND/);
    assert.equal(reason, `exec: "${missing}": No such file or directory`);
    assert.deepEqual(box.buttons, ['确定']);
    await answerMsgBox(app.page, '确定');
    await app.child.waitForOutput(`[info] exec: "${missing}": No such file or directory`);
    assert.deepEqual(app.opened(), []);
  });

  test('an unterminated quote is refused with the reason and nothing starts', async () => {
    await start("wine 'unfinished");
    const box = await waitForMsgBox(app.page);
    assert.equal(box.type, 'warning');
    assert.deepEqual(box.content.split('\n').slice(1),
      ["VELTRO_GAME_COMMAND: unterminated single quote in: wine 'unfinished"]);
    await answerMsgBox(app.page, '确定');
    await app.child.waitForOutput("[info] VELTRO_GAME_COMMAND: unterminated single quote in: wine 'unfinished");
    assert.deepEqual(app.opened(), []);
  });
});
