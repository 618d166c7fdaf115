// Times a catalogue list of 200 rows in the real program: from the search operation's call
// in the page to the 200th row in the view, through the local catalogue service (request,
// decoding, the template with the installed state, the insertion into the page).
// usage: node bench/catalogue_rows.mjs [BIN_DIR] [RUNS]
import fs from 'node:fs';
import path from 'node:path';

if (process.argv[2]) process.env.VELTRO_BIN_DIR = path.resolve(process.argv[2]);
const runs = Number(process.argv[3] ?? 20);
const { copyCatalogue, gameConfig, startApp, startCatalogue, tempDir } = await import('../tests/e2e/lib/harness.js');

const kRows = 200;
const root = tempDir();
const data = copyCatalogue(root, (files, folder) => {
  // 200 add-ons whose names all hold the keyword, each with a small archive of its own.
  const model = files.addons.find((a) => a.name === 'Bagnon');
  files.addons = Array.from({ length: kRows }, (_, i) => ({
    ...model, id: 5000 + i, topicId: 9000 + i, name: `Bench${String(i).padStart(3, '0')}`,
    brief: `第 ${i} 个测试插件：${model.brief}`, version: 1 + (i % 7), recommended: false,
  }));
  for (const a of files.addons) {
    const dir = path.join(folder, 'addons', a.name);
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, `${a.name}.toc`), `## Title: ${a.name}\n`);
  }
});
const catalogue = await startCatalogue({ data });
const app = await startApp({ root, serviceUrl: catalogue.url, config: gameConfig(root) });
try {
  await app.child.waitForOutput('加载推荐列表....', 60000);
  await app.page.waitFor(() => typeof view !== 'undefined');
  const times = await app.page.evaluate(async (n, rows) => {
    const list = document.getElementById('categoryAddons');
    const out = [];
    for (let i = 0; i < n; ++i) {
      list.innerHTML = '';
      const t0 = performance.now();
      await new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          if (list.children.length === rows) {
            observer.disconnect();
            resolve();
          }
        });
        observer.observe(list, { childList: true });
        view.onKeywordSearch('Bench');
      });
      out.push(performance.now() - t0);
    }
    return out;
  }, runs, kRows);
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`catalogue list of ${kRows} rows, request to last row, ${runs} runs: ` +
    `median ${median.toFixed(1)} ms, min ${times[0].toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms`);
} finally {
  await app.stop();
  await catalogue.stop();
}
