// A second start of the program with the same home folder: it brings the running window
// to the front and ends with status 0, and no second window works on the same files.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { describe, test } from 'node:test';

import { binDir, gameConfig, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import { waitForCount } from '../lib/installed.js';

// Starts the program again as the first was started, and waits for its end. One that never
// ends is a second window: the test's time limit fails it, and `started` ends it then.
const started = new Set();
function startAgain(app, serviceUrl) {
  return new Promise((resolve, reject) => {
    const child = spawn(path.join(binDir, 'veltro'), [], {
      cwd: app.root,
      env: {
        ...process.env,
        HOME: app.home,
        XDG_DATA_HOME: path.join(app.home, '.local', 'share'),
        XDG_RUNTIME_DIR: app.runtimeDir,
        TMPDIR: app.tmp,
        VELTRO_SERVICE_URL: serviceUrl,
        QT_QPA_PLATFORM: process.env.QT_QPA_PLATFORM ?? 'offscreen',
        ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    started.add(child);
    let output = '';
    child.stdout.on('data', (c) => { output += c; });
    child.stderr.on('data', (c) => { output += c; });
    child.on('error', reject);
    child.on('close', (code, signal) => {
      started.delete(child);
      resolve({ code, signal, output });
    });
  });
}

describe('a second start of the window', () => {
  test('brings the running one to the front and ends with status 0', { timeout: 120000 }, async () => {
    const catalogue = await startCatalogue();
    const root = tempDir();
    const app = await startApp({ serviceUrl: catalogue.url, root, config: gameConfig(root) });
    try {
      await waitForCount(app.page, 7);
      for (let round = 1; round <= 2; ++round) {
        const second = await startAgain(app, catalogue.url);
        assert.deepEqual([second.code, second.signal], [0, null], second.output);
        assert.match(second.output, /\[info\] the program runs already; its window was brought to the front\n/);
        await app.child.waitForOutput(new RegExp(`(the program was started again: showing the window\\n[^]*){${round}}`));
      }
      assert.equal(app.child.process.exitCode, null, 'the first one still runs');
      await app.page.waitFor(() => view.windowState === 1, { message: 'window shown' });
    } finally {
      for (const child of started) child.kill('SIGKILL');
      await app.stop();
      await catalogue.stop();
    }
  });
});
