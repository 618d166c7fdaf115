// Saved-settings snapshots as the program keeps them in its data folder below the test's
// home, and the restore dialog of the installed list.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

export const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

export const dataFolderOf = (app) => path.join(app.home, '.local', 'share', 'veltro');
export const snapshotsFolderOf = (app) => path.join(dataFolderOf(app), 'snapshots');

// The ids of the whole snapshots, oldest first (their names begin with the time).
export function snapshotIds(app) {
  const folder = snapshotsFolderOf(app);
  if (!fs.existsSync(folder)) return [];
  return fs.readdirSync(folder)
    .filter((n) => !n.startsWith('.') && fs.existsSync(path.join(folder, n, 'snapshot.json')))
    .sort();
}

export const readManifest = (app, id) =>
  JSON.parse(fs.readFileSync(path.join(snapshotsFolderOf(app), id, 'snapshot.json'), 'utf8'));

// Checks that the snapshot holds exactly these files ({path below the game folder: bytes})
// byte for byte, and that its manifest gives each one's size and SHA-256.
export function checkSnapshotFiles(app, id, expected) {
  const manifest = readManifest(app, id);
  const listed = [...manifest.files].sort((a, b) => (a.path < b.path ? -1 : 1));
  const wanted = Object.keys(expected).sort();
  assert.deepEqual(listed.map((f) => f.path), wanted);
  for (const file of listed) {
    const bytes = Buffer.from(expected[file.path]);
    const stored = fs.readFileSync(path.join(snapshotsFolderOf(app), id, 'files', file.path));
    assert.ok(stored.equals(bytes), file.path);
    assert.equal(file.size, bytes.length, file.path);
    assert.equal(file.sha256, sha256(bytes), file.path);
  }
  return manifest;
}

// The bytes of files below a folder, by their paths relative to it.
export function filesBelow(folder) {
  const out = {};
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else out[path.relative(folder, full)] = fs.readFileSync(full).toString('latin1');
    }
  };
  if (fs.existsSync(folder)) walk(folder);
  return out;
}

// Opens the restore dialog and answers its rows as shown, or null when it says it has none.
export async function openRestoreDialog(page) {
  await page.click('#restoreSettings');
  return page.waitFor(() => {
    const dialog = document.getElementById('restoreDialog');
    if (!dialog) return null;
    if (dialog.querySelector('.restore-empty')) return { empty: dialog.querySelector('.restore-empty').textContent };
    const rows = [...dialog.querySelectorAll('.restore-row')];
    if (!rows.length) return null;
    return {
      rows: rows.map((r) => ({
        id: r.dataset.id,
        time: r.querySelector('.restore-time').textContent,
        operation: r.querySelector('.restore-operation').textContent,
        addons: r.querySelector('.restore-addons').textContent,
        files: r.querySelector('.restore-files').textContent,
        size: r.querySelector('.restore-size').textContent,
      })),
    };
  }, { message: 'the restore dialog' });
}

// In the open dialog: chooses the row of that snapshot and presses 恢复.
export async function restoreFromDialog(page, id) {
  await page.click(`.restore-row[data-id="${id}"]`);
  await page.click('#restoreDialog .restore-apply');
}

export const dialogOpen = (page) => page.evaluate(() => !!document.getElementById('restoreDialog'));
