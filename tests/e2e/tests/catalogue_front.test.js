// The window through nginx in front of two catalogue instances on one PostgreSQL database and
// one object store (s3rver), while other players' requests load the front: log in, install,
// a new version added with `add`, its mark and the update.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { catalogueRows, domClick, waitForInstallButton, waitForList } from '../lib/catalogue.js';
import { frontConfig } from '../lib/front.js';
import { freePort, gameConfig, repoRoot, samplesDir, serviceBinDir, startApp, tempDir } from '../lib/harness.js';
import { PostgresServer, postgresMissing } from '../lib/postgres.js';
import { answerMsgBox, logInThroughDialog, waitForMsgBox } from '../lib/view.js';
import { zipBytes } from '../lib/zip.js';

const program = path.join(serviceBinDir, 'veltro-catalogue');
const s3rverScript = path.join(repoRoot, 'tests/e2e/node_modules/s3rver/bin/s3rver.js');
const hasNginx = spawnSync('sh', ['-c', 'command -v nginx']).status === 0;
const skip = postgresMissing() || (!hasNginx && 'nginx is not on the PATH') ||
  (!fs.existsSync(s3rverScript) && 'no s3rver (npm ci)') || false;

const stampOf = (addons, name) => {
  const line = fs.readFileSync(path.join(addons, name, `${name}.toc`), 'utf8')
    .split('\n').filter((l) => l.startsWith('## Ferrule-Version:')).pop();
  return line === undefined ? 0 : Number(line.split(':')[1]);
};

async function answering(url) {
  const deadline = Date.now() + 15000;
  for (;;) {
    try {
      const res = await fetch(url);
      await res.arrayBuffer();
      if (res.status < 500) return;
    } catch { /* not yet */ }
    if (Date.now() > deadline) throw new Error(`nothing answers at ${url}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

describe('the window through nginx in front of two instances', { skip }, () => {
  const work = tempDir('veltro-front-');
  const children = [];
  let postgres;
  let env;
  let front;
  let app;
  let load;

  const start = (command, args, name) => {
    const log = fs.openSync(path.join(work, `${name}.log`), 'a');
    const child = spawn(command, args, { env, stdio: ['ignore', log, log] });
    child.exited = new Promise((resolve) => child.on('exit', resolve));
    children.push(child);
    return child;
  };
  const command = (words) => spawnSync(program, words, { env, encoding: 'utf8' });

  before(async () => {
    postgres = await PostgresServer.start();
    const s3Port = await freePort();
    env = {
      ...process.env,
      VELTRO_CATALOGUE_DATABASE: postgres.createDatabase(),
      VELTRO_CATALOGUE_FILES: 's3://veltro-front/catalogue',
      VELTRO_CATALOGUE_S3_ENDPOINT: `http://127.0.0.1:${s3Port}`,
      AWS_ACCESS_KEY_ID: 'S3RVER',
      AWS_SECRET_ACCESS_KEY: 'S3RVER',
      VELTRO_CATALOGUE_HASH_COST: 'interactive',
    };
    start(process.execPath, [s3rverScript, '-d', path.join(work, 's3'), '-a', '127.0.0.1', '-p', String(s3Port),
      '--configure-bucket', 'veltro-front', '--no-vhost-buckets'], 's3rver');
    await answering(`http://127.0.0.1:${s3Port}/`);
    const imported = command(['import-samples', path.join(samplesDir, 'catalogue')]);
    assert.equal(imported.status, 0, imported.stderr);

    const frontPort = await freePort();
    front = `http://127.0.0.1:${frontPort}/`;
    const ports = [await freePort(), await freePort()];
    for (const [i, port] of ports.entries()) {
      start(program, ['serve', '--listen', `127.0.0.1:${port}`, '--public-url', front,
        '--trusted-proxy', '127.0.0.1', '--sync-minutes', '0'], `serve-${i}`);
      await answering(`http://127.0.0.1:${port}/healthz`);
    }
    fs.writeFileSync(path.join(work, 'front.conf'), frontConfig({ work, port: frontPort, upstreams: ports, workers: 2 }));
    start('nginx', ['-c', path.join(work, 'front.conf'), '-p', work, '-g', 'daemon off;'], 'nginx');
    await answering(`${front}healthz`);

    // Other players: module lists and names queries through the front while the window works.
    const results = [];
    let running = true;
    const loops = Array.from({ length: 8 }, async (_, i) => {
      while (running) {
        const res = i % 2
          ? await fetch(`${front}app/addons/get_module_list`)
          : await fetch(`${front}app/addons/get_list_by_names`, { method: 'POST',
            headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: 'names=Bagnon-1,Dominos-1' });
        const envelope = await res.json().catch(() => null);
        results.push(res.status === 200 && envelope?.code === 0);
      }
    });
    load = { results, async stop() { running = false; await Promise.all(loops); } };

    const root = tempDir();
    app = await startApp({ serviceUrl: front, root, config: gameConfig(root) });
    await app.page.waitFor(() => document.querySelectorAll('#categoryList .item').length > 0, { message: 'categories' });
  });
  after(async () => {
    await load?.stop();
    await app?.stop();
    for (const child of children) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await child.exited;
    }
    await postgres?.stop();
    fs.rmSync(work, { recursive: true, force: true });
  });

  const windowAddons = () => {
    const config = JSON.parse(fs.readFileSync(app.configPath, 'utf8'));
    return path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');
  };

  test('logs in, installs, and updates to a version added with add, all through the front', async () => {
    await logInThroughDialog(app.page);

    await app.page.evaluate(() => view.onKeywordSearch('Dominos'));
    await waitForList(app.page, 'Dominos', ['Dominos']);
    let index = (await catalogueRows(app.page)).findIndex((r) => r.name === 'Dominos');
    await domClick(app.page, '#categoryAddons > .ul-c-li .add', index);
    await waitForInstallButton(app.page, index, '安装成功');
    const addons = windowAddons();
    const installed = stampOf(addons, 'Dominos');

    const release = path.join(work, 'Dominos-next.zip');
    fs.writeFileSync(release, zipBytes([
      { name: 'Dominos/Dominos.toc', data: '## Interface: 11503\n## Title: Dominos\n## Notes: next\n## Author: Tuller\nDominos.lua\n' },
      { name: 'Dominos/Dominos.lua', data: '-- next\n' },
    ]));
    const added = command(['add', release, '--name', 'Dominos']);
    assert.equal(added.status, 0, added.stderr);
    // Each instance sees another process's add within a second of it: search again until
    // the row offers the new version.
    const until = Date.now() + 10000;
    for (;;) {
      await app.page.evaluate(() => view.onKeywordSearch('Dominos'));
      await waitForList(app.page, 'Dominos', ['Dominos']);
      index = (await catalogueRows(app.page)).findIndex((r) => r.name === 'Dominos');
      const offered = await app.page.evaluate((i) => document
        .querySelectorAll('#categoryAddons > .ul-c-li')[i].querySelector('.add').textContent.trim(), index);
      if (offered === '下载') break;
      assert.ok(Date.now() < until, `the row still reads ${offered} 10 s after the add`);
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
    await domClick(app.page, '#categoryAddons > .ul-c-li .add', index);
    const box = await waitForMsgBox(app.page);
    assert.equal(box.content, '可升级到最新版本\n是否使用本站最新版本？');
    await answerMsgBox(app.page, '确定');
    await waitForInstallButton(app.page, index, '安装成功');
    assert.equal(stampOf(addons, 'Dominos'), installed + 1);
    assert.equal(fs.readFileSync(path.join(addons, 'Dominos', 'Dominos.lua'), 'utf8'), '-- next\n');

    await load.stop();
    assert.ok(load.results.length > 0);
    assert.equal(load.results.filter((ok) => !ok).length, 0, `of ${load.results.length} requests under load`);
  });
});
