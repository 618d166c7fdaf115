// A small Chrome DevTools Protocol client for the program's page: evaluate script, wait
// for conditions, and click elements with real mouse events.
import WebSocket from 'ws';

export class CdpPage {
  #ws;
  #nextId = 1;
  #pending = new Map();
  consoleMessages = [];

  static async connect(port, { timeoutMs = 30000, urlPrefix = 'this://app/' } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
        const page = targets.find((t) => t.type === 'page' && t.url.startsWith(urlPrefix));
        if (page) {
          const session = new CdpPage();
          await session.#open(page.webSocketDebuggerUrl);
          return session;
        }
      } catch {
        // the engine is not listening yet
      }
      if (Date.now() > deadline) throw new Error(`no page at ${urlPrefix} on port ${port}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  async #open(url) {
    this.#ws = new WebSocket(url, { perMessageDeflate: false });
    await new Promise((resolve, reject) => {
      this.#ws.once('open', resolve);
      this.#ws.once('error', reject);
    });
    this.#ws.on('message', (data) => {
      const message = JSON.parse(data.toString());
      if (message.id && this.#pending.has(message.id)) {
        const { resolve, reject } = this.#pending.get(message.id);
        this.#pending.delete(message.id);
        if (message.error) reject(new Error(message.error.message));
        else resolve(message.result);
      } else if (message.method === 'Runtime.consoleAPICalled') {
        this.consoleMessages.push(message.params.args.map((a) => a.value ?? a.description).join(' '));
      } else if (message.method === 'Runtime.exceptionThrown') {
        this.consoleMessages.push(`exception: ${message.params.exceptionDetails.exception?.description}`);
      }
    });
    this.#ws.on('close', () => {
      for (const { reject } of this.#pending.values()) reject(new Error('page connection closed'));
      this.#pending.clear();
    });
    await this.send('Runtime.enable');
  }

  send(method, params = {}) {
    const id = this.#nextId++;
    return new Promise((resolve, reject) => {
      // A socket that has closed drops what is sent: fail at once instead of never.
      if (this.#ws.readyState !== WebSocket.OPEN) {
        reject(new Error('page connection closed'));
        return;
      }
      this.#pending.set(id, { resolve, reject });
      this.#ws.send(JSON.stringify({ id, method, params }));
    });
  }

  // Evaluates an expression (or a function's source with arguments) in the page and returns
  // its value; Promises are awaited.
  async evaluate(fn, ...args) {
    const expression = typeof fn === 'function' ? `(${fn})(...${JSON.stringify(args)})` : fn;
    const result = await this.send('Runtime.evaluate', {
      expression, awaitPromise: true, returnByValue: true, userGesture: true,
    });
    if (result.exceptionDetails) {
      throw new Error(`page: ${result.exceptionDetails.exception?.description ?? result.exceptionDetails.text}`);
    }
    return result.result.value;
  }

  // Polls until fn (evaluated in the page) returns a truthy value, and returns it.
  async waitFor(fn, { timeoutMs = 15000, args = [], message = String(fn) } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      // The page may still be loading: a failing evaluation counts as not yet.
      const value = await this.evaluate(fn, ...args).catch(() => null);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for: ${message}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  // A real mouse click in the middle of the first element matching the selector, which may
  // sit inside a same-origin frame (frameSelector).
  async click(selector, { frameSelector = null } = {}) {
    const box = await this.waitFor((sel, frameSel) => {
      let doc = document;
      let dx = 0;
      let dy = 0;
      if (frameSel) {
        const frame = document.querySelector(frameSel);
        if (!frame || !frame.contentDocument) return null;
        const fr = frame.getBoundingClientRect();
        doc = frame.contentDocument;
        dx = fr.left;
        dy = fr.top;
      }
      const element = doc.querySelector(sel);
      if (!element) return null;
      element.scrollIntoView({ block: 'nearest' });
      const r = element.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) return null;
      return { x: dx + r.left + r.width / 2, y: dy + r.top + r.height / 2 };
    }, { args: [selector, frameSelector], message: `clickable ${selector}` });
    for (const type of ['mousePressed', 'mouseReleased']) {
      await this.send('Input.dispatchMouseEvent', {
        type, x: box.x, y: box.y, button: 'left', clickCount: 1,
      });
    }
  }

  async type(text) {
    await this.send('Input.insertText', { text });
  }

  async pressKey(key, code = key, keyCode = 13) {
    for (const type of ['keyDown', 'keyUp']) {
      await this.send('Input.dispatchKeyEvent', {
        type, key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode,
        text: type === 'keyDown' && key === 'Enter' ? '\r' : undefined,
      });
    }
  }

  async screenshot() {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    return Buffer.from(data, 'base64');
  }

  close() {
    this.#ws?.close();
  }
}
