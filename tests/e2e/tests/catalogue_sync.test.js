// A GitHub add-on followed by veltro-catalogue from the fake GitHub: added as a source,
// synced into its category with its .toc's title, installed from the window, updated once
// the fake publishes a newer release; a sync with nothing new asks with If-None-Match and
// imports nothing; a hostile release is refused, reported by `source list`, and the version
// before it still installs.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { catalogueRows, domClick, waitForList } from '../lib/catalogue.js';
import { gameConfig, loginToken, startApp, startCatalogue, tempDir } from '../lib/harness.js';
import { clickInItem, readList } from '../lib/installed.js';
import { startSourceFakes } from '../lib/source_fakes.js';
import { runTool } from '../lib/tool.js';
import { writeZip } from '../lib/zip.js';

const REPO = 'tester/syncwise';
const TITLE = 'Syncwise 任务助手';

// A release of Syncwise: its archive (with `lua` as its code) and the packager's release.json.
function release(root, tag, entries, publishedAt) {
  const file = `Syncwise-${tag}-classic.zip`;
  const archive = path.join(root, file);
  writeZip(archive, entries);
  const manifest = { releases: [{ name: 'Syncwise', version: tag, filename: file, nolib: false,
    metadata: [{ flavor: 'classic', interface: 11503 }] }] };
  return { tag, publishedAt, assets: [{ name: file, path: archive }, { name: 'release.json', text: JSON.stringify(manifest) }] };
}

const goodEntries = (lua) => [
  { name: 'Syncwise/', unixMode: 0o040755 },
  { name: 'Syncwise/Syncwise.toc', data: `## Interface: 11503\n## Title: ${TITLE}\n## X-Category: Quests\n## Author: Tester\n` },
  { name: 'Syncwise/Core.lua', data: lua, deflate: true },
];

const stampOf = (addons) => {
  const line = fs.readFileSync(path.join(addons, 'Syncwise', 'Syncwise.toc'), 'utf8')
    .split('\n').filter((l) => l.startsWith('## Ferrule-Version:')).pop();
  return line === undefined ? 0 : Number(line.split(':')[1]);
};

describe('a GitHub source synced into the catalogue', () => {
  let fakes;
  let catalogue;
  let root;
  let app;
  let addons;
  const releases = [];

  const sync = () => catalogue.command(['sync', '--once']);
  const publish = async (r) => {
    releases.unshift(r);
    await fakes.setReleases(REPO, releases);
  };

  before(async () => {
    fakes = await startSourceFakes();
    root = tempDir();
    // The commands and serve read the fake's address; serve itself does not sync here.
    process.env.VELTRO_GITHUB_API = fakes.env.VELTRO_GITHUB_API;
    catalogue = await startCatalogue({ args: ['--sync-minutes', '0'] });
    await publish(release(root, 'v1.0', goodEntries('-- one\n'), '2024-01-01T00:00:00Z'));
  });
  after(async () => {
    delete process.env.VELTRO_GITHUB_API;
    await app?.stop();
    await catalogue?.stop();
    await fakes?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  test('added and synced, it shows in its category with its title, and installs', async () => {
    const added = catalogue.command(['source', 'add', 'github', REPO]);
    assert.equal(added.status, 0, added.stderr);
    const synced = sync();
    assert.equal(synced.status, 0, synced.stderr);
    assert.equal(synced.stdout, `github ${REPO}: imported Syncwise version 1\n`);

    const config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
    addons = path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');
    // A check every second, so the installed list learns of the next version by itself.
    app = await startApp({ serviceUrl: catalogue.url, root, config, env: { VELTRO_TEST_CHECK_MS: '1000' } });
    // X-Category "Quests" is the catalogue's 任务追踪 (21).
    await app.page.waitFor(() => document.querySelector('#categoryList .menu-item[data-id="21"]') !== null,
      { message: 'the categories' });
    await domClick(app.page, '#categoryList .menu-item[data-id="21"]');
    await app.page.waitFor(() => [...document.querySelectorAll('#categoryAddons > .ul-c-li')]
      .some((r) => r.getAttribute('data-name') === 'Syncwise'), { message: 'Syncwise in 任务追踪' });
    const rows = await catalogueRows(app.page);
    const index = rows.findIndex((r) => r.name === 'Syncwise');
    // The pane's row shows the name; the .toc's title heads its topic page and, once it is
    // installed, its line in the installed list.
    assert.equal(rows[index].version, '1');
    const page = await (await fetch(`${catalogue.url}topic/${rows[index].topic}-1`)).text();
    assert.ok(page.includes(`<h1>${TITLE}</h1>`), page);
    // The topic page links to where the add-on is published.
    assert.ok(page.includes(`https://github.com/${REPO}/releases/tag/v1.0`), page);

    await domClick(app.page, '#categoryAddons > .ul-c-li .add', index);
    await app.page.waitFor((i) => document.querySelectorAll('#categoryAddons > .ul-c-li')[i]
      .querySelector('.add').textContent.trim() === '安装成功', { args: [index], message: 'installed' });
    assert.equal(stampOf(addons), 1);
    // The list shows titles lower-cased.
    await app.page.waitFor((t) => [...document.querySelectorAll('#addon_list > li')].some((li) =>
      li.dataset.name === 'Syncwise' && li.querySelector('.list-li-context').textContent === t),
    { args: [TITLE.toLowerCase()], message: 'Syncwise in the installed list with its title' });

  });

  test('source commands refuse what they cannot follow, each with one line', () => {
    const cases = [
      { words: ['source', 'add', 'curseforge', '1234'], code: 2, line: 'veltro-catalogue: unknown kind curseforge (github, wowinterface or tukui)' },
      { words: ['source', 'add', 'github', 'no-slash'], code: 2, line: /^veltro-catalogue: "no-slash" is not a GitHub repository/ },
      { words: ['source', 'add', 'github', REPO], code: 1, line: `veltro-catalogue: there is a source github ${REPO} already` },
      { words: ['source', 'remove', 'github', 'nobody/nothing'], code: 1, line: 'veltro-catalogue: no source github nobody/nothing' },
    ];
    for (const c of cases) {
      const run = catalogue.command(c.words);
      assert.equal(run.status, c.code, c.words.join(' '));
      const lines = run.stderr.split('\n').filter(Boolean);
      assert.equal(lines.length, 1, run.stderr);
      if (typeof c.line === 'string') assert.equal(lines[0], c.line);
      else assert.match(lines[0], c.line);
    }
  });

  test('a newer release is synced, marked in the installed list and updated to', async () => {
    await publish(release(root, 'v1.1', goodEntries('-- two\n'), '2024-02-01T00:00:00Z'));
    const synced = sync();
    assert.equal(synced.status, 0, synced.stderr);
    assert.equal(synced.stdout, `github ${REPO}: imported Syncwise version 2\n`);

    await app.page.waitFor(() => [...document.querySelectorAll('#addon_list > li')].some((li) =>
      li.dataset.name === 'Syncwise' && li.querySelector('.can-up').style.visibility === 'visible'),
    { message: 'Syncwise marked for an update', timeoutMs: 20000 });
    // The counter is set after the list's marks: read it once it agrees with them.
    const marked = await app.page.waitFor(() => {
      const shown = [...document.querySelectorAll('#addon_list > li .can-up')]
        .filter((b) => b.style.visibility === 'visible').length;
      return document.getElementById('canUpdateSize').textContent === String(shown) ? shown : null;
    }, { message: 'the update counter agreeing with the marks' });
    // The list is drawn again by the check every second; a click that lands while the
    // hovered row is replaced finds no button, so it is given again (a player would, too).
    for (let attempt = 1; ; attempt++) {
      await clickInItem(app.page, 'Syncwise', '.can-up');
      const fewer = await app.page.waitFor((n) => document.getElementById('canUpdateSize').textContent === String(n),
        { args: [marked - 1], message: 'one update fewer', timeoutMs: attempt < 3 ? 6000 : 15000 }).catch((e) => e);
      if (!(fewer instanceof Error)) break;
      if (attempt === 3) throw fewer;
    }
    assert.equal(stampOf(addons), 2);
    assert.equal(fs.readFileSync(path.join(addons, 'Syncwise', 'Core.lua'), 'utf8'), '-- two\n');
    assert.equal((await readList(app.page)).items.find((i) => i.name === 'Syncwise').update, false);
  });

  test('a sync with nothing new asks with If-None-Match and imports nothing', async () => {
    await fakes.clearRequests();
    const synced = sync();
    assert.equal(synced.status, 0, synced.stderr);
    assert.equal(synced.stdout, '');
    const asked = await fakes.requests();
    assert.equal(asked.length, 1, JSON.stringify(asked));
    assert.ok(asked[0].target.startsWith(`/github/repos/${REPO}/releases`));
    assert.ok(asked[0].headers['if-none-match'], 'If-None-Match sent');
    const listed = JSON.parse(catalogue.command(['list', '--json']).stdout);
    assert.equal(listed.find((a) => a.name === 'Syncwise').version, 2);
  });

  test('a hostile release is refused and reported; the version before it still installs', async () => {
    await publish(release(root, 'v1.2', [
      { name: 'Syncwise/', unixMode: 0o040755 },
      { name: 'Syncwise/Syncwise.toc', data: `## Interface: 11503\n## Title: ${TITLE}\n` },
      { name: 'Syncwise/../../escape.lua', data: 'bad' },
    ], '2024-03-01T00:00:00Z'));
    const synced = sync();
    assert.equal(synced.status, 1);
    assert.match(synced.stderr, /sync: github tester\/syncwise: Syncwise-v1\.2-classic\.zip: .*\.\./);
    assert.match(synced.stderr, /veltro-catalogue: 1 of 1 sources failed/);

    const sources = JSON.parse(catalogue.command(['source', 'list', '--json']).stdout);
    const source = sources.find((s) => s.id === REPO);
    assert.match(source.lastError, /Syncwise-v1\.2-classic\.zip/);
    assert.equal(source.lastVersion, 'v1.1');
    assert.equal(source.lastTryFailed, true);
    assert.match(catalogue.command(['source', 'list']).stdout, /tester\/syncwise\tSyncwise\t.*version v1\.1\terror: /);

    // A player who installs now gets version 2.
    const other = tempDir();
    try {
      const config = gameConfig(other, { token: await loginToken(catalogue), userName: 'veltro' });
      const home = path.join(other, 'home');
      fs.mkdirSync(home, { recursive: true });
      fs.writeFileSync(path.join(home, 'ferrule_config'), JSON.stringify(config));
      const installed = await runTool(['install', 'Syncwise'], {
        env: { HOME: home, TMPDIR: other, VELTRO_SERVICE_URL: catalogue.url },
      });
      assert.equal(installed.code, 0, installed.stderr);
      const otherAddons = path.join(path.dirname(config.local_exe_path), 'Interface', 'AddOns');
      assert.equal(stampOf(otherAddons), 2);
      assert.equal(fs.existsSync(path.join(otherAddons, 'escape.lua')), false);
    } finally {
      fs.rmSync(other, { recursive: true, force: true });
    }
  });
});
