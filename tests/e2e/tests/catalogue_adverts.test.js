// The advertisement slots: the fragments the service sends, the clearing step, the
// envelope rules, the server list, and the sanitiser that keeps fragments from running code.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { domClick } from '../lib/catalogue.js';
import {
  copyCatalogue, gameConfig, repoRoot, startApp, startCatalogue, tempDir, waitForOpened,
} from '../lib/harness.js';

const slotHtml = (page) => page.evaluate(() => ({
  top: document.querySelector('.header-center-adv').innerHTML,
  bottom: document.querySelector('.footer-adv').innerHTML,
  servers: document.querySelector('.server_list').innerHTML,
}));

// Starts the program against a catalogue made from the sample by `edit`, and waits until
// the loading sequence has passed the advertisements.
async function withAdverts(edit, body) {
  const root = tempDir();
  const catalogue = await startCatalogue({ data: copyCatalogue(root, edit) });
  const app = await startApp({ serviceUrl: catalogue.url, root, config: gameConfig(root) });
  try {
    await app.child.waitForOutput('加载推荐列表....');
    // The three requests come after the recommended list.
    await catalogue.child.waitForOutput(/(POST \/adv\/get_by_name[^]*){3}/);
    await new Promise((r) => setTimeout(r, 300));  // the last answer's insertion
    await body(app, catalogue);
  } finally {
    await app.stop();
    await catalogue.stop();
  }
}

describe('advertisements', () => {
  test('the sample slots: banner links and a server list whose choice is copied onto the select', async () => {
    await withAdverts(() => {}, async (app, catalogue) => {
      await app.page.waitFor(() => document.querySelectorAll('.server_list option').length === 2);
      const html = await slotHtml(app.page);
      assert.equal(html.top, `<a href="${catalogue.url}" class="adv-link">Veltro 本地插件库：40 个示例插件，随时试用</a>`);
      assert.equal(html.bottom, `<a href="${catalogue.url}group/join" class="adv-link">加入插件交流群</a>`);
      const chosen = await app.page.evaluate(() => {
        const select = document.querySelector('.server_list');
        select.selectedIndex = 1;
        select.dispatchEvent(new Event('change'));
        return {
          options: [...select.options].map((o) => o.value),
          attributes: ['realmlist', 'website', 'register'].map((n) => select.getAttribute(n)),
        };
      });
      assert.deepEqual(chosen, {
        options: ['银色黎明', '安其拉之门'],
        attributes: ['logon.example.test', `${catalogue.url}?server=2`, `${catalogue.url}bbs/user/register.html?server=2`],
      });
      // A banner link opens in the browser.
      await domClick(app.page, '.footer-adv a');
      assert.deepEqual(await waitForOpened(app, 1), [`${catalogue.url}group/join`]);
    });
  });

  test('an empty fragment leaves an empty div; a refused slot keeps its content', async () => {
    await withAdverts((files) => {
      files.advertisements['PC客户端顶部广告'].code = '';
      delete files.advertisements['PC客户端底部广告'];  // answered with code 1
    }, async (app) => {
      const html = await slotHtml(app.page);
      assert.equal(html.top, '<div></div>');
      assert.equal(html.bottom, '');
      assert.match(html.servers, /^<option /);
    });
  });

  test('script-injection payloads in a fragment run nothing', async () => {
    const hit = (n) => `window.__pwned=(window.__pwned||[]).concat(${n});view.openURI('http://127.0.0.1:9/pwned-${n}')`;
    const payloads = [
      `<p>kept text <span>and span</span> <img src="https://127.0.0.1:9/pic.png" alt="pic"> <a href="https://example.test/">web link</a></p>`,
      `<script>${hit(1)}</script>`,
      `<img src="x" onerror="${hit(2)}">`,
      `<svg onload="${hit(3)}"><circle r="1"/></svg>`,
      `<a id="js-link" href="javascript:${hit(4)}">click</a>`,
      `<a id="js-link2" href=" JaVaScRiPt:${hit(5)}">click</a>`,
      `<iframe src="javascript:parent.${hit(6)}"></iframe>`,
      `<iframe srcdoc="&lt;script&gt;parent.${hit(7)}&lt;/script&gt;"></iframe>`,
      `<form action="javascript:${hit(8)}"><button id="form-button">go</button></form>`,
      `<meta http-equiv="refresh" content="0;url=javascript:${hit(9)}">`,
      `<details open ontoggle="${hit(10)}"><summary>x</summary></details>`,
      `<math><mtext><table><mglyph><style><img src=x onerror="${hit(11)}">`,
      `<noscript><p title="</noscript><img src=x onerror=${hit(12)}>"></noscript>`,
      `<input autofocus onfocus="${hit(13)}">`,
      `<video><source onerror="${hit(14)}"></video>`,
      `<object data="javascript:${hit(15)}"></object><embed src="javascript:${hit(16)}">`,
      `<a id="data-link" href="data:text/html,&lt;script&gt;${hit(17)}&lt;/script&gt;">data</a>`,
      `<div onmouseover="${hit(18)}" id="hover-me">hover</div>`,
      `<img src="x" style="x:expression(${hit(19)})" onload="${hit(19)}">`,
      `<base href="javascript:${hit(20)}//">`,
    ];
    const options = [
      '<option value="a" realmlist="r1:3724" website="javascript:alert(1)" register="https://example.test/reg" onclick="x()">A</option>',
      '<option value="b" realmlist="r2" website="https://example.test/b" register="file:///etc/passwd">B</option>',
    ];
    await withAdverts((files) => {
      files.advertisements['PC客户端顶部广告'].code = payloads.join('\n');
      files.advertisements['PC客户端服务器列表广告'].code = options.join('');
    }, async (app) => {
      // Poke whatever might have survived: clicks, hover, focus.
      await app.page.evaluate(() => {
        for (const id of ['js-link', 'js-link2', 'data-link', 'form-button', 'hover-me']) {
          const e = document.getElementById(id);
          if (e) { e.click(); e.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })); }
        }
      });
      await new Promise((r) => setTimeout(r, 1000));
      const seen = await app.page.evaluate(() => {
        const slot = document.querySelector('.header-center-adv');
        return {
          pwned: window.__pwned ?? null,
          dangerous: [...slot.querySelectorAll('script, iframe, form, meta, object, embed, svg, math, style, base, input, video, details, noscript')].map((e) => e.localName),
          handlers: [...document.querySelectorAll('.header-center-adv *, .server_list *')]
            .flatMap((e) => [...e.attributes].map((a) => a.name)).filter((n) => n.startsWith('on')),
          links: [...new Set([...slot.querySelectorAll('a')].map((a) => a.getAttribute('href')))],
          text: slot.querySelector('p')?.textContent,
          picture: slot.querySelector('img[alt="pic"]')?.getAttribute('src') ?? null,
          options: [...document.querySelectorAll('.server_list option')].map((o) =>
            ['value', 'realmlist', 'website', 'register'].map((n) => o.getAttribute(n))),
        };
      });
      assert.deepEqual(seen, {
        pwned: null,
        dangerous: [],
        handlers: [],
        links: ['https://example.test/', null],  // javascript: and data: targets dropped
        text: 'kept text and span  web link',
        picture: 'https://127.0.0.1:9/pic.png',
        options: [
          ['a', 'r1:3724', null, 'https://example.test/reg'],
          ['b', 'r2', 'https://example.test/b', null],
        ],
      });
      assert.deepEqual(app.opened().filter((u) => u.includes('pwned')), []);
      // The same kind of markup inserted without the sanitiser does not run either: the
      // page's policy allows only the document's own inline scripts, a second line of defence.
      const control = await app.page.evaluate(async () => {
        const probe = document.createElement('div');
        document.body.append(probe);
        probe.innerHTML = '<img src="x" onerror="window.__control=1">';
        await new Promise((r) => setTimeout(r, 500));
        probe.remove();
        return window.__control ?? null;
      });
      assert.equal(control, null);
    });
  });

  test('harmless formatting is kept; form controls, style sheets, ids and non-web targets are not', async () => {
    const formatted = [
      '<center><h1>经典旧世</h1><h3 align="left">插件推荐</h3></center>',
      '<p><b>粗</b> <strong>强</strong> <i>斜</i> <u>下</u> <em>重</em> ',
      '<font color="#ff0000" face="serif" size="4">红字</font><br><small>小字</small></p>',
      '<ul><li>一</li><li>二</li></ul><ol start="3" type="a"><li>三</li></ol><hr>',
      '<table border="1" cellpadding="2" cellspacing="0" width="100%"><tbody>',
      '<tr><th colspan="2" bgcolor="#eeeeee">服务器</th></tr>',
      '<tr><td valign="top">银色黎明</td><td><a href="https://example.test/">官网</a></td></tr>',
      '</tbody></table>',
    ].join('');
    // What the sanitiser makes of markup that its safe profile would keep but a fragment must not carry.
    const cases = [
      { name: 'a form and its controls', html: '<form action="https://example.test/"><input value="v"><button>go</button><select><option>o</option></select><textarea>t</textarea></form>', kept: 'go<option>o</option>t' },
      { name: 'a style sheet', html: '<style>body { display: none }</style><p>text</p>', kept: '<p>text</p>' },
      { name: 'an id of the view', html: '<div id="addon_list" class="c">x</div>', kept: '<div class="c">x</div>' },
      { name: 'a name', html: '<img name="Util" src="https://example.test/a.png">', kept: '<img src="https://example.test/a.png">' },
      { name: 'media and a dialog', html: '<audio autoplay src="https://example.test/a.mp3"></audio><dialog open>d</dialog><details open><summary>s</summary>x</details>', kept: 'd<summary>s</summary>x' },
      { name: 'a relative link', html: '<a href="tiscript/util.tis">r</a>', kept: '<a>r</a>' },
      { name: 'a table background that is no web address', html: '<table background="javascript:alert(1)"><tbody><tr><td>c</td></tr></tbody></table>', kept: '<table><tbody><tr><td>c</td></tr></tbody></table>' },
      { name: 'a mail link', html: '<a href="mailto:a@example.test">m</a>', kept: '<a>m</a>' },
    ];
    await withAdverts((files) => {
      files.advertisements['PC客户端顶部广告'].code = formatted;
    }, async (app) => {
      assert.equal((await slotHtml(app.page)).top, formatted);
      const sanitized = await app.page.evaluate((all) => all.map((c) => Adverts.sanitize(c.html)), cases);
      assert.deepEqual(sanitized.map((html, i) => [cases[i].name, html]), cases.map((c) => [c.name, c.kept]));
    });
  });

  test('the packed sanitiser is the pinned npm release', () => {
    const packed = fs.readFileSync(path.join(repoRoot, 'resources', 'tiscript', 'purify.min.js'));
    const pinned = fs.readFileSync(path.join(repoRoot, 'tests', 'e2e', 'node_modules', 'dompurify', 'dist', 'purify.min.js'));
    assert.ok(packed.equals(pinned), 'resources/tiscript/purify.min.js differs from node_modules/dompurify');
  });
});
