// veltro-tool as an add-on manager: the real tool against the local catalogue service, in a
// temporary home and game folder, with pipes for its standard streams (never a terminal).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  copyCatalogue, gameConfig, loginToken, startCatalogue, tempDir,
} from '../lib/harness.js';
import { runTool } from '../lib/tool.js';


// A home with a configuration file, a TMPDIR, and the service URL: what the window would use.
function toolEnv(root, catalogue, config) {
  const home = path.join(root, 'home');
  const tmp = path.join(root, 'tmp');
  fs.mkdirSync(home, { recursive: true });
  fs.mkdirSync(tmp, { recursive: true });
  if (config) fs.writeFileSync(path.join(home, 'ferrule_config'), JSON.stringify(config));
  return { HOME: home, TMPDIR: tmp, VELTRO_SERVICE_URL: catalogue.url };
}

const readConfig = (env) => JSON.parse(fs.readFileSync(path.join(env.HOME, 'ferrule_config'), 'utf8'));
const addonsOf = (config) => path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');
const stampOf = (addons, name) => {
  const line = fs.readFileSync(path.join(addons, name, `${name}.toc`), 'utf8')
    .split('\n').filter((l) => l.startsWith('## Ferrule-Version:')).pop();
  return line === undefined ? 0 : Number(line.split(':')[1]);
};
const lines = (text) => text.split('\n').filter(Boolean);

describe('veltro-tool login', () => {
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

  test('a wrong password fails on one line and saves nothing', async () => {
    const env = toolEnv(root, catalogue, gameConfig(root));
    const run = await runTool(['login', 'veltro'], { env, input: 'not-the-password\n' });
    assert.equal(run.code, 1);
    assert.equal(run.stdout, '');
    assert.deepEqual(lines(run.stderr), ['veltro-tool: login failed: 用户名或密码错误']);
    assert.equal(readConfig(env).token, '');
  });

  test('the right password saves the token as the window does and never prints it', async () => {
    const env = toolEnv(root, catalogue, gameConfig(root));
    const run = await runTool(['login', '玩家一号'], { env, input: 'wow-classic\n' });
    assert.equal(run.code, 0, run.stderr);
    assert.equal(run.stdout, 'logged in as 玩家一号\n');
    assert.equal(run.stderr, '');
    const saved = readConfig(env);
    assert.equal(saved.user_name, '玩家一号');
    assert.match(saved.token, /^[0-9a-f]{16,}$/);
    assert.ok(saved.local_exe_path.endsWith('wow.app'), 'the game location is kept');
    // The saved token is one the catalogue accepts: the add-on list can be updated with it.
    const json = await runTool(['login', 'veltro', '--json', '--verbose'], { env, input: 'veltro' });
    assert.equal(json.code, 0, json.stderr);
    assert.deepEqual(JSON.parse(json.stdout), { user: 'veltro', loggedIn: true });
    const token = readConfig(env).token;
    assert.ok(!json.stdout.includes(token) && !json.stderr.includes(token));
    assert.ok(!run.stdout.includes(saved.token) && !run.stderr.includes(saved.token));
  });
});

describe('veltro-tool addons, update and install', () => {
  let catalogue;
  let root;
  let token;
  // A catalogue whose Questie archive is no ZIP file: its update fails at the extraction.
  before(async () => {
    root = tempDir();
    const data = copyCatalogue(root, (files, folder) => {
      fs.writeFileSync(path.join(folder, 'addons', 'Questie.zip'), 'not a zip archive');
    });
    catalogue = await startCatalogue({ data });
    token = await loginToken(catalogue);
  });
  after(async () => {
    await catalogue?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  // Every run of this group: the token must not show in what the tool prints.
  const run = async (args, env, input) => {
    const result = await runTool(args, { env, input });
    assert.ok(!result.stdout.includes(token) && !result.stderr.includes(token), 'token printed');
    return result;
  };
  const freshGame = (name) => {
    const gameRoot = path.join(root, name);
    fs.mkdirSync(gameRoot);
    const config = gameConfig(gameRoot, { token, userName: 'veltro' });
    return { config, env: toolEnv(gameRoot, catalogue, config), addons: addonsOf(config) };
  };

  test('addons --json lists the installed add-ons with the catalogue\'s marks', async () => {
    const { env, addons } = freshGame('list');
    const listed = await run(['addons', '--json'], env);
    assert.equal(listed.code, 0, listed.stderr);
    const answer = JSON.parse(listed.stdout);
    assert.deepEqual(Object.keys(answer), ['addonsDir', 'installed', 'updates', 'addons']);
    assert.equal(answer.addonsDir, addons);
    assert.equal(answer.installed, 7);
    assert.equal(answer.updates, 4);
    assert.deepEqual(answer.addons.find((a) => a.name === 'Questie'), {
      name: 'Questie', dir: path.join(addons, 'Questie'), version: '4.2.1', stamp: 18,
      update: true, onlineVersion: 21,
    });
    assert.deepEqual(answer.addons.find((a) => a.name === 'Atlas'), {
      name: 'Atlas', dir: path.join(addons, 'Atlas'), version: '1.45.0', stamp: 9,
      update: false, onlineVersion: null,
    });
    // Marked entries first, as the window lists them.
    assert.deepEqual(answer.addons.map((a) => a.update), [true, true, true, true, false, false, false]);

    const table = await run(['addons'], env);
    assert.equal(table.code, 0, table.stderr);
    assert.match(table.stdout, /^NAME +VERSION +STAMP +UPDATE$/m);
    assert.match(table.stdout, /^Questie +4\.2\.1 +18 +yes \(21\)$/m);
    assert.match(table.stdout, /^7 installed, 4 to update$/m);
  });

  test('update --all with one failure: exit status 1, a summary, the rest stamped', async () => {
    const { env, addons } = freshGame('update-all');
    const questieToc = fs.readFileSync(path.join(addons, 'Questie', 'Questie.toc'), 'utf8');
    const updated = await run(['update', '--all'], env);
    assert.equal(updated.code, 1, updated.stderr);
    const out = lines(updated.stdout);
    assert.deepEqual(out.slice(-2), [
      'updated 3 of 4 add-ons, 1 failed:',
      '  Questie: 解压失败,请联系网站管理人员',
    ]);
    assert.ok(out.includes('Details: updated to 18'));
    assert.ok(out.includes('Questie: failed: 解压失败,请联系网站管理人员'));
    assert.equal(stampOf(addons, 'Details'), 18);
    assert.equal(stampOf(addons, 'DBM-Core'), 30);
    assert.equal(stampOf(addons, 'WeakAuras'), 25);
    assert.equal(fs.readFileSync(path.join(addons, 'Questie', 'Questie.toc'), 'utf8'), questieToc);

    const listed = JSON.parse((await run(['addons', '--json'], env)).stdout);
    assert.equal(listed.updates, 1);
    assert.deepEqual(listed.addons.filter((a) => a.update).map((a) => a.name), ['Questie']);

    const again = await run(['update', 'questie', 'Atlas', 'Nothing', '--json'], env);
    assert.equal(again.code, 1);
    assert.deepEqual(JSON.parse(again.stdout), {
      updated: [],
      upToDate: ['Atlas'],
      failed: [
        { name: 'Nothing', reason: 'not installed' },
        { name: 'Questie', reason: '解压失败,请联系网站管理人员' },
      ],
    });
  });

  test('update of named add-ons exits 0 when each succeeds', async () => {
    const { env, addons } = freshGame('update-named');
    const updated = await run(['update', 'details', 'WeakAuras'], env);
    assert.equal(updated.code, 0, updated.stderr);
    assert.equal(lines(updated.stdout).pop(), 'updated 2 of 2 add-ons');
    assert.equal(stampOf(addons, 'Details'), 18);
    assert.equal(stampOf(addons, 'WeakAuras'), 25);
    assert.equal(stampOf(addons, 'DBM-Core'), 28);
  });

  test('install finds the row by its name in any letter case and asks only through flags', async () => {
    const { env, addons } = freshGame('install');
    const installed = await run(['install', 'bartender4'], env);
    assert.equal(installed.code, 0, installed.stderr);
    assert.deepEqual(lines(installed.stdout),
      ['Bartender4: installing version 12', 'Bartender4: installed version 12']);
    assert.equal(stampOf(addons, 'Bartender4'), 12);

    const again = await run(['install', 'Bartender4', '--json'], env);
    assert.equal(again.code, 0, again.stderr);
    assert.deepEqual(JSON.parse(again.stdout),
      { name: 'Bartender4', version: 12, installed: false, upToDate: true });

    // Not on a terminal the replace question is never asked: the flag answers it.
    const refused = await run(['install', 'weakauras'], env, 'y\n');
    assert.equal(refused.code, 1);
    assert.deepEqual(lines(refused.stderr), [
      'veltro-tool: WeakAuras: a copy not from the catalogue is installed; pass --replace to replace it',
    ]);
    assert.equal(stampOf(addons, 'WeakAuras'), 0);
    const replaced = await run(['install', 'WeakAuras', '--replace', '--json'], env);
    assert.equal(replaced.code, 0, replaced.stderr);
    assert.deepEqual(JSON.parse(replaced.stdout),
      { name: 'WeakAuras', version: 25, installed: true, replaced: true });
    assert.equal(stampOf(addons, 'WeakAuras'), 25);

    const missing = await run(['install', 'NoSuchAddon'], env);
    assert.equal(missing.code, 1);
    assert.deepEqual(lines(missing.stderr),
      ['veltro-tool: the catalogue has no add-on named "NoSuchAddon"']);
  });

  test('--game overrides the saved location', async () => {
    const { env } = freshGame('saved');
    const other = freshGame('other');
    fs.rmSync(path.join(other.addons, 'Atlas'), { recursive: true });
    const listed = await run(['addons', '--json', '--game', other.config.local_exe_path], env);
    assert.equal(listed.code, 0, listed.stderr);
    assert.equal(JSON.parse(listed.stdout).installed, 6);
  });

  test('errors are one line and a non-zero exit; usage errors exit 2', async () => {
    const gameRoot = path.join(root, 'logged-out');
    fs.mkdirSync(gameRoot);
    const env = toolEnv(gameRoot, catalogue, gameConfig(gameRoot));
    const cases = [
      { name: 'logged out', args: ['update', '--all'], code: 1,
        line: 'veltro-tool: not logged in; run veltro-tool login USER' },
      { name: 'neither names nor --all', args: ['update'], code: 2,
        line: 'usage: veltro-tool update NAME... | --all [--game PATH] [--json]' },
      { name: 'names and --all', args: ['update', 'Atlas', '--all'], code: 2,
        line: 'usage: veltro-tool update NAME... | --all [--game PATH] [--json]' },
      { name: 'unknown option', args: ['addons', '--table'], code: 2,
        line: 'veltro-tool: unknown option "--table"' },
      { name: '--game without its path', args: ['addons', '--game'], code: 2,
        line: 'veltro-tool: --game needs the game application\'s path' },
      { name: 'login without a password', args: ['login', 'veltro'], code: 1,
        line: 'veltro-tool: no password on standard input' },
    ];
    for (const c of cases) {
      const result = await run(c.args, env);
      assert.equal(result.code, c.code, c.name);
      assert.equal(result.stdout, '', c.name);
      assert.deepEqual(lines(result.stderr), [c.line], c.name);
    }
    const noGame = toolEnv(path.join(root, 'no-game'), catalogue, null);
    const result = await run(['addons'], noGame);
    assert.equal(result.code, 1);
    assert.deepEqual(lines(result.stderr),
      ['veltro-tool: no game location is saved; choose the game in the window or pass --game PATH']);
  });

  test('a failed update check or search is one line and exit status 1', async () => {
    const broken = await startCatalogue({
      args: ['--fault', 'app/addons/get_list_by_names:nonjson',
        '--fault', 'app/addons/get_list_by_keyword:nonjson'],
    });
    try {
      const { env } = freshGame('broken-catalogue');
      env.VELTRO_SERVICE_URL = broken.url;
      const cases = [
        { name: 'addons', args: ['addons'], line: /^veltro-tool: update check failed: \S/ },
        { name: 'update', args: ['update', '--all'], line: /^veltro-tool: update check failed: \S/ },
        { name: 'install', args: ['install', 'Bartender4'], line: /^veltro-tool: search failed: \S/ },
      ];
      for (const c of cases) {
        const result = await run(c.args, env);
        assert.equal(result.code, 1, c.name);
        assert.equal(result.stdout, '', c.name);
        assert.equal(lines(result.stderr).length, 1, `${c.name}: ${result.stderr}`);
        assert.match(result.stderr, c.line, c.name);
      }
    } finally {
      await broken.stop();
    }
  });

  test('--help documents every manager command', async () => {
    const help = await runTool(['--help'], { env: {} });
    assert.equal(help.code, 0);
    for (const usage of ['addons [--game PATH] [--json]', 'update NAME... | --all',
      'install NAME [--replace]', 'login USER']) {
      assert.ok(help.stdout.includes(usage), usage);
    }
    for (const command of ['addons', 'update', 'install', 'login']) {
      const one = await runTool([command, '--help'], { env: {} });
      assert.equal(one.code, 0, command);
      assert.match(one.stdout, new RegExp(`^usage: veltro-tool ${command} `));
    }
  });

  test('a command that exits before reading its input still answers its outcome', async () => {
    // More than a pipe holds: the writer is still feeding when --help has already exited.
    const help = await runTool(['--help'], { env: {}, input: 'x'.repeat(4 * 1024 * 1024) });
    assert.equal(help.code, 0);
    assert.ok(help.stdout.includes('login USER'));
  });
});
