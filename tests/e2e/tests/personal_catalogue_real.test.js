// The personal catalogue as a player gets it: the window, started with nothing on its
// loopback service address, starts the real `veltro-catalogue serve --personal` (beside the
// program in the build), which makes its categories, takes the starting list as sources and
// syncs them in the background while it answers; the window shows those categories, a
// player registers and logs in on loopback, and the service ends with the window. The
// sources' APIs point at a loopback port where nothing listens, so nothing leaves the
// machine. (That a community's address starts nothing is checked in personal_catalogue.)
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { binDir, freePort, gameConfig, startApp, tempDir } from '../lib/harness.js';

const NOWHERE = 'http://127.0.0.1:9';

// The pids of a process's children, from every thread's list (a thread may end meanwhile).
function childrenOf(pid) {
  const tasks = path.join('/proc', String(pid), 'task');
  return fs.readdirSync(tasks).flatMap((task) => {
    try {
      return fs.readFileSync(path.join(tasks, task, 'children'), 'utf8').split(' ').filter(Boolean).map(Number);
    } catch {
      return [];
    }
  });
}

const commandOf = (pid) => {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
  } catch {
    return null;
  }
};

// Whether the process is gone or only waits to be reaped.
function ended(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\) /, '').startsWith('Z');
  } catch {
    return true;
  }
}

async function waitUntil(condition, what, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting until ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const form = (fields) => ({
  method: 'POST',
  headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
  body: new URLSearchParams(fields).toString(),
});

describe('the real personal catalogue', () => {
  test('starts for a silent loopback address, answers with its categories and ends with the window', async () => {
    const port = await freePort();
    const url = `http://127.0.0.1:${port}/`;
    const root = tempDir();
    const app = await startApp({
      serviceUrl: url, root, config: gameConfig(root),
      env: {
        VELTRO_PERSONAL_CATALOGUE: '1',
        VELTRO_GITHUB_API: NOWHERE, VELTRO_WOWI_API: NOWHERE, VELTRO_TUKUI_API: NOWHERE,
        VELTRO_CATALOGUE_HASH_COST: 'interactive',
      },
    });
    const data = path.join(app.home, '.local', 'share', 'veltro-catalogue');
    let pid = 0;
    try {
      await app.child.waitForOutput(/personal catalogue: .* serves 127\.0\.0\.1:\d+/);
      [pid] = childrenOf(app.child.process.pid).filter((c) => commandOf(c)?.[0] === path.join(binDir, 'veltro-catalogue'));
      assert.ok(pid, 'the build\'s veltro-catalogue runs as the window\'s child');

      // The window shows the personal catalogue's categories.
      await app.page.waitFor(() => document.querySelector('#categoryList .item[data-id="3"] .title') !== null,
        { message: 'the categories' });
      const titles = await app.page.evaluate(() =>
        [...document.querySelectorAll('#categoryList .item > .title')].map((t) => t.textContent.trim()));
      assert.deepEqual(titles, ['推荐', '最新', '界面增强', '任务地图', '战斗辅助', '实用工具', '其他插件']);

      // A player registers on loopback and logs in.
      const registered = await fetch(`${url}bbs/user/register.html`, form({ userName: '玩家', password: 'long enough' }));
      assert.equal(registered.status, 200);
      assert.match(await registered.text(), /注册成功/);
      const digest = crypto.createHash('md5').update('long enough').digest('hex');
      const login = await (await fetch(`${url}app/login`, form({ userName: '玩家', password: digest }))).json();
      assert.equal(login.code, 0, JSON.stringify(login));

      // Its log and its data are in its data folder; the starting list became its sources,
      // and the background sync tried them all (against nothing) while it answered.
      const log = path.join(data, 'personal.log');
      await waitUntil(() => /sync: \d+ sources in \d+ ms/.test(fs.readFileSync(log, 'utf8')), 'the first sync ended');
      assert.match(fs.readFileSync(log, 'utf8'), /made its categories and took the starting list's sources/);
      const listed = spawnSync(path.join(binDir, 'veltro-catalogue'),
        ['source', 'list', '--json', '--database', `sqlite:${path.join(data, 'catalogue.db')}`,
          '--files', `file:${path.join(data, 'files')}`], { encoding: 'utf8' });
      assert.equal(listed.status, 0, listed.stderr);
      const sources = JSON.parse(listed.stdout);
      assert.ok(sources.length >= 30, `${sources.length} sources`);
      assert.ok(sources.every((s) => s.lastTryFailed && s.lastError.includes('127.0.0.1')), 'none asked the real APIs');
    } finally {
      await app.child.stop();
      if (pid) await waitUntil(() => ended(pid), `veltro-catalogue ${pid} ended`);
      await app.stop();
    }
    await assert.rejects(fetch(`${url}healthz`));
  });
});
