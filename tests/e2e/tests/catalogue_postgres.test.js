// The window and veltro-tool against veltro-catalogue on a real PostgreSQL server: log in,
// browse, search in Chinese, install, a new version added with `add`, its mark and the update;
// `serve` and PostgreSQL are restarted between the steps, and the login and a signed link
// made before the restarts still work after them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { catalogueRows, domClick, listedNames, waitForInstallButton, waitForList } from '../lib/catalogue.js';
import { gameConfig, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import { PostgresServer, postgresMissing } from '../lib/postgres.js';
import { runTool } from '../lib/tool.js';
import { answerMsgBox, logInThroughDialog, text, waitForMsgBox } from '../lib/view.js';
import { zipBytes } from '../lib/zip.js';

const stampOf = (addons, name) => {
  const line = fs.readFileSync(path.join(addons, name, `${name}.toc`), 'utf8')
    .split('\n').filter((l) => l.startsWith('## Ferrule-Version:')).pop();
  return line === undefined ? 0 : Number(line.split(':')[1]);
};
const addonsOf = (config) => path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');

// A release of Dominos as an author would upload it.
function dominosRelease(root, notes) {
  const file = path.join(root, `Dominos-${notes}.zip`);
  fs.writeFileSync(file, zipBytes([
    { name: 'Dominos/Dominos.toc', data: `## Interface: 11503\n## Title: Dominos\n## Notes: ${notes}\n## Author: Tuller\nDominos.lua\n` },
    { name: 'Dominos/Dominos.lua', data: `-- ${notes}\n` },
  ]));
  return file;
}

describe('the catalogue on PostgreSQL', { skip: postgresMissing() || false }, () => {
  let postgres;
  let catalogue;
  let root;
  let app;

  before(async () => {
    postgres = await PostgresServer.start();
    catalogue = await startCatalogue({ database: postgres.createDatabase() });
    root = tempDir();
    app = await startApp({ serviceUrl: catalogue.url, root, config: gameConfig(root) });
    await waitForList(app.page, '推荐', await listedNames(catalogue, { module_id: '-1' }));
  });
  after(async () => {
    await app?.stop();
    await catalogue?.stop();
    await postgres?.stop();
  });

  // Restarts the service and the database under it, as an operator's upgrade would.
  async function restartBoth() {
    await postgres.restart();
    await catalogue.restart();
  }

  const windowAddons = () => addonsOf(JSON.parse(fs.readFileSync(app.configPath, 'utf8')));
  const search = async (word) => {
    await app.page.evaluate((w) => view.onKeywordSearch(w), word);
    await waitForList(app.page, word, await listedNames(catalogue, { keyword: word }));
    return catalogueRows(app.page);
  };

  test('the window logs in', async () => {
    await logInThroughDialog(app.page);
    assert.equal(await text(app.page, '#username'), 'veltro');
    assert.match(JSON.parse(fs.readFileSync(app.configPath, 'utf8')).token, /^.{8,}$/);
  });

  test('browses a category and searches in Chinese', async () => {
    await domClick(app.page, '#categoryList .item[data-id="5"] .title');
    const tools = await listedNames(catalogue, { module_id: '5' });
    assert.ok(tools.length > 0);
    await waitForList(app.page, '实用工具', tools);
    const rows = await search('背包');
    assert.ok(rows.some((r) => r.name === 'Bagnon'), JSON.stringify(rows.map((r) => r.name)));
  });

  test('installs from the catalogue pane', async () => {
    const index = (await search('Dominos')).findIndex((r) => r.name === 'Dominos');
    assert.ok(index >= 0);
    await domClick(app.page, '#categoryAddons > .ul-c-li .add', index);
    await waitForInstallButton(app.page, index, '安装成功');
    assert.equal(stampOf(windowAddons(), 'Dominos'), 9);
  });

  test('after restarts, a new version added with add is marked and updated in the window', async () => {
    const addons = windowAddons();
    await restartBoth();
    const added = catalogue.command(['add', dominosRelease(root, 'ten'), '--name', 'Dominos']);
    assert.equal(added.status, 0, added.stderr);
    await restartBoth();
    const index = (await search('Dominos')).findIndex((r) => r.name === 'Dominos');
    assert.equal((await catalogueRows(app.page))[index].version, '10');
    await waitForInstallButton(app.page, index, '下载');
    // The login made before the restarts signs the new link.
    await domClick(app.page, '#categoryAddons > .ul-c-li .add', index);
    const box = await waitForMsgBox(app.page);
    assert.equal(box.content, '可升级到最新版本\n是否使用本站最新版本？');
    await answerMsgBox(app.page, '确定');
    await waitForInstallButton(app.page, index, '安装成功');
    assert.equal(stampOf(addons, 'Dominos'), 10);
    assert.equal(fs.readFileSync(path.join(addons, 'Dominos', 'Dominos.lua'), 'utf8'), '-- ten\n');
  });

  test('veltro-tool logs in, installs and updates; a link signed before restarts still downloads', async () => {
    const gameRoot = path.join(root, 'tool');
    fs.mkdirSync(gameRoot);
    const config = gameConfig(gameRoot);
    const home = path.join(gameRoot, 'home');
    fs.mkdirSync(path.join(gameRoot, 'tmp'), { recursive: true });
    fs.mkdirSync(home, { recursive: true });
    fs.writeFileSync(path.join(home, 'ferrule_config'), JSON.stringify(config));
    const env = { HOME: home, TMPDIR: path.join(gameRoot, 'tmp'), VELTRO_SERVICE_URL: catalogue.url };
    const run = async (args, input = '') => {
      const result = await runTool(args, { env, input });
      assert.equal(result.code, 0, `${args.join(' ')}: ${result.stderr}`);
      return result;
    };

    await run(['login', 'veltro'], 'veltro\n');
    const { token } = JSON.parse(fs.readFileSync(path.join(home, 'ferrule_config'), 'utf8'));
    const archive = `${catalogue.url}files/Bagnon.zip`;
    const signed = await (await fetch(`${catalogue.url}app/addons/get_signed_url`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', Authorization: token },
      body: new URLSearchParams({ url: archive }).toString(),
    })).json();
    assert.equal(signed.code, 0, signed.message);

    await restartBoth();
    const download = await fetch(signed.data);
    assert.equal(download.status, 200);
    assert.equal((await download.arrayBuffer()).byteLength, Number(download.headers.get('content-length')));

    await run(['install', 'Dominos']);
    const addons = addonsOf(config);
    assert.equal(stampOf(addons, 'Dominos'), 10);
    const added = catalogue.command(['add', dominosRelease(root, 'eleven'), '--name', 'Dominos']);
    assert.equal(added.status, 0, added.stderr);
    await restartBoth();
    const listed = JSON.parse((await run(['addons', '--json'])).stdout);
    const dominos = listed.addons.find((a) => a.name === 'Dominos');
    assert.equal(dominos.update, true);
    assert.equal(dominos.onlineVersion, 11);
    await run(['update', 'Dominos']);
    assert.equal(stampOf(addons, 'Dominos'), 11);
  });
});
