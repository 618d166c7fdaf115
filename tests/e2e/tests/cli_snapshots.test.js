// veltro-tool's snapshots of saved settings: the real tool against the local catalogue
// service, in a temporary home, data folder and game folder, with pipes for its standard
// streams (never a terminal, so nothing is asked).
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  gameConfig, loginToken, startCatalogue, tempDir,
} from '../lib/harness.js';
import { runTool } from '../lib/tool.js';


const lines = (text) => text.split('\n').filter(Boolean);
const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// Every file below `folder` with its bytes, by relative path.
function tree(folder) {
  const out = {};
  for (const name of fs.readdirSync(folder, { recursive: true })) {
    const file = path.join(folder, name);
    if (fs.lstatSync(file).isFile()) out[name] = fs.readFileSync(file).toString('base64');
  }
  return out;
}

describe('veltro-tool snapshots', () => {
  let catalogue;
  let root;
  let token;
  before(async () => {
    root = tempDir();
    catalogue = await startCatalogue();
    token = await loginToken(catalogue);
  });
  after(async () => {
    await catalogue?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  // A home, a data folder and a logged-in game of its own for each test.
  const freshGame = (name) => {
    const gameRoot = path.join(root, name);
    const home = path.join(gameRoot, 'home');
    const tmp = path.join(gameRoot, 'tmp');
    fs.mkdirSync(home, { recursive: true });
    fs.mkdirSync(tmp, { recursive: true });
    const config = gameConfig(gameRoot, { token, userName: 'veltro' });
    fs.writeFileSync(path.join(home, 'ferrule_config'), JSON.stringify(config));
    const env = {
      HOME: home, TMPDIR: tmp, XDG_DATA_HOME: path.join(gameRoot, 'data'),
      VELTRO_SERVICE_URL: catalogue.url,
    };
    const game = path.dirname(config.local_exe_path);
    return {
      env, game, exe: config.local_exe_path,
      snapshots: path.join(gameRoot, 'data', 'veltro', 'snapshots'),
      saved: path.join(game, 'WTF', 'Account', 'ACCOUNT', 'SavedVariables'),
    };
  };
  const list = async (env) => {
    const listed = await runTool(['snapshots', 'list', '--json'], { env });
    assert.equal(listed.code, 0, listed.stderr);
    return JSON.parse(listed.stdout);
  };

  test('an empty store lists nothing', async () => {
    const { env, snapshots } = freshGame('empty');
    assert.deepEqual(await list(env), []);
    const table = await runTool(['snapshots', 'list'], { env });
    assert.equal(table.code, 0, table.stderr);
    assert.match(lines(table.stdout)[0], /^ID +TIME +OPERATION +ADDONS +FILES +SIZE$/);
    assert.deepEqual(lines(table.stdout).slice(1), [`no snapshots in ${snapshots}`]);
  });

  test('an update keeps the settings, and restore brings them back', async () => {
    const { env, game, exe, snapshots, saved } = freshGame('update');
    const lua = path.join(saved, 'Details.lua');
    const bak = path.join(saved, 'Details.lua.bak');
    fs.writeFileSync(bak, 'DetailsBackup = { "older" }\n');
    const original = { lua: fs.readFileSync(lua), bak: fs.readFileSync(bak) };

    const updated = await runTool(['update', 'Details'], { env });
    assert.equal(updated.code, 0, updated.stderr);
    assert.equal(updated.stderr, '');
    const [snapshot, ...others] = await list(env);
    assert.deepEqual(others, []);
    const relative = 'WTF/Account/ACCOUNT/SavedVariables';
    assert.match(snapshot.id, /^\d{8}T\d{6}\.\d{3}Z-update$/);
    assert.equal(snapshot.gameFolder, game);
    assert.equal(snapshot.operation, 'update');
    assert.deepEqual(snapshot.addons, ['Details']);
    assert.deepEqual(snapshot.files, [
      { path: `${relative}/Details.lua`, size: original.lua.length, sha256: sha256(original.lua) },
      { path: `${relative}/Details.lua.bak`, size: original.bak.length, sha256: sha256(original.bak) },
    ]);
    assert.equal(snapshot.bytes, original.lua.length + original.bak.length);
    for (const [name, bytes] of [['Details.lua', original.lua], ['Details.lua.bak', original.bak]]) {
      assert.deepEqual(fs.readFileSync(path.join(snapshots, snapshot.id, 'files', relative, name)), bytes);
    }
    const table = await runTool(['snapshots', 'list'], { env });
    assert.match(table.stdout, new RegExp(`^${snapshot.id.replace('.', '\\.')} +\\S+ \\S+ +update +Details +2 +\\d+ B$`, 'm'));

    // One removed, one changed: the missing one comes back, the changed one is kept.
    fs.rmSync(bak);
    fs.writeFileSync(lua, 'Details = { "changed" }\n');
    const kept = await runTool(['snapshots', 'restore', snapshot.id], { env });
    assert.equal(kept.code, 0, kept.stderr);
    assert.deepEqual(lines(kept.stdout), [
      'restored 1 files; 0 already there; 1 kept',
      `  differs from the snapshot: ${relative}/Details.lua`,
      'the differing files were kept; pass --replace to replace them',
    ]);
    assert.deepEqual(fs.readFileSync(bak), original.bak);
    assert.equal(fs.readFileSync(lua, 'utf8'), 'Details = { "changed" }\n');

    const replaced = await runTool(['snapshots', 'restore', snapshot.id, '--game', exe,
      '--replace', '--json'], { env });
    assert.equal(replaced.code, 0, replaced.stderr);
    assert.deepEqual(JSON.parse(replaced.stdout),
      { id: snapshot.id, gameFolder: game, restored: 1, same: 1, kept: 0 });
    assert.deepEqual(fs.readFileSync(lua), original.lua);
    // What the restore replaced was kept first, in a snapshot of its own.
    const [before] = await list(env);
    assert.equal(before.operation, 'restore');
    assert.deepEqual(before.files.map((f) => f.path), [`${relative}/Details.lua`]);
    assert.equal(before.files[0].sha256, sha256('Details = { "changed" }\n'));
  });

  test('an update keeps per-character settings too; leftovers of killed writers go at start', async () => {
    const { env, game, snapshots, saved } = freshGame('character');
    const character = path.join(game, 'WTF', 'Account', 'ACCOUNT', 'Realm', 'Char', 'SavedVariables');
    fs.mkdirSync(character, { recursive: true });
    fs.writeFileSync(path.join(character, 'Details.lua'), 'DetailsPerChar = {}\n');
    const dead = path.join(snapshots, '.writing-999999999-abcdef');
    fs.mkdirSync(path.join(dead, 'files'), { recursive: true });
    const temporary = path.join(saved, '.veltro-restore-999999999-1-2');
    fs.writeFileSync(temporary, 'half');

    const updated = await runTool(['update', 'Details'], { env });
    assert.equal(updated.code, 0, updated.stderr);
    const [snapshot] = await list(env);
    assert.deepEqual(snapshot.files.map((f) => f.path), [
      'WTF/Account/ACCOUNT/Realm/Char/SavedVariables/Details.lua',
      'WTF/Account/ACCOUNT/SavedVariables/Details.lua',
    ]);
    assert.ok(!fs.existsSync(dead));
    assert.ok(!fs.existsSync(temporary));
  });

  test('install --replace keeps the settings first; a store that cannot be written warns', async () => {
    const { env, saved } = freshGame('install');
    const replaced = await runTool(['install', 'WeakAuras', '--replace'], { env });
    assert.equal(replaced.code, 0, replaced.stderr);
    const [snapshot] = await list(env);
    assert.equal(snapshot.operation, 'update');
    assert.deepEqual(snapshot.addons, ['WeakAuras']);
    assert.deepEqual(snapshot.files.map((f) => f.sha256),
      [sha256(fs.readFileSync(path.join(saved, 'WeakAuras.lua')))]);

    // The data folder lies below a plain file: no snapshot, one warning, the update goes on.
    const blocked = path.join(path.dirname(env.HOME), 'blocked');
    fs.writeFileSync(blocked, '');
    const updated = await runTool(['update', 'Details'], { env: { ...env, XDG_DATA_HOME: blocked } });
    assert.equal(updated.code, 0, updated.stderr);
    assert.equal(lines(updated.stdout).pop(), 'updated 1 of 1 add-ons');
    assert.equal(lines(updated.stderr).length, 1, updated.stderr);
    assert.match(lines(updated.stderr)[0],
      /^veltro-tool: warning: the saved settings could not be kept in a snapshot \(.+\); going on without one$/);
  });

  test('a hostile snapshot is refused and nothing is written', async () => {
    const { env, game, snapshots } = freshGame('hostile');
    const stored = 'Hostile = true\n';
    const write = (id, files, bytes = stored) => {
      const folder = path.join(snapshots, id);
      for (const f of files) {
        const file = path.join(folder, 'files', f.path);
        fs.mkdirSync(path.dirname(file), { recursive: true });
        fs.writeFileSync(file, bytes);
      }
      fs.writeFileSync(path.join(folder, 'snapshot.json'), JSON.stringify({
        format: 1, time: '2026-12-21T04:30:12.345Z', gameFolder: game, operation: 'delete-addon',
        addons: ['Hostile'], files,
      }));
    };
    const file = (p, digest = sha256(stored)) => ({ path: p, size: stored.length, sha256: digest });
    const cases = [
      { name: 'leads out', id: '20261221T043012.345Z-delete-addon',
        files: [file('WTF/Account/../../escaped.lua')] },
      { name: 'absolute', id: '20261221T043013.345Z-delete-addon',
        files: [file(path.join(game, 'WTF/Account/ACCOUNT/SavedVariables/Absolute.lua'))] },
      { name: 'wrong digest', id: '20261221T043014.345Z-delete-addon',
        files: [file('WTF/Account/ACCOUNT/SavedVariables/Hostile.lua', sha256('other'))] },
    ];
    const before = tree(path.dirname(game));
    for (const c of cases) {
      fs.mkdirSync(path.join(snapshots, c.id), { recursive: true });
      write(c.id, c.files);
      const result = await runTool(['snapshots', 'restore', c.id, '--replace'], { env });
      assert.equal(result.code, 1, c.name);
      assert.equal(result.stdout, '', c.name);
      assert.equal(lines(result.stderr).length, 1, `${c.name}: ${result.stderr}`);
      assert.match(result.stderr, new RegExp(`^veltro-tool: ${c.id.replace('.', '\\.')}: \\S`), c.name);
      assert.deepEqual(tree(path.dirname(game)), before, c.name);
    }
    assert.ok(!fs.existsSync(path.join(game, 'escaped.lua')));
  });
});
