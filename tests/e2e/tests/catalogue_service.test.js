// veltro-catalogue as an operator runs it and as veltro-tool uses it: its commands, a login
// and a signed link that outlive a restart of serve, a new version added with `add` that the
// client marks and updates to, and a backup taken while serve runs.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { askCatalogue, gameConfig, loginToken, startCatalogue, tempDir } from '../lib/harness.js';
import { runTool } from '../lib/tool.js';
import { writeZip } from '../lib/zip.js';

const lines = (text) => text.split('\n').filter(Boolean);

function toolEnv(root, catalogue, config) {
  const home = path.join(root, 'home');
  const tmp = path.join(root, 'tmp');
  fs.mkdirSync(home, { recursive: true });
  fs.mkdirSync(tmp, { recursive: true });
  fs.writeFileSync(path.join(home, 'ferrule_config'), JSON.stringify(config));
  return { HOME: home, TMPDIR: tmp, VELTRO_SERVICE_URL: catalogue.url };
}

const stampOf = (addons, name) => {
  const line = fs.readFileSync(path.join(addons, name, `${name}.toc`), 'utf8')
    .split('\n').filter((l) => l.startsWith('## Ferrule-Version:')).pop();
  return line === undefined ? 0 : Number(line.split(':')[1]);
};

describe('veltro-catalogue commands', () => {
  let catalogue;
  let root;
  before(async () => {
    catalogue = await startCatalogue();
    root = tempDir();
  });
  after(async () => {
    await catalogue?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  test('usage errors exit 2, failures 1, each with one line', () => {
    const cases = [
      { words: ['frobnicate'], code: 2, line: 'veltro-catalogue: unknown command frobnicate (see veltro-catalogue --help)' },
      { words: ['category', 'add', '7'], code: 2, line: /^veltro-catalogue: missing argument; usage: veltro-catalogue category add ID NAME/ },
      { words: ['list', '--table'], code: 2, line: /^veltro-catalogue: unknown option --table; usage/ },
      { words: ['remove', 'NoSuchAddon'], code: 1, line: 'veltro-catalogue: no add-on NoSuchAddon' },
      { words: ['user', 'disable', 'nobody'], code: 1, line: 'veltro-catalogue: no user nobody' },
    ];
    for (const c of cases) {
      const run = catalogue.command(c.words);
      assert.equal(run.status, c.code, c.words.join(' '));
      assert.equal(lines(run.stderr).length, 1, run.stderr);
      if (typeof c.line === 'string') assert.equal(lines(run.stderr)[0], c.line);
      else assert.match(lines(run.stderr)[0], c.line);
    }
    const help = catalogue.command(['--help']);
    assert.equal(help.status, 0);
    for (const word of ['serve', 'migrate', 'add ARCHIVE.zip', 'remove NAME', 'list', 'category add',
      'advert set', 'app-update set', 'user add', 'import-samples DIR', 'backup FILE']) {
      assert.ok(help.stdout.includes(`veltro-catalogue ${word}`), word);
    }
    assert.match(catalogue.command(['user', 'add', '--help']).stdout, /^usage: veltro-catalogue user add NAME/);
  });

  test('a user added from standard input logs in; a disabled one no longer does', async () => {
    const added = catalogue.command(['user', 'add', '新玩家'], 'a long password\n');
    assert.equal(added.status, 0, added.stderr);
    const token = await loginToken(catalogue, '新玩家', 'a long password');
    const link = await askCatalogue(catalogue, 'app/addons/get_signed_url', { url: `${catalogue.url}files/Atlas.zip` });
    assert.equal(link.code, 1, 'no token, no link');
    assert.equal(catalogue.command(['user', 'disable', '新玩家']).status, 0);
    const refused = await askCatalogue(catalogue, 'app/login', {
      userName: '新玩家', password: crypto.createHash('md5').update('a long password').digest('hex'),
    });
    assert.deepEqual(refused, { code: 1, message: '用户名或密码错误', data: '' });
    assert.ok(token.length === 64);
  });

  test('categories, adverts and the update notice are set by commands', async () => {
    assert.equal(catalogue.command(['category', 'add', '77', '测试', '--parent', '1', '--turn', '9']).status, 0);
    // serve answers the module list from memory and looks for changes once a second.
    let modules;
    for (const until = Date.now() + 5000; ; await sleep(50)) {
      modules = await askCatalogue(catalogue, 'app/addons/get_module_list');
      if (modules.data.some((c) => c.id === 77) || Date.now() > until) break;
    }
    assert.deepEqual(modules.data.find((c) => c.id === 77),
      { id: 77, turn: 9, detail: '', name: '测试', appName: '测试', parent: 1 });
    const html = path.join(root, 'slot.html');
    fs.writeFileSync(html, '<p>今日推荐</p>');
    assert.equal(catalogue.command(['advert', 'set', 'PC客户端顶部广告', html]).status, 0);
    const advert = await askCatalogue(catalogue, 'adv/get_by_name', { name: 'PC客户端顶部广告' });
    assert.equal(advert.data.code, '<p>今日推荐</p>');
    assert.equal(catalogue.command(['app-update', 'set', '--version-code', '1500', '--version-name', '0.15',
      '--web-url', 'https://example.org/veltro', '--force']).status, 0);
    const update = await askCatalogue(catalogue, 'update/check/PC-mac');
    assert.equal(update.data.versionCode, 1500);
    assert.equal(update.data.forceUp, 1);
    assert.equal(catalogue.command(['category', 'remove', '77']).status, 0);
  });

  test('a backup taken while serve runs holds the catalogue', () => {
    const copy = path.join(root, 'backup.db');
    const backup = catalogue.command(['backup', copy]);
    assert.equal(backup.status, 0, backup.stderr);
    const listed = catalogue.command(['list', '--json', '--database', `sqlite:${copy}`]);
    assert.equal(listed.status, 0, listed.stderr);
    assert.ok(JSON.parse(listed.stdout).some((a) => a.name === 'Bartender4'));
  });
});

describe('veltro-tool against veltro-catalogue across restarts', () => {
  let catalogue;
  let root;
  before(async () => {
    catalogue = await startCatalogue();
    root = tempDir();
  });
  after(async () => {
    await catalogue?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  test('log in, install, add a new version, restart, see the mark and update', async () => {
    const config = gameConfig(root);
    const env = toolEnv(root, catalogue, config);
    const addons = path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');
    const login = await runTool(['login', 'veltro'], { env, input: 'veltro\n' });
    assert.equal(login.code, 0, login.stderr);
    const token = JSON.parse(fs.readFileSync(path.join(env.HOME, 'ferrule_config'), 'utf8')).token;
    const early = await askCatalogue(catalogue, 'app/addons/get_signed_url', { url: `${catalogue.url}files/Atlas.zip` });
    assert.equal(early.code, 1);

    await catalogue.restart();
    const installed = await runTool(['install', 'Bartender4'], { env });
    assert.equal(installed.code, 0, installed.stderr);
    assert.equal(stampOf(addons, 'Bartender4'), 12);

    // A signed link made now still downloads after the next restart.
    const res = await fetch(`${catalogue.url}app/addons/get_signed_url`, {
      method: 'POST',
      headers: { Authorization: token, 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ url: `${catalogue.url}files/Atlas.zip` }).toString(),
    });
    const signed = (await res.json()).data;
    assert.match(signed, /signature=/);

    const archive = path.join(root, 'Bartender4-next.zip');
    writeZip(archive, [
      { name: 'Bartender4/', unixMode: 0o040755 },
      { name: 'Bartender4/Bartender4.toc', data: '## Interface: 11503\n## Title: |cff9cd556Bartender4|r\n## Notes-zhCN: 新版本\n## Author: Nevcairiel\n' },
      { name: 'Bartender4/Core.lua', data: '-- the next version\n', deflate: true },
    ]);
    const add = catalogue.command(['add', archive]);
    assert.equal(add.status, 0, add.stderr);
    assert.equal(add.stdout, 'added Bartender4 version 13\n');
    const same = catalogue.command(['add', archive]);
    assert.equal(same.status, 0, same.stderr);
    assert.equal(same.stdout, 'Bartender4 version 13 already holds these bytes; nothing changed\n');

    await catalogue.restart();
    const download = await fetch(signed);
    assert.equal(download.status, 200);
    const listed = await runTool(['addons', '--json'], { env });
    assert.equal(listed.code, 0, listed.stderr);
    const row = JSON.parse(listed.stdout).addons.find((a) => a.name === 'Bartender4');
    assert.equal(row.update, true);
    assert.equal(row.onlineVersion, 13);
    const updated = await runTool(['update', 'Bartender4'], { env });
    assert.equal(updated.code, 0, updated.stderr);
    assert.equal(stampOf(addons, 'Bartender4'), 13);
    assert.equal(fs.readFileSync(path.join(addons, 'Bartender4', 'Core.lua'), 'utf8'), '-- the next version\n');

    const search = await askCatalogue(catalogue, 'app/addons/get_list_by_keyword', { keyword: '新版本' });
    assert.deepEqual(search.data.map((a) => a.name), ['Bartender4']);
  });
});
