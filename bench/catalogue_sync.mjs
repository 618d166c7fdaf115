// A sync of 30 GitHub sources against the fake GitHub (build/bin/fake-source-apis): the
// requests it makes and its time, then the same sync again with nothing new (how many
// answers were 304 and its time). Each release is the packager's: a release.json and a
// Classic Era archive of about 100 KiB.
//   node bench/catalogue_sync.mjs   (VELTRO_BIN_DIR: the build's bin folder)
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { binDir } from '../tests/e2e/lib/harness.js';
import { startSourceFakes } from '../tests/e2e/lib/source_fakes.js';
import { writeZip } from '../tests/e2e/lib/zip.js';

const COUNT = 30;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'veltro-sync-bench-'));
const fakes = await startSourceFakes();
try {
  const lines = [];
  for (let i = 0; i < COUNT; i += 1) {
    const name = `Bench${String(i).padStart(2, '0')}`;
    const file = path.join(work, `${name}-v1-classic.zip`);
    writeZip(file, [
      { name: `${name}/`, unixMode: 0o040755 },
      { name: `${name}/${name}.toc`, data: `## Interface: 11503\n## Title: ${name}\n## X-Category: Bags\n` },
      { name: `${name}/Core.lua`, data: crypto.randomBytes(50 * 1024).toString('hex'), deflate: true },
    ]);
    const manifest = { releases: [{ name, version: 'v1', filename: path.basename(file), nolib: false,
      metadata: [{ flavor: 'classic', interface: 11503 }] }] };
    await fakes.setReleases(`bench/${name}`, [{ tag: 'v1', publishedAt: '2024-01-01T00:00:00Z',
      assets: [{ name: path.basename(file), path: file }, { name: 'release.json', text: JSON.stringify(manifest) }] }]);
    lines.push(`github bench/${name} 13`);
  }
  fs.writeFileSync(path.join(work, 'sources.txt'), `${lines.join('\n')}\n`);
  const store = ['--database', `sqlite:${path.join(work, 'catalogue.db')}`, '--files', `file:${path.join(work, 'files')}`];
  const env = { ...process.env, ...fakes.env };
  const run = (words) => {
    const started = process.hrtime.bigint();
    const result = spawnSync(path.join(binDir, 'veltro-catalogue'), [...words, ...store], { env, encoding: 'utf8' });
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    if (result.status !== 0) throw new Error(`${words.join(' ')}: ${result.stderr}`);
    return { ms, log: result.stderr };
  };
  run(['source', 'import', path.join(work, 'sources.txt')]);

  for (const label of ['first sync', 'second sync']) {
    await fakes.clearRequests();
    const { ms, log } = run(['sync', '--once']);
    const asked = await fakes.requests();
    const kinds = {
      lists: asked.filter((r) => /\/releases\?/.test(r.target)).length,
      assets: asked.filter((r) => /\/releases\/assets\//.test(r.target)).length,
      storage: asked.filter((r) => r.server === 'storage').length,
    };
    const conditional = asked.filter((r) => r.headers['if-none-match']).length;
    const summary = log.match(/sync: (\d+) sources in \d+ ms: (\d+) imported, (\d+) unchanged/);
    console.log(`${label}: ${asked.length} requests (${kinds.lists} release lists, ${kinds.assets} `
      + `asset addresses incl. release.json, ${kinds.storage} redirected downloads), `
      + `${conditional} with If-None-Match, ${summary[2]} imported, ${summary[3]} unchanged (each answered 304 or named the release last taken), `
      + `${ms.toFixed(0)} ms for the whole command`);
  }
} finally {
  await fakes.stop();
  fs.rmSync(work, { recursive: true, force: true });
}
