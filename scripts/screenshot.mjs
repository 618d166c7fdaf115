// Saves a picture of the running program's window once its view has loaded.
// usage: node scripts/screenshot.mjs DEBUG_PORT OUT.png
import fs from 'node:fs';

import { CdpPage } from '../tests/e2e/lib/cdp.js';

const [port, out] = process.argv.slice(2);
const page = await CdpPage.connect(Number(port));
// The loading sequence fills the lists from the catalogue; give it a moment to land.
await page.waitFor(() => document.querySelector('#categoryAddons')?.children.length > 0, { timeoutMs: 10000 })
  .catch(() => {});
fs.writeFileSync(out, await page.screenshot());
page.close();
