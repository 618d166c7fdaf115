// The program unpacked from its Debian package starts headless, renders its window and fills
// the installed list from the sample game, with no build or source folder behind it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { binDir, makeGame, startApp, startCatalogue, tempDir } from '../e2e/lib/harness.js';
import { readList, waitForCount } from '../e2e/lib/installed.js';

test('the unpacked program renders its window and lists the installed add-ons', async () => {
  assert.match(binDir, /\/usr\/bin$/, 'VELTRO_BIN_DIR names the unpacked usr/bin');
  // Checked first: a missing program would only show as the page's connection timing out.
  for (const program of ['veltro', 'veltro-tool']) {
    assert.ok(fs.existsSync(path.join(binDir, program)), `the package holds usr/bin/${program}`);
  }
  const catalogue = await startCatalogue();
  let app = null;
  try {
    const root = tempDir();
    const exe = makeGame(root);
    app = await startApp({
      serviceUrl: catalogue.url, root, config: { user_name: '', token: '', local_exe_path: exe, server: '' },
    });
    // The sample game lists seven add-ons, as in the end-to-end tests.
    await waitForCount(app.page, 7);
    const list = await readList(app.page);
    assert.ok(list.items.some((item) => item.name === 'Atlas'), 'Atlas is listed');
    const caption = await app.page.evaluate(() => document.querySelector('#toolbar .logo').innerHTML);
    assert.equal(caption, 'Veltro for 经典旧世var Beta 0.14.3');
    const picture = await app.page.screenshot();
    assert.ok(picture.length > 1000, 'the window draws a picture');
  } finally {
    await app?.stop();
    await catalogue.stop();
  }
});
