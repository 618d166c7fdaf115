// The fakes of GitHub's, WoWInterface's and Tukui's APIs (build/bin/fake-source-apis), for
// tests of the catalogue's sources: their base addresses for VELTRO_GITHUB_API,
// VELTRO_WOWI_API and VELTRO_TUKUI_API, and their settings over the control address.
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';

import { binDir } from './harness.js';

export async function startSourceFakes() {
  const child = spawn(path.join(binDir, 'fake-source-apis'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`fake-source-apis ended (${code})`)));
    readline.createInterface({ input: child.stdout }).once('line', resolve);
  });
  const bases = JSON.parse(line);
  const control = async (method, route, body) => {
    const answer = await fetch(bases.control + route, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!answer.ok) throw new Error(`${method} ${route}: ${answer.status}`);
    return answer.json();
  };
  const q = encodeURIComponent;
  return {
    env: { VELTRO_GITHUB_API: bases.github, VELTRO_WOWI_API: bases.wowinterface, VELTRO_TUKUI_API: bases.tukui },
    // releases: [{ tag, draft, prerelease, publishedAt, assets: [{ name, text | path }] }], newest first
    setReleases: (repo, releases) => control('POST', `/releases?repo=${q(repo)}`, releases),
    rename: (from, to) => control('POST', `/rename?from=${q(from)}&to=${q(to)}`),
    limitRate: (limit) => control('POST', '/rate-limit', limit),
    liftRateLimit: () => control('POST', '/lift-rate-limit'),
    stall: (repo) => control('POST', `/stall?repo=${q(repo)}`),
    setWowInterfaceFiles: (files) => control('POST', '/wowinterface/files', files),
    setWowInterfaceDetails: (uid, details) => control('POST', `/wowinterface/details?uid=${q(uid)}`, details),
    setTukuiAddons: (addons) => control('POST', '/tukui/addons', addons),
    requests: () => control('GET', '/requests'),
    clearRequests: () => control('POST', '/clear-requests'),
    stop: () => new Promise((resolve) => { child.once('exit', resolve); child.stdin.end(); }),
  };
}
