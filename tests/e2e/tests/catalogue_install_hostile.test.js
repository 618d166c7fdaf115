// Installing hostile archives from the catalogue: an archive that declares more than the
// disk can take, an add-on folder that is a symbolic link out of the game, an entry that
// names the add-ons folder itself. The extraction fails, the button says so, and nothing
// outside the add-ons folder is written or changes its mode.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { catalogueRows, domClick, listedNames, waitForList } from '../lib/catalogue.js';
import { copyCatalogue, gameConfig, loginToken, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import { answerMsgBox, waitForMsgBox } from '../lib/view.js';
import { writeZip } from '../lib/zip.js';

// Each folder and file below `folder` with its mode (and a file's content), links not
// followed; `skip` (a path below `folder`) is left out with everything in it.
function listing(folder, skip = null) {
  const out = {};
  const walk = (p) => {
    if (p === skip) return;
    const st = fs.lstatSync(p);
    const rel = path.relative(folder, p) || '.';
    if (st.isSymbolicLink()) out[rel] = `link ${fs.readlinkSync(p)}`;
    else if (st.isDirectory()) {
      out[rel] = `dir ${(st.mode & 0o7777).toString(8)}`;
      for (const name of fs.readdirSync(p).sort()) walk(path.join(p, name));
    } else out[rel] = `file ${(st.mode & 0o7777).toString(8)} ${fs.readFileSync(p, 'latin1')}`;
  };
  walk(folder);
  return out;
}

// A listing without the temporary folder, where the download comes and goes, and without
// the program's log file, which grows with every step.
const kLogFile = 'home/.local/state/veltro/veltro.log';
const withoutDownloads = (entries) => Object.fromEntries(
  Object.entries(entries).filter(([p]) => p !== 'tmp' && !p.startsWith('tmp/') && p !== kLogFile));

// Shows the search result for the name and answers the row's position.
async function showRow(app, catalogue, name) {
  await app.page.evaluate((n) => view.onKeywordSearch(n), name);
  await waitForList(app.page, name, await listedNames(catalogue, { keyword: name }));
  const index = (await catalogueRows(app.page)).findIndex((r) => r.name === name);
  assert.ok(index >= 0, `row ${name}`);
  return index;
}

const clickAdd = (app, index) => domClick(app.page, '#categoryAddons > .ul-c-li .add', index);
const waitForButton = (app, index, text) => app.page.waitFor((i, t) => document
  .querySelectorAll('#categoryAddons > .ul-c-li')[i].querySelector('.add').textContent.trim() === t,
{ args: [index, text], message: `row ${index} reads ${text}` });

// Just under 4 GiB: the most one plain entry record can declare.
const kHuge = 0xFFFFFF00;

describe('installing hostile archives', () => {
  let root;
  let catalogue;
  let app;
  let game;
  let addons;
  let outside;

  before(async () => {
    root = tempDir();
    const free = Number(fs.statfsSync(root).bavail) * Number(fs.statfsSync(root).bsize);
    const parts = Math.ceil(free / kHuge) + 1;
    const data = copyCatalogue(root, (files, folder) => {
      // A bomb: a small download whose entries declare more than the test's disk holds.
      writeZip(path.join(folder, 'addons', 'Dominos.zip'), [
        { name: 'Dominos/', unixMode: 0o040755 },
        { name: 'Dominos/Dominos.toc', data: '## Title: Dominos\n' },
        ...Array.from({ length: parts }, (_, k) => ({ name: `Dominos/part${k}.lua`, data: 'x', size: kHuge })),
      ]);
      // A plain archive, installed over a folder that is a link out of the game.
      writeZip(path.join(folder, 'addons', 'Recount.zip'), [
        { name: 'Recount/', unixMode: 0o040755 },
        { name: 'Recount/Recount.toc', data: '## Title: Recount\n' },
        { name: 'Recount/Recount.lua', data: 'evil' },
      ]);
      // A file entry whose cleaned name is the add-ons folder itself.
      writeZip(path.join(folder, 'addons', 'Skada.zip'), [
        { name: 'Skada/..', data: 'x' },
      ]);
    });
    catalogue = await startCatalogue({ data });
    const config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    game = path.dirname(path.dirname(config.local_exe_path));
    addons = path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');
    fs.chmodSync(path.join(addons, '..'), 0o755);
    fs.chmodSync(addons, 0o755);
    // An add-on developer's checkout, linked into the add-ons folder.
    outside = path.join(root, 'checkout', 'Recount');
    fs.mkdirSync(outside, { recursive: true });
    fs.writeFileSync(path.join(outside, 'Recount.toc'), '## Title: Recount (checkout)\n');
    fs.chmodSync(outside, 0o755);
    fs.symlinkSync(outside, path.join(addons, 'Recount'));
    app = await startApp({ serviceUrl: catalogue.url, root, config });
    await waitForList(app.page, '推荐', await listedNames(catalogue, { module_id: '-1' }));
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
  });

  test('an archive that declares more than the disk can take writes nothing', async () => {
    const before = withoutDownloads(listing(root));
    const index = await showRow(app, catalogue, 'Dominos');
    await clickAdd(app, index);
    await waitForButton(app, index, '解压失败');
    assert.equal(fs.existsSync(path.join(addons, 'Dominos')), false);
    assert.deepEqual(withoutDownloads(listing(root)), before);
    await app.child.waitForOutput(/extract .*Dominos\.zip: the archive expands to \d+ bytes, more than the \d+ bytes the destination has room for/);
  });

  test('an add-on folder that links out of the game is not written through', async () => {
    const before = withoutDownloads(listing(root, addons));
    const index = await showRow(app, catalogue, 'Recount');
    await clickAdd(app, index);
    // The linked checkout is listed as installed without a stamp: the install asks first.
    const box = await waitForMsgBox(app.page);
    assert.deepEqual(box, { type: 'question', title: 'Veltro for 经典旧世', content: '发现非本站资源\n是否使用本站最新版本？', buttons: ['确定', '取消'] });
    await answerMsgBox(app.page, '确定');
    await waitForButton(app, index, '解压失败');
    assert.equal(fs.lstatSync(path.join(addons, 'Recount')).isSymbolicLink(), true);
    assert.deepEqual(fs.readdirSync(outside), ['Recount.toc']);
    assert.equal(fs.statSync(outside).mode & 0o7777, 0o755);
    assert.deepEqual(withoutDownloads(listing(root, addons)), before);
    await app.child.waitForOutput(`archive entry "Recount/" would be written through the symbolic link ${path.join(addons, 'Recount')}`);
  });

  test('an entry naming the add-ons folder leaves the Interface folder as it was', async () => {
    const interfaceDir = path.dirname(addons);
    const before = listing(game, addons);
    const index = await showRow(app, catalogue, 'Skada');
    await clickAdd(app, index);
    await waitForButton(app, index, '解压失败');
    assert.equal(fs.statSync(interfaceDir).mode & 0o7777, 0o755);
    assert.deepEqual(listing(game, addons), before);
    await app.child.waitForOutput('archive entry "Skada/.." names the destination folder itself');
  });
});
