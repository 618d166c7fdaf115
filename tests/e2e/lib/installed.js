// Helpers for the installed list's tests: add-on folders, saved settings, and reading the
// list as the view shows it.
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

// The position of the first item whose title shows that text.
export const positionOfTitle = (page, title) => page.evaluate(
  (t) => [...document.querySelectorAll('#addon_list > li')]
    .findIndex((li) => li.querySelector('.list-li-context').textContent.trim() === t), title);

// Moves the pointer over the item (which shows its delete icon), then clicks `part` in it.
export async function clickInItem(page, name, part) {
  const index = await positionOf(page, name);
  if (index < 0) throw new Error(`no item ${name}`);
  await clickInItemAt(page, index, part);
}

// The same for the item at a position.
export async function clickInItemAt(page, index, part) {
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
