// Reading the program's view and answering its modal boxes.
import fs from 'node:fs';
import path from 'node:path';

// Saves a picture of the window when VELTRO_E2E_SHOTS names a folder, for a person to look at.
export async function keepShot(page, name) {
  const folder = process.env.VELTRO_E2E_SHOTS;
  if (folder) fs.writeFileSync(path.join(folder, `${name}.png`), await page.screenshot());
}

export const text = (page, selector) =>
  page.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);

// Waits for the message box and returns its title, content and button captions.
export async function waitForMsgBox(page) {
  return page.waitFor(() => {
    const box = document.querySelector('.veltro-msgbox');
    if (!box) return null;
    return {
      type: box.dataset.type,
      title: box.querySelector('.veltro-msgbox-title')?.textContent,
      content: box.querySelector('.veltro-msgbox-content')?.textContent,
      buttons: [...box.querySelectorAll('.veltro-msgbox-buttons button')].map((b) => b.textContent),
    };
  }, { message: 'a message box' });
}

// Clicks the message box's button with that caption and waits until the box is gone.
export async function answerMsgBox(page, caption) {
  await waitForMsgBox(page);
  const index = await page.evaluate((c) => [...document.querySelectorAll('.veltro-msgbox-buttons button')]
    .findIndex((b) => b.textContent === c), caption);
  if (index < 0) throw new Error(`no button ${caption}`);
  // The next box may open at once: wait for this one to go, not for no box at all.
  await page.evaluate(() => { document.querySelector('.veltro-msgbox').dataset.answered = 'yes'; });
  await page.click(`.veltro-msgbox-buttons button:nth-child(${index + 1})`);
  await page.waitFor(() => !document.querySelector('.veltro-msgbox[data-answered]'), { message: 'message box closed' });
}

// Logs in through the window's login dialog and waits until the dialog has closed.
export async function logInThroughDialog(page, name = 'veltro', password = 'veltro') {
  await page.click('.user-wrap .tip');
  const frame = '.veltro-dialog iframe';
  // The fields live in the dialog's own frame: type only once its document has them.
  await page.waitFor(() => document.querySelector('.veltro-dialog iframe')?.contentDocument
    ?.getElementById('btnLogin') && document.querySelector('.veltro-dialog iframe').contentDocument.readyState === 'complete',
  { message: 'the login form' });
  await page.click('#username', { frameSelector: frame });
  await page.type(name);
  await page.click('#password', { frameSelector: frame });
  await page.type(password);
  await page.click('#btnLogin', { frameSelector: frame });
  await page.waitFor(() => !document.querySelector('.veltro-dialog'), { message: 'dialog closed' });
}
