// The periodic update check while the program runs, and the status-area notification it
// posts when more add-ons can be updated than before. The catalogue is switched under the
// running program: a proxy passes every request to the catalogue of the moment, first one
// that offers no update of the installed add-ons, then one that offers a newer WeakAuras.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { domClick } from '../lib/catalogue.js';
import { copyCatalogue, gameConfig, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import { waitForCounters } from '../lib/installed.js';
import { startProxy } from '../lib/proxy.js';
import { startStatusArea } from '../lib/status_area.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';

// The sample game's add-ons that the sample catalogue offers newer versions of, at the
// versions they are stamped with (WeakAuras has no stamp).
const INSTALLED = { 'DBM-Core': 28, Details: 15, Questie: 18, WeakAuras: 0 };
// The player's setting can't go below a minute; tests set milliseconds through a seam of
// their own.
const EVERY_3_S = { VELTRO_TEST_CHECK_MS: '3000' };

const CHECK_LINE = /update check: (\d+) add-ons with an update before, (\d+) after/g;
const checksIn = (output) => [...output.matchAll(CHECK_LINE)].map((m) => [Number(m[1]), Number(m[2])]);

// Waits until the program has logged `count` checks in all, and answers them.
async function waitForChecks(app, count, timeoutMs = 20000) {
  await app.child.waitForOutput({ test: (output) => checksIn(output).length >= count }, timeoutMs);
  return checksIn(app.child.output);
}

// Two catalogues, one with no update for the installed add-ons and one with a newer
// WeakAuras, behind one address; `offerUpdate()` switches to the second.
async function switchingCatalogue(root) {
  const asInstalled = (files) => {
    for (const addon of files.addons) if (addon.name in INSTALLED) addon.version = INSTALLED[addon.name];
  };
  const current = await startCatalogue({ data: copyCatalogue(tempDir(), asInstalled) });
  const newer = await startCatalogue({
    data: copyCatalogue(root, (files) => {
      asInstalled(files);
      files.addons.find((a) => a.name === 'WeakAuras').version = 25;
    }),
  });
  let serving = current;
  const proxy = await startProxy(current, ({ forward }) => forward(serving));
  return {
    url: proxy.url,
    offerUpdate() { serving = newer; },
    async stop() {
      await proxy.stop();
      await current.stop();
      await newer.stop();
    },
  };
}

async function start(catalogue, root, env) {
  const app = await startApp({ serviceUrl: catalogue.url, root, config: gameConfig(root), env });
  try {
    await app.child.waitForOutput('加载推荐列表....');
    await waitForCounters(app.page, 7, 0);
  } catch (error) {
    await app.stop();
    throw error;
  }
  return app;
}

describe('the update check with a status area', () => {
  let area;
  let catalogue;
  let app;

  before(async () => {
    area = await startStatusArea();
    const root = tempDir();
    catalogue = await switchingCatalogue(root);
    app = await start(catalogue, root, { ...area.env, ...EVERY_3_S });
    await area.waitForItem();
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
    await area?.stop();
  });

  test('a newer version in the catalogue posts one notification; a check without growth none', async () => {
    assert.match(app.child.output, /update check every 3000 ms/);
    catalogue.offerUpdate();
    await area.waitForNotification(1);
    const [posted] = area.notifications();
    assert.deepEqual(
      { app: posted.app, summary: posted.summary, body: posted.body, actions: posted.actions, timeout: posted.timeout },
      { app: 'veltro', summary: 'Veltro for 经典旧世', body: '有 1 个插件可以升级', actions: [], timeout: 0 },
    );
    await waitForCounters(app.page, 7, 1);
    const grown = checksIn(app.child.output).findIndex(([before, after]) => before === 0 && after === 1);
    assert.ok(grown >= 0, app.child.output);
    // The service may record the message before the program has logged that it posted it.
    await app.child.waitForOutput('posted a notification: 有 1 个插件可以升级');

    // The next check finds the same number: nothing more is posted.
    const checks = await waitForChecks(app, grown + 2);
    assert.deepEqual(checks[grown + 1], [1, 1]);
    assert.equal(area.notifications().length, 1);
    assert.equal(app.child.output.match(/posted a notification/g).length, 1);
  });

  test('activating the notification shows the hidden window at once, even while a question waits', async () => {
    // The question keeps the program's UI thread busy until it is answered.
    await area.choose('删除所有插件配置');
    const question = await waitForMsgBox(app.page);
    await domClick(app.page, '#close');
    await app.page.waitFor(() => view.windowState === 4, { message: 'window hidden' });

    await area.clickNotification();
    await app.page.waitFor(() => view.windowState === 1, { message: 'window shown by the notification' });
    assert.deepEqual(await waitForMsgBox(app.page), question);
    await answerMsgBox(app.page, '取消');
  });
});

describe('the update check without a status area, turned off, and too often', () => {
  test('offscreen it checks but posts nothing; at 0 it never checks; below a minute it checks every minute', async () => {
    const checkingRoot = tempDir();
    const offRoot = tempDir();
    const oftenRoot = tempDir();
    const catalogue = await switchingCatalogue(checkingRoot);
    const offscreen = { QT_QPA_PLATFORM: 'offscreen' };
    let checking = null;
    let off = null;
    let often = null;
    try {
      [checking, off, often] = await Promise.all([
        start(catalogue, checkingRoot, { ...offscreen, VELTRO_TEST_CHECK_MS: '1200' }),
        start(catalogue, offRoot, { ...offscreen, VELTRO_CHECK_MINUTES: '0' }),
        // Once every 6 ms: hundreds of catalogue requests and rescans a second.
        start(catalogue, oftenRoot, { ...offscreen, VELTRO_CHECK_MINUTES: '0.0001' }),
      ]);
      assert.match(off.child.output, /update check off: VELTRO_CHECK_MINUTES is 0/);
      assert.match(often.child.output, /VELTRO_CHECK_MINUTES=0\.0001 is below 1 minute; checking every minute/);
      assert.match(often.child.output, /update check every 60000 ms/);
      assert.equal(often.child.output.match(/is below 1 minute/g).length, 1);
      catalogue.offerUpdate();
      await waitForCounters(checking.page, 7, 1);
      // Several of the checking program's intervals pass; the other one logs no check.
      const checks = await waitForChecks(checking, checksIn(checking.child.output).length + 3);
      assert.ok(checks.some(([before, after]) => before === 0 && after === 1), checking.child.output);
      assert.ok(!checking.child.output.includes('posted a notification'), checking.child.output);
      assert.ok(checking.child.output.includes('no status area'));
      assert.ok(!/update check/.test(off.child.output.replace(/update check off: [^\n]*/, '')), off.child.output);
    } finally {
      await checking?.stop();
      await off?.stop();
      await often?.stop();
      await catalogue.stop();
    }
  });
});
