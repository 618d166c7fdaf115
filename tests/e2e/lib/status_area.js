// A desktop with a status area for the program's status item: an X server (Xvfb), a
// private D-Bus session bus and a StatusNotifierWatcher with its host
// (status_notifier_host.py). Qt's status item on Linux registers there, and the tests open
// and choose its menu over D-Bus as a panel would. The same host is the desktop's
// notification service: it records the messages the program posts and clicks them.
import { spawn, execFile } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { firstLine, startXvfb } from './xvfb.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const run = promisify(execFile);

export async function startStatusArea() {
  const processes = [];
  const spawnKept = (command, args, env) => {
    const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'pipe'] });
    // A helper that has died is reported by the command waiting for its answer, not by an
    // uncaught broken pipe.
    child.stdin.on('error', () => {});
    child.stderr.on('data', (c) => { if (process.env.VELTRO_E2E_VERBOSE) process.stderr.write(c); });
    processes.push(child);
    return child;
  };
  let x = null;
  const stop = async () => {
    for (const p of processes.reverse()) {
      if (p.exitCode === null && p.signalCode === null) p.kill('SIGKILL');
    }
    await x?.stop();
  };
  try {
    x = await startXvfb();
    const { display } = x;
    const bus = spawnKept('dbus-daemon', ['--session', '--nofork', '--nopidfile', '--print-address=1'], {});
    const address = await firstLine(bus, 'dbus-daemon');
    const env = { DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: address, QT_QPA_PLATFORM: 'xcb' };

    const host = spawnKept('/usr/bin/python3', [path.join(here, 'status_notifier_host.py')], env);
    const waiting = new Map();
    const events = [];
    const eventWaiters = [];
    let nextId = 1;
    readline.createInterface({ input: host.stdout }).on('line', (line) => {
      const message = JSON.parse(line);
      if (message.event) {
        events.push(message);
        for (const w of eventWaiters.splice(0)) w();
      } else if (waiting.has(message.id)) {
        const { resolve, reject } = waiting.get(message.id);
        waiting.delete(message.id);
        if (message.ok) resolve(message);
        else reject(new Error(message.error));
      }
    });
    const waitForEvent = async (name, count = 1, timeoutMs = 20000) => {
      const deadline = Date.now() + timeoutMs;
      while (events.filter((e) => e.event === name).length < count) {
        if (Date.now() > deadline) throw new Error(`no status area event ${name}`);
        await new Promise((r) => { eventWaiters.push(r); setTimeout(r, 100); });
      }
    };
    await waitForEvent('ready');

    host.on('exit', (code, signal) => {
      for (const { reject } of waiting.values()) {
        reject(new Error(`status area host ended (${code ?? signal})`));
      }
      waiting.clear();
    });
    const command = (cmd, fields = {}) => new Promise((resolve, reject) => {
      if (host.exitCode !== null || host.signalCode !== null) {
        reject(new Error('status area host has ended'));
        return;
      }
      const id = nextId++;
      waiting.set(id, { resolve, reject });
      host.stdin.write(`${JSON.stringify({ id, cmd, ...fields })}\n`);
    });
    return {
      env,
      // Waits until the count-th status item has registered (one per program started).
      waitForItem: (count = 1) => waitForEvent('registered', count),
      item: () => command('item'),
      openMenu: async () => (await command('menu')).entries,
      choose: (label) => command('click', { label }),
      leftClick: () => command('activate'),
      // The notifications posted so far: {number, app, icon, summary, body, actions, timeout}.
      notifications: () => events.filter((e) => e.event === 'notify'),
      // Waits until `count` notifications have been posted in all.
      waitForNotification: (count = 1, timeoutMs = 20000) => waitForEvent('notify', count, timeoutMs),
      // The player clicks the notification with that number (the last one posted if none).
      clickNotification: (number) => command('notification', number ? { number } : {}),
      // Presses a key in the first visible window whose title matches, once it is open.
      async pressKeyIn(title, key) {
        await run('xdotool', ['search', '--sync', '--onlyvisible', '--name', title,
          'windowfocus', '--sync', 'key', key], { env: { ...process.env, DISPLAY: display }, timeout: 20000 });
      },
      stop,
    };
  } catch (error) {
    await stop();
    throw error;
  }
}
