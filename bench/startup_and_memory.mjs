// Times the program from process start to the installed list being rendered, and reads the
// memory of its whole process tree, offscreen and under Xvfb.
// usage: node bench/startup_and_memory.mjs [BIN_DIR] [--force]   (needs Xvfb for the second run)
//
// Memory is measured alone. Proportional set size (PSS) splits every shared page among the
// processes that map it, so a second engine anywhere on the machine (another instance, a
// test run) halves the engine's code pages and makes the tree look ~70 MiB smaller. The
// benchmark therefore refuses to run beside another engine process (--force measures
// anyway and says so), and also counts the tree's distinct resident pages, which no other
// process can change (read from /proc/PID/pagemap; needs root, else left out). Pages that
// the tree shares with unrelated programs (the C library, ...) count whole there, so that
// figure lies a few MiB above the PSS of a tree alone.
//
// The memory run starts the program as a player does, without the DevTools port that the
// timing run needs to see the page: the port and its session hold engine memory of their
// own. Both figures are printed.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { startXvfb } from '../tests/e2e/lib/xvfb.js';

const args = process.argv.slice(2);
const force = args.includes('--force');
const binArg = args.find((a) => !a.startsWith('--'));
// The harness reads the binaries' folder when it loads.
if (binArg) process.env.VELTRO_BIN_DIR = path.resolve(binArg);
const { binDir, gameConfig, startApp, startCatalogue, tempDir } = await import('../tests/e2e/lib/harness.js');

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

// Distinct physical pages mapped by the processes, in KiB; null where frame numbers are
// hidden (not root).
function distinctKiB(pids) {
  const frames = new Set();
  for (const pid of pids) {
    let smaps;
    try {
      smaps = fs.readFileSync(`/proc/${pid}/smaps`, 'utf8');
    } catch {
      continue;
    }
    const ranges = [];
    let range = null;
    for (const line of smaps.split('\n')) {
      const head = line.match(/^([0-9a-f]+)-([0-9a-f]+) /);
      if (head) {
        range = { start: BigInt(`0x${head[1]}`), end: BigInt(`0x${head[2]}`) };
        continue;
      }
      const rss = line.match(/^Rss:\s+(\d+) kB/);
      if (rss && range && Number(rss[1]) > 0) ranges.push(range);
    }
    const fd = fs.openSync(`/proc/${pid}/pagemap`, 'r');
    try {
      for (const { start, end } of ranges) {
        const pages = Number((end - start) / 4096n);
        const entries = Buffer.alloc(pages * 8);
        fs.readSync(fd, entries, 0, entries.length, Number(start / 4096n) * 8);
        for (let i = 0; i < pages; ++i) {
          const entry = entries.readBigUInt64LE(i * 8);
          if (!(entry >> 63n)) continue;  // not present
          const frame = entry & ((1n << 55n) - 1n);
          if (frame === 0n) return null;
          frames.add(frame);
        }
      }
    } finally {
      fs.closeSync(fd);
    }
  }
  return frames.size * 4;
}

function otherEngines() {
  return fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p)).filter((p) => {
    try {
      return fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('QtWebEngineProcess');
    } catch {
      return false;
    }
  });
}

const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;

function memoryOf(pid) {
  const pids = descendants(pid);
  const distinct = distinctKiB(pids);
  return `PSS of ${pids.length} processes ${mib(pids.reduce((sum, p) => sum + pssKiB(p), 0))}` +
    (distinct === null ? '' : `, distinct pages ${mib(distinct)}`);
}

async function settle() {
  await new Promise((r) => setTimeout(r, 2000));
}

// The player's way: no DevTools port. The loading sequence's last step is logged before its
// list request; the settling time covers the answer and the drawing.
async function measureAsPlayed(env) {
  const root = tempDir();
  const config = gameConfig(root);
  const catalogue = await startCatalogue();
  const home = path.join(root, 'home');
  const tmp = path.join(root, 'tmp');
  fs.mkdirSync(home);
  fs.mkdirSync(tmp);
  fs.writeFileSync(path.join(home, 'ferrule_config'), JSON.stringify(config));
  const child = spawn(path.join(binDir, 'veltro'), [], {
    cwd: root,
    stdio: ['ignore', 'ignore', 'pipe'],
    env: {
      ...process.env, ...env, HOME: home, TMPDIR: tmp, VELTRO_SERVICE_URL: catalogue.url,
      VELTRO_OPEN_COMMAND: 'true',
      ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
    },
  });
  let log = '';
  child.stderr.on('data', (chunk) => { log += chunk; });
  const deadline = Date.now() + 20000;
  while (!log.includes('加载推荐列表')) {
    if (Date.now() > deadline) throw new Error(`the loading sequence did not run\n${log}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  await settle();
  await settle();
  const reading = memoryOf(child.pid);
  child.kill('SIGKILL');
  await catalogue.stop();
  fs.rmSync(root, { recursive: true, force: true });
  return reading;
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
  await settle();
  const withDevTools = memoryOf(program.child.process.pid);
  await program.stop();
  await catalogue.stop();
  console.log(`${label}: installed list rendered ${rendered.toFixed(0)} ms after start`);
  console.log(`${label}: as a player runs it: ${await measureAsPlayed(env)}`);
  console.log(`${label}: with the tests' DevTools session: ${withDevTools}`);
}

const others = otherEngines();
if (others.length > 0) {
  const text = `${others.length} other engine processes run (${others.join(' ')}): PSS is not measured alone`;
  if (!force) {
    console.error(`${text}; stop them or pass --force`);
    process.exit(1);
  }
  console.log(`warning: ${text}; only the distinct pages are comparable`);
}

await measure('offscreen', { QT_QPA_PLATFORM: 'offscreen' });

const xvfb = await startXvfb();
try {
  await measure('xvfb', { QT_QPA_PLATFORM: 'xcb', DISPLAY: xvfb.display });
} finally {
  await xvfb.stop();
}
