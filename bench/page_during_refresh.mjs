// Times page operations while a background refresh of the installed list waits for the
// catalogue's update check, which the local service answers only after 5 s: a keyword
// search (from the call to its label in the pane) and deleting an add-on (the operation's
// round trip, list re-rendered). Each measurement installs a catalogue add-on first, whose
// finished install starts the refresh on a task of its own.
// usage: node bench/page_during_refresh.mjs [BIN_DIR] [RUNS]
import path from 'node:path';

if (process.argv[2]) process.env.VELTRO_BIN_DIR = path.resolve(process.argv[2]);
const runs = Number(process.argv[3] ?? 3);
const { gameConfig, loginToken, setFaults, startApp, startCatalogue, tempDir } =
  await import('../tests/e2e/lib/harness.js');
const { domClick, listedNames, showRow, waitForInstallButton, waitForList } =
  await import('../tests/e2e/lib/catalogue.js');
const { addonsDirOf, positionOf, waitForCount, writeAddon } = await import('../tests/e2e/lib/installed.js');

const kCheckDelayMs = 5000;
// Catalogue add-ons that the sample game does not hold: each measurement installs one.
const installs = ['Dominos', 'Bartender4', 'AdiBags', 'OneBag3', 'Mapster', 'TomTom', 'Skada', 'OmniCC',
  'Postal', 'Prat', 'Auctionator', 'SortBags'];
const searches = ['Recount', 'Portals', 'Necrosis', 'Omen', 'AtlasLoot', 'BigWigs'];
if (runs > searches.length) throw new Error(`at most ${searches.length} runs`);

const root = tempDir();
const catalogue = await startCatalogue();
const config = gameConfig(root, { token: await loginToken(catalogue), userName: 'veltro' });
const addons = addonsDirOf(config.local_exe_path);
for (let i = 0; i < runs; ++i) writeAddon(addons, `BenchLocal${i}`, [`## Title: 0 bench local ${i}`]);
const app = await startApp({ root, serviceUrl: catalogue.url, config });

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const format = (xs) => `median ${median(xs).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} ms` +
  ` (${xs.map((x) => x.toFixed(1)).join(", ")})`;

// Installs the add-on, runs `measure` while the install's refresh waits for the check's
// answer, then waits for that answer to show the add-on in the list.
async function duringRefresh(name, measure) {
  const row = await showRow(app.page, catalogue, name);
  await domClick(app.page, '#categoryAddons > .ul-c-li .add', row);
  // The install's refresh has started by the time the button says so.
  await waitForInstallButton(app.page, row, '安装成功');
  const ms = await measure();
  await app.page.waitFor((n) => [...document.querySelectorAll('#addon_list > li')]
    .some((li) => li.dataset.name === n), { args: [name], timeoutMs: 30000, message: name });
  return ms;
}

const searchShown = (word) => app.page.evaluate((w) => new Promise((resolve) => {
  const label = document.getElementById('crtCat');
  const t0 = performance.now();
  const seen = new MutationObserver(() => {
    if (label.textContent.trim() !== w) return;
    seen.disconnect();
    resolve(performance.now() - t0);
  });
  seen.observe(label, { childList: true, characterData: true, subtree: true });
  view.onKeywordSearch(w);
}), word);

const deleteAnswered = async (name) => app.page.evaluate(async (i) => {
  const t0 = performance.now();
  await view.onClickDelete(i);
  return performance.now() - t0;
}, await positionOf(app.page, name));

try {
  await waitForCount(app.page, 7 + runs);
  // The loading sequence ends with the recommended list, which would replace a search's.
  await waitForList(app.page, '推荐', await listedNames(catalogue, { module_id: '-1' }));
  await setFaults(catalogue, { 'app/addons/get_list_by_names': { delayMs: kCheckDelayMs } });
  const searchTimes = [];
  const deleteTimes = [];
  for (let run = 0; run < runs; ++run) {
    searchTimes.push(await duringRefresh(installs[2 * run], () => searchShown(searches[run])));
    deleteTimes.push(await duringRefresh(installs[2 * run + 1], () => deleteAnswered(`BenchLocal${run}`)));
  }
  console.log(`while a refresh waits ${kCheckDelayMs} ms for the update check, ${runs} runs each:`);
  console.log(`  keyword search shown: ${format(searchTimes)} (target < 50 ms)`);
  console.log(`  delete answered:      ${format(deleteTimes)} (target < 50 ms)`);
} finally {
  await app.stop();
  await catalogue.stop();
}
