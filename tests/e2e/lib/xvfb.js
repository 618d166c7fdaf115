// A private X display for tests that drive the system's own dialogs with xdotool.
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

export async function startXvfb() {
  const server = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve(`:${out.trim()}`);
    });
    server.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  const xdotool = async (...args) => (await run('xdotool', args, { env: { ...process.env, DISPLAY: display } })).stdout.trim();
  return {
    display,
    xdotool,
    // The id of the first visible window whose title matches, once it shows.
    async waitForWindow(title, timeoutMs = 15000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const found = await xdotool('search', '--onlyvisible', '--name', title).catch(() => '');
        if (found) return found.split('\n')[0];
        if (Date.now() > deadline) throw new Error(`no window "${title}"`);
        await new Promise((r) => setTimeout(r, 100));
      }
    },
    async stop() {
      server.kill('SIGTERM');
    },
  };
}
