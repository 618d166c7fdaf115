// The personal catalogue: a loopback service address with nothing behind it makes the window
// and veltro-tool start `veltro-catalogue serve --personal` there as their child, which ends
// with them, a kill -9 included; any other address starts nothing. The program is looked for
// beside the executables first (the build's own veltro-catalogue, whose sources' APIs are
// pointed at a loopback port where nothing listens), then on PATH, where these tests put a
// stand-in that serves /healthz (build/test-programs/fake-catalogue).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { binDir, freePort, startApp, tempDir } from '../lib/harness.js';
import { runTool } from '../lib/tool.js';
import { waitForMsgBox } from '../lib/view.js';

const standIn = path.join(binDir, '..', 'test-programs', 'fake-catalogue');
const NOWHERE = 'http://127.0.0.1:9';
const personalEnv = {
  VELTRO_PERSONAL_CATALOGUE: '1', PATH: `${standIn}:${process.env.PATH}`,
  VELTRO_GITHUB_API: NOWHERE, VELTRO_WOWI_API: NOWHERE, VELTRO_TUKUI_API: NOWHERE,
};

// The pids of a process's children, from every thread's list.
function childrenOf(pid) {
  const tasks = path.join('/proc', String(pid), 'task');
  return fs.readdirSync(tasks).flatMap((task) =>
    fs.readFileSync(path.join(tasks, task, 'children'), 'utf8').split(' ').filter(Boolean).map(Number));
}

function commandOf(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
  } catch {
    return null;
  }
}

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

describe('personal catalogue', () => {
  test('the window starts it on a silent loopback address, and it ends when the window is killed', async () => {
    const port = await freePort();
    const app = await startApp({ serviceUrl: `http://127.0.0.1:${port}/`, env: personalEnv });
    let pid = 0;
    try {
      await app.child.waitForOutput(/personal catalogue: .* serves 127\.0\.0\.1:\d+/);
      const catalogues = childrenOf(app.child.process.pid)
        .filter((child) => path.basename(commandOf(child)?.[0] ?? '') === 'veltro-catalogue');
      assert.equal(catalogues.length, 1);
      [pid] = catalogues;
      const args = commandOf(pid).slice(1);
      assert.deepEqual(args.slice(0, 5), ['serve', '--personal', '--listen', `127.0.0.1:${port}`, '--parent-pipe']);
      assert.match(args[5], /^\d+$/);
      const answer = await fetch(`http://127.0.0.1:${port}/healthz`);
      assert.equal(answer.status, 200);
      const log = path.join(app.home, '.local', 'share', 'veltro-catalogue', 'personal.log');
      assert.ok(fs.existsSync(log));
    } finally {
      await app.child.stop();
      if (pid) await waitUntil(() => ended(pid), `veltro-catalogue ${pid} ended`);
      await app.stop();
    }
  });

  test('the window starts nothing for an address that is not on this machine', async () => {
    const app = await startApp({ serviceUrl: 'http://catalogue.invalid:8717/', env: personalEnv });
    try {
      // The loading went on to the service and warns that it cannot reach it.
      const box = await waitForMsgBox(app.page);
      assert.equal(box.type, 'warning');
      assert.equal(app.child.output.includes('personal catalogue:'), false);
      assert.deepEqual(childrenOf(app.child.process.pid)
        .filter((child) => path.basename(commandOf(child)?.[0] ?? '') === 'veltro-catalogue'), []);
    } finally {
      await app.stop();
    }
  });

  test('veltro-tool starts it for its catalogue commands and ends it when it ends', async () => {
    const root = tempDir();
    const home = path.join(root, 'home');
    fs.mkdirSync(home, { recursive: true });
    const port = await freePort();
    const result = await runTool(['addons', '--game', path.join(root, 'none', 'wow.app')], {
      env: {
        ...personalEnv, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), TMPDIR: root,
        VELTRO_SERVICE_URL: `http://127.0.0.1:${port}/`,
      },
    });
    try {
      const log = fs.readFileSync(path.join(home, 'data', 'veltro-catalogue', 'personal.log'), 'utf8');
      // The stand-in logs its arguments; the real program the address it listens on.
      assert.match(log, new RegExp(`serve --personal --listen 127\\.0\\.0\\.1:${port} --parent-pipe \\d+|listening on 127\\.0\\.0\\.1:${port},`));
      // The tool waited for its child before it ended: nothing answers there any more.
      await assert.rejects(fetch(`http://127.0.0.1:${port}/healthz`));
    } finally {
      fs.rmSync(root, { recursive: true, force: true });
    }
  });
});
