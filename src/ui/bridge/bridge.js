// The page side of the UI engine layer, injected into every page of a window before the
// page's own scripts. It provides the engine's script API (the global `view` and `View`),
// draws message boxes and dialogs as modal overlays, and keeps the registry of elements
// that native code holds handles to.
//
// The script API, for the view's scripts:
//   view.NAME(...args)            an operation the program defined; a Promise of its result
//   view.msgbox(type, content, title, buttons)
//                                 Promise of the pressed button's id; buttons: [{id, text}]
//                                 (or their JSON text); none gives one "OK" button, id "ok"
//   view.selectFile(mode, filter, ext, initialPath, caption)
//                                 Promise of the chosen file's file: URL, or null; mode
//                                 "open", "save" or "folder"; filter "Text|*.txt|All|*.*"
//   view.dialog({caption, html, parameters, width, height})
//                                 Promise of the value the dialog closed with; inside the
//                                 dialog's document: view.parameters, view.close(value)
//   view.windowState              read: View.WINDOW_SHOWN, _MINIMIZED, _MAXIMIZED, _HIDDEN,
//                                 _FULL_SCREEN; assign to change it
//   view.move(x, y[, width, height])  Promise, settled once the window has moved
//   view.box(part, edge, relativeTo)  part: rect|position|dimension|left|top|right|bottom|
//                                 width|height; edge: border|client; relativeTo: desktop|self
//   view.screenBox(what, part)    what: frame|workarea; part as for box
// Roles: role="window-caption" drags the window, "window-minimize", "window-maximize" and
// "window-close" (which hides) act on click.
(function () {
  'use strict';
  if (window.__veltro) return;

  const View = Object.freeze({
    WINDOW_SHOWN: 1,
    WINDOW_MINIMIZED: 2,
    WINDOW_MAXIMIZED: 3,
    WINDOW_HIDDEN: 4,
    WINDOW_FULL_SCREEN: 5,
  });

  // Values travel tagged, so that undefined, null, integers and other numbers survive JSON.
  function encode(v) {
    if (v === undefined) return { t: 'u' };
    if (v === null) return { t: 'n' };
    switch (typeof v) {
      case 'boolean': return { t: 'b', v };
      case 'number':
        if (Number.isSafeInteger(v)) return { t: 'i', v };
        return Number.isFinite(v) ? { t: 'f', v } : { t: 'f', s: String(v) };
      case 'string': return { t: 's', v };
      case 'bigint': return { t: 's', v: String(v) };
      default:
        try {
          const json = JSON.stringify(v);
          return { t: 's', v: json === undefined ? String(v) : json };
        } catch (e) {
          return { t: 's', v: String(v) };
        }
    }
  }
  const message = (e) => (e && e.message !== undefined ? String(e.message) : String(e));
  // The text of a value; undefined and null give the fallback.
  const str = (v, fallback = '') => (v === undefined || v === null ? fallback : String(v));

  // The channel to native code; messages wait in a queue until it is ready.
  let host = null;
  const queue = [];
  function send(method, ...args) {
    if (host) host[method](...args);
    else queue.push([method, args]);
  }
  function connect() {
    if (window.qt && window.qt.webChannelTransport && window.QWebChannel) {
      new window.QWebChannel(window.qt.webChannelTransport, (channel) => {
        host = channel.objects.veltro;
        for (const [method, args] of queue.splice(0)) host[method](...args);
      });
    } else {
      setTimeout(connect, 1);
    }
  }

  // Requests to native code: each waits for settle() with its id.
  const pending = new Map();
  let nextRequest = 1;
  function request(method, name, args) {
    return new Promise((resolve, reject) => {
      const id = nextRequest++;
      pending.set(id, { resolve, reject });
      send(method, String(name), JSON.stringify(Array.from(args, encode)), id);
    });
  }

  // The window as native code last described it.
  let win = {
    state: View.WINDOW_HIDDEN,
    frame: [0, 0, 0, 0],
    client: [0, 0, 0, 0],
    screen: [0, 0, 0, 0],
    workarea: [0, 0, 0, 0],
  };
  const bare = (s, fallback) => str(s, fallback).replace(/^#/, '');
  function part(which, r) {
    const [l, t, rt, b] = r;
    switch (which) {
      case 'rect': return [l, t, rt, b];
      case 'position': return [l, t];
      case 'dimension': return [rt - l, b - t];
      case 'left': return l;
      case 'top': return t;
      case 'right': return rt;
      case 'bottom': return b;
      case 'width': return rt - l;
      case 'height': return b - t;
      default: throw new Error('unknown box part: ' + which);
    }
  }

  // Modal overlays: message boxes and dialogs, drawn in the top document above everything.
  const overlays = [];
  function openOverlay(box) {
    const overlay = document.createElement('div');
    overlay.className = 'veltro-overlay';
    overlay.style.cssText = 'position:fixed;left:0;top:0;right:0;bottom:0;z-index:2147483647;' +
      'display:flex;align-items:center;justify-content:center;background:rgba(0,0,0,0.35);margin:0;';
    overlay.appendChild(box);
    (document.body || document.documentElement).appendChild(overlay);
    overlays.push(overlay);
    return () => {
      const i = overlays.indexOf(overlay);
      if (i >= 0) overlays.splice(i, 1);
      overlay.remove();
    };
  }
  // While an overlay is open, keys outside the topmost one do not reach the page.
  document.addEventListener('keydown', (e) => {
    const top = overlays[overlays.length - 1];
    if (top && !top.contains(e.target) && !(e.target && e.target.ownerDocument !== document)) {
      e.preventDefault();
      e.stopPropagation();
    }
  }, true);

  const boxStyle = 'background:#fff;color:#222;font:14px sans-serif;border-radius:6px;' +
    'box-shadow:0 4px 24px rgba(0,0,0,0.4);min-width:280px;max-width:80vw;overflow:hidden;text-align:left;';
  const icons = { information: ['i', '#2d7be5'], warning: ['!', '#e5a12d'], question: ['?', '#2d7be5'],
                  error: ['\u00d7', '#d9443a'], alert: ['!', '#e5a12d'] };

  function parseButtons(buttons) {
    let list = buttons;
    if (typeof list === 'string') {
      try { list = list.trim() === '' ? [] : JSON.parse(list); } catch (e) { list = []; }
    }
    if (!Array.isArray(list)) list = list ? [list] : [];
    list = list.map((b) => (typeof b === 'object' && b !== null
      ? { id: String(b.id), text: String(b.text !== undefined ? b.text : b.id) }
      : { id: String(b), text: String(b) }));
    return list.length ? list : [{ id: 'ok', text: 'OK' }];
  }

  function msgbox(type, content, title, buttons) {
    return new Promise((resolve) => {
      const kind = str(type, 'information');
      const box = document.createElement('div');
      box.className = 'veltro-msgbox';
      box.setAttribute('role', 'alertdialog');
      box.dataset.type = kind;
      // Within the window whatever the text: the text scrolls, title and buttons stay.
      box.style.cssText = boxStyle + 'display:flex;flex-direction:column;max-height:calc(100vh - 32px);';

      const head = document.createElement('div');
      head.className = 'veltro-msgbox-title';
      head.style.cssText = 'flex:none;padding:8px 12px;background:#f0f0f0;font-weight:bold;white-space:pre-wrap;';
      head.textContent = str(title);

      const body = document.createElement('div');
      body.style.cssText = 'display:flex;align-items:flex-start;padding:16px 12px;gap:12px;' +
        'flex:0 1 auto;min-height:0;overflow-y:auto;';
      const [glyph, colour] = icons[kind] || icons.information;
      const icon = document.createElement('span');
      icon.className = 'veltro-msgbox-icon';
      icon.style.cssText = 'flex:none;width:28px;height:28px;border-radius:14px;color:#fff;background:' +
        colour + ';font:bold 18px/28px sans-serif;text-align:center;';
      icon.textContent = glyph;
      const text = document.createElement('div');
      text.className = 'veltro-msgbox-content';
      text.style.cssText = 'white-space:pre-wrap;word-break:break-word;line-height:1.5;';
      text.textContent = str(content);
      body.append(icon, text);

      const row = document.createElement('div');
      row.className = 'veltro-msgbox-buttons';
      row.style.cssText = 'flex:none;display:flex;justify-content:flex-end;gap:8px;padding:0 12px 12px;';
      let close = null;
      for (const b of parseButtons(buttons)) {
        const button = document.createElement('button');
        button.type = 'button';
        button.dataset.id = b.id;
        button.textContent = b.text;
        button.style.cssText = 'min-width:72px;padding:4px 12px;font:14px sans-serif;cursor:pointer;';
        button.addEventListener('click', (e) => {
          e.stopPropagation();
          close();
          resolve(b.id);
        });
        row.appendChild(button);
      }
      box.append(head, body, row);
      close = openOverlay(box);
      row.firstChild.focus();
    });
  }

  // Dialogs: an overlay holding an iframe with the dialog's own document. Its scripts see
  // `view.parameters` and `view.close(value)`; everything else of `view` is the window's.
  const dialogs = new Map();
  let nextDialog = 1;
  function dialog(options) {
    const o = options || {};
    return new Promise((resolve) => {
      const n = nextDialog++;
      const box = document.createElement('div');
      box.className = 'veltro-dialog';
      box.setAttribute('role', 'dialog');
      box.style.cssText = boxStyle + 'display:flex;flex-direction:column;';

      const head = document.createElement('div');
      head.className = 'veltro-dialog-caption';
      head.style.cssText = 'display:flex;align-items:center;padding:6px 12px;background:#f0f0f0;font-weight:bold;';
      const caption = document.createElement('span');
      caption.style.cssText = 'flex:1;';
      caption.textContent = str(o.caption);
      const x = document.createElement('button');
      x.type = 'button';
      x.className = 'veltro-dialog-close';
      x.textContent = '\u00d7';
      x.style.cssText = 'border:none;background:none;font:bold 16px sans-serif;cursor:pointer;';
      head.append(caption, x);

      const frame = document.createElement('iframe');
      frame.className = 'veltro-dialog-frame';
      const width = Number(o.width) > 0 ? Number(o.width) : 400;
      const height = Number(o.height) > 0 ? Number(o.height) : 260;
      frame.style.cssText = 'border:none;display:block;width:' + width + 'px;height:' + height +
        'px;max-width:80vw;max-height:80vh;background:#fff;';
      box.append(head, frame);
      // Without a given height the dialog is as tall as its document, within the window.
      if (!(Number(o.height) > 0)) {
        frame.addEventListener('load', () => {
          const d = frame.contentDocument && frame.contentDocument.documentElement;
          if (!d) return;
          frame.style.height = '1px';
          frame.style.height = Math.max(d.scrollHeight, 40) + 'px';
        });
      }

      let closeOverlay = null;
      const finish = (value) => {
        if (!dialogs.has(n)) return;
        dialogs.delete(n);
        closeOverlay();
        resolve(value);
      };
      dialogs.set(n, { parameters: o.parameters, close: finish, frame });
      x.addEventListener('click', () => finish(undefined));

      // The layer's frame script gives the dialog's document its `view` before its own
      // scripts run (an inline setup script would need a policy exception of its own).
      frame.srcdoc = str(o.html);
      closeOverlay = openOverlay(box);
    });
  }
  // The `view` of the dialog shown in that frame; nothing for any other frame.
  function dialogViewFor(frameElement) {
    for (const [n, d] of dialogs) {
      if (d.frame === frameElement) return dialogView(n);
    }
    return undefined;
  }
  function dialogView(n) {
    const d = dialogs.get(n);
    return new Proxy({}, {
      get(target, key) {
        if (key === 'parameters') return d ? d.parameters : undefined;
        if (key === 'close') return (value) => d && d.close(value);
        const v = view[key];
        return typeof v === 'function' ? v.bind(view) : v;
      },
      set(target, key, value) {
        view[key] = value;
        return true;
      },
    });
  }

  // The engine's script API; any other name is an operation the program defined.
  const api = {
    msgbox,
    dialog,
    selectFile(mode, filter, ext, initialPath, caption) {
      return request('window', 'selectFile', [mode, filter, ext, initialPath, caption]);
    },
    get windowState() { return win.state; },
    set windowState(state) {
      win.state = Number(state);
      request('window', 'state', [Number(state)]);
    },
    move(x, y, width, height) {
      const w = width === undefined ? win.frame[2] - win.frame[0] : Number(width);
      const h = height === undefined ? win.frame[3] - win.frame[1] : Number(height);
      win.frame = [Number(x), Number(y), Number(x) + w, Number(y) + h];
      return request('window', 'move', [x, y, width, height]);
    },
    box(which, edge, relativeTo) {
      const e = bare(edge, 'border');
      let r = (e === 'border' ? win.frame : win.client).slice();
      if (bare(relativeTo, 'desktop') === 'self') {
        r = [r[0] - win.client[0], r[1] - win.client[1], r[2] - win.client[0], r[3] - win.client[1]];
      }
      return part(bare(which, 'rect'), r);
    },
    screenBox(what, which) {
      return part(bare(which, 'rect'), bare(what, 'frame') === 'workarea' ? win.workarea : win.screen);
    },
  };
  const view = new Proxy(api, {
    get(target, key) {
      if (key in target) return target[key];
      if (typeof key === 'symbol' || key === 'then') return undefined;
      return (...args) => request('invoke', key, args);
    },
  });

  // Elements that native code holds handles to, by id.
  const elements = new Map();
  function element(id) {
    const e = elements.get(id);
    if (!e || !e.isConnected && e !== document.documentElement) throw new Error('the element is gone');
    return e;
  }
  // Form fields show their value; every other element (list items and buttons too) its text.
  const takesValue = (e) => 'value' in e && e.tagName !== 'LI' && e.tagName !== 'BUTTON';
  const byId = /^#(-?[_a-zA-Z\u00a0-\uffff][-_a-zA-Z0-9\u00a0-\uffff]*)$/;
  const ops = {
    root(newId) {
      if (!document.documentElement) throw new Error('the document has no root');
      elements.set(newId, document.documentElement);
    },
    select(parent, selector, newId) {
      const scope = element(parent);
      const id = byId.exec(selector);
      let found;
      if (id) {
        const all = Array.from(scope.querySelectorAll('[id]')).filter((e) => e.id === id[1]);
        if (all.length === 0) throw new Error('no element matches ' + selector);
        if (all.length > 1) throw new Error(all.length + ' elements match ' + selector);
        found = all[0];
      } else {
        found = scope.querySelector(selector);
        if (!found) throw new Error('no element matches ' + selector);
      }
      elements.set(newId, found);
    },
    child(parent, index, newId) {
      const c = element(parent).children[index];
      if (!c) throw new Error('no child at index ' + index);
      elements.set(newId, c);
    },
    attribute(id, name) {
      const v = element(id).getAttribute(name);
      if (v === null) throw new Error('no attribute ' + name);
      return v;
    },
    style(id, property, value) { element(id).style.setProperty(property, value); },
    html(id, html, append) {
      const e = element(id);
      if (append) e.insertAdjacentHTML('beforeend', html);
      else e.innerHTML = html;
    },
    setValue(id, value) {
      const e = element(id);
      const v = str(value);
      if (takesValue(e)) e.value = v;
      else e.textContent = v;
    },
    value(id) {
      const e = element(id);
      if (takesValue(e)) return e.value;
      return e.textContent;
    },
    release(id) { elements.delete(id); },
    // How many elements native code holds; handles release theirs when their last copy goes.
    handleCount() { return elements.size; },
    windowAttributes() {
      const h = document.documentElement;
      const get = (name) => (h ? h.getAttribute(name) : null);
      const icon = get('window-icon');
      return JSON.stringify({
        frame: get('window-frame'),
        resizeable: get('window-resizeable'),
        icon: icon === null ? null : new URL(icon, document.baseURI).href,
      });
    },
  };

  // Window roles: dragging by the caption, the minimise button, the close button.
  const interactive = 'button,input,select,textarea,a,[role="window-minimize"],[role="window-maximize"],' +
    '[role="window-close"]';
  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    if (e.target.closest('[role="window-caption"]') && !e.target.closest(interactive)) {
      request('window', 'startMove', []);
    }
  });
  document.addEventListener('click', (e) => {
    if (!(e.target instanceof Element)) return;
    const role = e.target.closest('[role^="window-"]');
    if (!role) return;
    const r = role.getAttribute('role');
    if (r === 'window-minimize') request('window', 'state', [View.WINDOW_MINIMIZED]);
    else if (r === 'window-maximize') {
      request('window', 'state', [win.state === View.WINDOW_MAXIMIZED ? View.WINDOW_SHOWN : View.WINDOW_MAXIMIZED]);
    } else if (r === 'window-close') request('window', 'close', []);
  });

  window.__veltro = Object.freeze({
    // Native code runs element operations through run(); the answer is a JSON text.
    run(name, ...args) {
      try {
        return JSON.stringify({ ok: true, v: encode(ops[name](...args)) });
      } catch (e) {
        return JSON.stringify({ ok: false, e: message(e) });
      }
    },
    // Calls a global function for native code and answers through the channel, also
    // when the function returns a Promise.
    callGlobal(id, name, resolve, args) {
      let result;
      try {
        const [self, fn] = resolve();
        if (typeof fn !== 'function') throw new Error(name + ' is not a function');
        result = fn.apply(self, args);
      } catch (e) {
        send('answer', id, false, message(e));
        return true;
      }
      Promise.resolve(result).then(
        (v) => send('answer', id, true, JSON.stringify(encode(v))),
        (e) => send('answer', id, false, message(e)));
      return true;
    },
    settle(id, ok, value) {
      const p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      if (ok) p.resolve(value);
      else p.reject(new Error(value));
    },
    setWindow(state) { win = state; },
    // The window's own style sheets, taken before the document is parsed so that its first
    // layout already uses them (a <link> added later would come after a first paint).
    adoptStyleSheets(urls) {
      const sheets = [];
      for (const url of urls) {
        const request = new XMLHttpRequest();
        request.open('GET', url, false);
        try {
          request.send();
        } catch (e) {
          continue;
        }
        if (request.status !== 200 && request.status !== 0) continue;
        const sheet = new CSSStyleSheet();
        sheet.replaceSync(request.responseText);
        sheets.push(sheet);
      }
      document.adoptedStyleSheets = [...document.adoptedStyleSheets, ...sheets];
    },
    // An archive item as a script of the page; settles once it has run, or failed to load.
    loadScript(name) {
      return new Promise((resolve, reject) => {
        const s = document.createElement('script');
        s.src = new URL(name, 'this://app/').href;
        s.async = false;
        s.onload = () => resolve(true);
        s.onerror = () => reject(new Error('failed to load ' + s.src));
        (document.head || document.documentElement).appendChild(s);
      });
    },
    dialogViewFor,
  });
  Object.defineProperty(window, 'view', { value: view, writable: true, configurable: true });
  Object.defineProperty(window, 'View', { value: View, writable: true, configurable: true });
  connect();
})();
