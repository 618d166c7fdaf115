// Deleting add-ons while "全部升级" runs: one that waits in its queue leaves the queue, one
// whose download runs has it abandoned and its file removed; neither comes back.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { gameConfig, loginToken, setFaults, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import { addonsDirOf, clickInItem, readList, waitForCount, waitForCounters } from '../lib/installed.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';

const stampOf = (addons, name) => {
  const toc = fs.readFileSync(path.join(addons, name, `${name}.toc`), 'utf8');
  return /## Ferrule-Version: (\d+)\n$/.exec(toc)?.[1] ?? null;
};

async function until(condition, what) {
  const deadline = Date.now() + 30000;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`${what} did not happen`);
    await new Promise((r) => setTimeout(r, 5));
  }
}

describe('a deletion during update-all', () => {
  test('takes a queued add-on out of the run and abandons a running download', async () => {
    const catalogue = await startCatalogue();
    const root = tempDir();
    const config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    const addons = addonsDirOf(config.local_exe_path);
    const app = await startApp({ serviceUrl: catalogue.url, root, config });
    const downloads = path.join(app.tmp, 'veltro-download');
    try {
      await waitForCounters(app.page, 7, 4);
      // The run takes the marked add-ons in list order, three at a time: the first two are
      // answered late, the third trickles in, the fourth waits its turn (and would trickle
      // too, so that it never ends on its own).
      const [first, second, trickling, queued] = (await readList(app.page)).items
        .filter((i) => i.update).map((i) => i.name);
      await setFaults(catalogue, {
        [`files/${first}.zip`]: { delayMs: 3000 },
        [`files/${second}.zip`]: { delayMs: 3000 },
        [`files/${trickling}.zip`]: { bytesPerSecond: 64 },
        [`files/${queued}.zip`]: { bytesPerSecond: 64 },
      });

      await app.page.click('#updateAll');
      const partial = path.join(downloads, `${trickling}.zip`);
      await until(() => fs.existsSync(partial) && fs.statSync(partial).size > 0, `${trickling}'s download`);

      for (const [name, count] of [[queued, 6], [trickling, 5]]) {
        await clickInItem(app.page, name, '.list-icon-delete');
        await answerMsgBox(app.page, '取消');  // the settings stay; the question is not the point
        await waitForCount(app.page, count);
      }
      await until(() => !fs.existsSync(partial), `the removal of ${trickling}'s partial archive`);

      const box = await waitForMsgBox(app.page);
      assert.equal(box.title, '插件更新');
      assert.equal(box.content, '已升级 2 个插件');
      await answerMsgBox(app.page, box.buttons[0]);

      await waitForCounters(app.page, 5, 0);
      assert.equal(fs.existsSync(path.join(addons, queued)), false, `${queued} came back`);
      assert.equal(fs.existsSync(path.join(addons, trickling)), false, `${trickling} came back`);
      const catalogueVersion = { Questie: '21', Details: '18', 'DBM-Core': '30', WeakAuras: '25' };
      for (const name of [first, second]) assert.equal(stampOf(addons, name), catalogueVersion[name], name);
      assert.deepEqual(fs.readdirSync(downloads), []);
      assert.deepEqual(fs.readdirSync(addons).filter((n) => n.startsWith('.')), []);
      // Still queued when deleted, unless the machine was slow enough for its turn to come.
      assert.match(app.child.output,
        new RegExp(`onClickUpdateAll: ${queued} was deleted; (not updated|its download was abandoned)`));
      assert.match(app.child.output, new RegExp(`onClickUpdateAll: ${trickling} was deleted; its download was abandoned`));
    } finally {
      await setFaults(catalogue, {});
      await app.stop();
      await catalogue.stop();
    }
  });
});
