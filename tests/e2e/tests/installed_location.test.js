// Choosing the game location in the system's file dialog, driven like a player would.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { makeGame, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import { readList, waitForCount } from '../lib/installed.js';
import { startXvfb } from '../lib/xvfb.js';

const caption = '^选择wow\\.app\\(_classic_/wow\\.app\\)$';

describe('the game location chooser', () => {
  let x;
  let catalogue;
  let app;
  let exe;

  before(async () => {
    x = await startXvfb();
    catalogue = await startCatalogue();
    const root = tempDir();
    exe = makeGame(root);
    // A stored location that still answers keeps start-up from asking for one.
    const other = makeGame(tempDir(), { sample: false });
    app = await startApp({
      serviceUrl: catalogue.url, root,
      env: { DISPLAY: x.display, QT_QPA_PLATFORM: 'xcb' },
      config: { user_name: '', token: '', local_exe_path: other, server: '' },
    });
    await app.child.waitForOutput('加载本地插件....');
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
    await x?.stop();
  });

  test('cancelling changes nothing', async () => {
    const saved = fs.existsSync(app.configPath) ? fs.readFileSync(app.configPath, 'utf8') : null;
    const done = app.page.evaluate(() => view.onClickSetting());
    const dialog = await x.waitForWindow(caption);
    await x.xdotool('windowfocus', '--sync', dialog);
    await x.xdotool('key', 'Escape');
    await done;
    assert.equal(fs.existsSync(app.configPath) ? fs.readFileSync(app.configPath, 'utf8') : null, saved);
    assert.doesNotMatch(app.child.output, /selectGameLocation saveLocalConfig/);
  });

  test('choosing the wow.app folder stores it and lists its add-ons', async () => {
    await app.page.click('.user-wrap .setting');
    const dialog = await x.waitForWindow(caption);
    await x.xdotool('windowfocus', '--sync', dialog);
    // The file name field has the focus: type the bundle's path and accept.
    await x.xdotool('type', '--delay', '5', exe);
    await x.xdotool('key', 'Return');
    await waitForCount(app.page, 7);
    assert.equal(JSON.parse(fs.readFileSync(app.configPath, 'utf8')).local_exe_path, exe);
    await app.child.waitForOutput('selectGameLocation fillAddonList finished...');
    assert.equal((await readList(app.page)).canUpdate, '4');
  });
});
