// Times the program from process start to the installed list being rendered, and sums the
// proportional set size (PSS) of its whole process tree, offscreen and under Xvfb.
// usage: node bench/startup_and_memory.mjs [BIN_DIR]   (needs Xvfb for the second run)
import fs from 'node:fs';
import path from 'node:path';

import { startXvfb } from '../tests/e2e/lib/xvfb.js';

// The harness reads the binaries' folder when it loads.
if (process.argv[2]) process.env.VELTRO_BIN_DIR = path.resolve(process.argv[2]);
const { gameConfig, startApp, startCatalogue, tempDir } = await import('../tests/e2e/lib/harness.js');

function descendants(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; ++i) {
    const children = `/proc/${all[i]}/task/${all[i]}/children`;
    if (fs.existsSync(children)) {
      all.push(...fs.readFileSync(children, 'utf8').split(/\s+/).filter(Boolean).map(Number));
    }
  }
  return all;
}

function pssKiB(pid) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

async function measure(label, env) {
  const root = tempDir();
  const config = gameConfig(root);
  const catalogue = await startCatalogue();
  const started = performance.now();
  const program = await startApp({ root, serviceUrl: catalogue.url, env, config });
  await program.page.waitFor(() => document.querySelectorAll('#addon_list > li').length > 0,
    { timeoutMs: 20000, message: 'installed list rendered' });
  const rendered = performance.now() - started;
  await new Promise((r) => setTimeout(r, 2000));  // let the page settle before reading memory
  const pids = descendants(program.child.process.pid);
  const total = pids.reduce((sum, pid) => sum + pssKiB(pid), 0);
  console.log(`${label}: installed list rendered ${rendered.toFixed(0)} ms after start; ` +
    `PSS of ${pids.length} processes ${(total / 1024).toFixed(1)} MiB`);
  await program.stop();
  await catalogue.stop();
}

await measure('offscreen', { QT_QPA_PLATFORM: 'offscreen' });

const xvfb = await startXvfb();
try {
  await measure('xvfb', { QT_QPA_PLATFORM: 'xcb', DISPLAY: xvfb.display });
} finally {
  await xvfb.stop();
}
