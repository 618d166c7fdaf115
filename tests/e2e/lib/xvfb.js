// A private X display for tests that drive the system's own dialogs with xdotool.
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

// The first line a process prints, e.g. the display number or the bus address.
export function firstLine(child, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    const onData = (chunk) => {
      text += chunk.toString();
      const end = text.indexOf('\n');
      if (end >= 0) {
        child.stdout.off('data', onData);
        resolve(text.slice(0, end).trim());
      }
    };
    child.stdout.on('data', onData);
    child.once('exit', (code) => reject(new Error(`${what} ended (${code}) before it was ready`)));
  });
}

export async function startXvfb() {
  const server = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  const display = `:${await firstLine(server, 'Xvfb')}`;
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
      if (server.exitCode === null && server.signalCode === null) server.kill('SIGTERM');
    },
  };
}
