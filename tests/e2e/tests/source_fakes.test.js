// The fakes of the source APIs as the catalogue's end-to-end tests will steer them: published
// releases, conditional answers, the asset's redirect to its storage, renames.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startSourceFakes } from '../lib/source_fakes.js';

describe('source API fakes', () => {
  let fakes;
  before(async () => { fakes = await startSourceFakes(); });
  after(async () => { await fakes.stop(); });

  test('a published release lists, answers 304 to its tag and redirects its asset', async () => {
    await fakes.setReleases('Owner/Addon', [{
      tag: 'v1', publishedAt: '2024-01-01T00:00:00Z',
      assets: [{ name: 'Addon-v1-classic.zip', text: 'PK bytes' }],
    }]);
    const listUrl = `${fakes.env.VELTRO_GITHUB_API}/repos/Owner/Addon/releases?per_page=10`;
    const first = await fetch(listUrl);
    assert.equal(first.status, 200);
    const releases = await first.json();
    assert.equal(releases[0].tag_name, 'v1');
    assert.equal(releases[0].html_url, 'https://github.com/Owner/Addon/releases/tag/v1');
    const again = await fetch(listUrl, { headers: { 'If-None-Match': first.headers.get('etag') } });
    assert.equal(again.status, 304);
    const asset = await fetch(releases[0].assets[0].url, { headers: { Accept: 'application/octet-stream' } });
    assert.equal(await asset.text(), 'PK bytes');
    assert.ok(asset.redirected);

    await fakes.rename('Owner/Addon', 'Owner/Renamed');
    const moved = await fetch(listUrl, { redirect: 'manual' });
    assert.equal(moved.status, 301);
    const seen = await fakes.requests();
    assert.deepEqual(seen.map((r) => r.server), ['api', 'api', 'api', 'storage', 'api']);
    assert.equal(seen[1].headers['if-none-match'], first.headers.get('etag'));
  });
});
