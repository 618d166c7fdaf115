// Helpers for the installed list's tests: add-on folders, saved settings, the catalogue's
// login and fault switches, and reading the list as the view shows it.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

// The game folder and its AddOns folder of a game application path.
export const gameFolderOf = (exe) => path.dirname(exe);
export const addonsDirOf = (exe) => path.join(path.dirname(exe), 'Interface', 'AddOns');

// Writes an add-on folder with one .toc file (named after the folder unless `toc` is given).
export function writeAddon(addonsDir, folder, lines, { toc = `${folder}.toc`, files = {} } = {}) {
  const dir = path.join(addonsDir, folder);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, toc), lines.join('\n') + '\n');
  for (const [name, content] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), content);
  return dir;
}

// Writes a saved-settings file for an account.
export function writeSetting(gameFolder, account, file, content = 'x = 1\n') {
  const dir = path.join(gameFolder, 'WTF', 'Account', account, 'SavedVariables');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, file), content);
  return path.join(dir, file);
}

// A login token that the catalogue accepts, as the program's login would get it.
export async function loginToken(catalogueUrl, user = 'veltro', password = 'veltro') {
  const digest = crypto.createHash('md5').update(password).digest('hex');
  const response = await fetch(new URL('app/login', catalogueUrl), {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ userName: user, password: digest }).toString(),
  });
  const envelope = await response.json();
  if (envelope.code !== 0) throw new Error(`login refused: ${envelope.message}`);
  return envelope.data;
}

// Replaces the catalogue's fault table ({} clears it).
export async function setFaults(catalogueUrl, table) {
  const response = await fetch(new URL('__faults', catalogueUrl), {
    method: 'POST', body: JSON.stringify(table),
  });
  if (!response.ok) throw new Error(`faults refused: ${await response.text()}`);
}

// The installed list as the view shows it.
export const readList = (page) => page.evaluate(() => ({
  addons: document.getElementById('addonsSize').textContent,
  canUpdate: document.getElementById('canUpdateSize').textContent,
  items: [...document.querySelectorAll('#addon_list > li')].map((li) => {
    const up = li.querySelector('.can-up');
    return {
      name: li.dataset.name,
      title: li.querySelector('.list-li-context').innerHTML,
      update: up.style.visibility === 'visible',
      url: up.getAttribute('data-download-url'),
      version: up.getAttribute('data-download-version'),
    };
  }),
}));

// Waits until the list shows `count` items.
export const waitForCount = (page, count) => page.waitFor(
  (n) => document.getElementById('addonsSize').textContent === String(n)
    && document.querySelectorAll('#addon_list > li').length === n,
  { args: [count], message: `${count} installed add-ons` });

// Waits until both counters read these numbers: the update counter is set after the list
// and its own counter, so a read right after waitForCount may still see the old one.
export const waitForCounters = (page, addons, canUpdate) => page.waitFor(
  (a, c) => document.getElementById('addonsSize').textContent === String(a)
    && document.getElementById('canUpdateSize').textContent === String(c),
  { args: [addons, canUpdate], message: `counters ${addons} and ${canUpdate}` });

// The position of the item with that data-name.
export const positionOf = (page, name) => page.evaluate(
  (n) => [...document.querySelectorAll('#addon_list > li')].findIndex((li) => li.dataset.name === n), name);

// Moves the pointer over the item (which shows its delete icon), then clicks `part` in it.
export async function clickInItem(page, name, part) {
  const index = await positionOf(page, name);
  if (index < 0) throw new Error(`no item ${name}`);
  const item = `#addon_list > li:nth-child(${index + 1})`;
  const box = await page.evaluate((s) => {
    const li = document.querySelector(s);
    li.scrollIntoView({ block: 'nearest' });
    const r = li.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  }, item);
  await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: box.x, y: box.y });
  await page.click(`${item} ${part}`);
}

// Lines written to the opener recorder so far.
export function waitForOpened(app, count, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  return new Promise((resolve, reject) => {
    const poll = () => {
      const lines = app.opened();
      if (lines.length >= count) return resolve(lines);
      if (Date.now() > deadline) return reject(new Error(`opener saw ${JSON.stringify(lines)}`));
      setTimeout(poll, 50);
    };
    poll();
  });
}
