// Reading the catalogue pane and the category bar of the program's view.
import { askCatalogue } from './harness.js';

// The catalogue rows as the view shows them.
export const catalogueRows = (page) => page.evaluate(() =>
  [...document.querySelectorAll('#categoryAddons > .ul-c-li')].map((row) => ({
    name: row.getAttribute('data-name'),
    title: row.querySelector('.item-title').textContent,
    version: row.getAttribute('data-version'),
    topic: row.getAttribute('data-topic-id'),
    date: row.querySelector('.item-date').textContent,
    button: row.querySelector('.add').textContent.trim(),
  })));

export const currentLabel = (page) => page.evaluate(() => document.getElementById('crtCat').textContent);

// Waits until the pane shows this label (white space at its ends aside: a title's text
// carries the markup's line breaks) and these add-on names, in this order.
export async function waitForList(page, label, names) {
  await page.waitFor((l, n) => {
    const shown = [...document.querySelectorAll('#categoryAddons > .ul-c-li')].map((r) => r.getAttribute('data-name'));
    return document.getElementById('crtCat').textContent.trim() === l && JSON.stringify(shown) === JSON.stringify(n);
  }, { args: [label, names], message: `list ${label}: ${names.join(',')}` });
}

// The names the catalogue service lists for a category id or a keyword.
export async function listedNames(catalogue, fields) {
  const endpoint = 'keyword' in fields ? 'app/addons/get_list_by_keyword' : 'app/addons/get_list_by_module_id';
  return ((await askCatalogue(catalogue, endpoint, fields)).data ?? []).map((a) => a.name);
}

// Clicks the element in the page (a DOM click, which the view's delegated handlers see
// like a mouse click, also for rows scrolled out of sight).
export const domClick = (page, selector, index = 0) => page.evaluate((s, i) => {
  const element = document.querySelectorAll(s)[i];
  if (!element) throw new Error(`no element ${s} #${i}`);
  element.click();
}, selector, index);

// Counts the catalogue service's log lines for one request path.
export const requestCount = (catalogue, method, endpoint) =>
  catalogue.child.output.split('\n').filter((l) => l.includes(`${method} /${endpoint} `)).length;

// Searches for the name and answers the position of its row once the pane shows the result.
export async function showRow(page, catalogue, name) {
  await page.evaluate((n) => view.onKeywordSearch(n), name);
  await waitForList(page, name, await listedNames(catalogue, { keyword: name }));
  const names = await page.evaluate(() =>
    [...document.querySelectorAll('#categoryAddons > .ul-c-li')].map((r) => r.getAttribute('data-name')));
  const index = names.indexOf(name);
  if (index < 0) throw new Error(`no row ${name}`);
  return index;
}

// Waits until the install button of the row at that position reads the text.
export const waitForInstallButton = (page, index, text) => page.waitFor((i, t) => document
  .querySelectorAll('#categoryAddons > .ul-c-li')[i].querySelector('.add').textContent.trim() === t,
{ args: [index, text], message: `row ${index} reads ${text}` });
