// A start-up that cannot reach its view's root ends the process with the fatal line and
// exit status 1.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { binDir, tempDir } from '../lib/harness.js';

test('a view whose renderer never starts ends start-up with the fatal line and status 1', async () => {
  const root = tempDir();
  for (const d of ['home', 'tmp']) fs.mkdirSync(path.join(root, d));
  const child = spawn(path.join(binDir, 'veltro'), [], {
    cwd: root,
    stdio: ['ignore', 'pipe', 'pipe'],
    env: {
      ...process.env,
      HOME: path.join(root, 'home'),
      TMPDIR: path.join(root, 'tmp'),
      VELTRO_SERVICE_URL: 'http://127.0.0.1:9/',
      QT_QPA_PLATFORM: process.env.QT_QPA_PLATFORM ?? 'offscreen',
      // The page's renderer process exits at once, so the view never gets a root.
      QTWEBENGINE_CHROMIUM_FLAGS: '--renderer-cmd-prefix=/bin/false',
      ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
    },
  });
  let output = '';
  child.stdout.on('data', (c) => { output += c; });
  child.stderr.on('data', (c) => { output += c; });
  try {
    const [code, signal] = await once(child, 'exit');
    assert.deepEqual({ code, signal }, { code: 1, signal: null });
    assert.match(output, /\[fatal\] get root element failed: \S/);
    assert.doesNotMatch(output, /检查更新中/);
  } finally {
    child.kill('SIGKILL');
    fs.rmSync(root, { recursive: true, force: true });
  }
});
