// A device with a receive PIN: the page asks for it when refused, then uses it for the list and the uploads.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, afterEach, before, test } from 'node:test';

import { chooseFiles, launchBrowser, openPage, queueRows, screenshot } from './support/browser.mjs';
import { sameBytes, sourceFolder } from './support/files.mjs';
import { startReceiver } from './support/receiver.mjs';

const PIN = '4321';

let browser;
let receiver;
let files;
let session;

before(async () => {
  browser = await launchBrowser();
  receiver = await startReceiver({ pin: PIN });
  files = await sourceFolder();
});

afterEach(async () => {
  await session?.close();
  session = null;
});

after(async () => {
  await browser?.close();
  await receiver?.stop();
  await files?.remove();
});

// Answers the page's prompts in order (a text accepts, null dismisses) and records what they asked.
function answerPrompts(page, answers) {
  const asked = [];
  page.on('dialog', async (dialog) => {
    asked.push(`${dialog.type()}:${dialog.message()}`);
    const answer = answers.shift();
    if (answer === undefined || answer === null) await dialog.dismiss();
    else await dialog.accept(answer);
  });
  return asked;
}

async function sendAll(page) {
  await page.click('#send');
  await page.waitForFunction(() => document.getElementById('send').textContent === 'Enviar' &&
                                   Array.from(document.querySelectorAll('#queue .row'))
                                       .every((r) => r.classList.contains('done') || r.classList.contains('error')));
}

test('one answer to "PIN de recepción" opens the list and carries every upload', async () => {
  let asked;
  session = await openPage(browser, receiver, { beforeLoad: (page) => { asked = answerPrompts(page, [PIN]); } });
  const { page, requests } = session;
  await page.waitForSelector('#list-message:has-text("Aún no hay archivos recibidos.")');
  assert.deepEqual(asked, ['prompt:PIN de recepción']);

  await chooseFiles(page, 'Elegir archivos', [await files.put('uno.txt', 100), await files.put('dos.txt', 200)]);
  await sendAll(page);
  assert.deepEqual((await queueRows(page)).map((r) => r.status), ['Enviado', 'Enviado']);
  assert.equal(asked.length, 1, 'asked once');
  const afterAnswer = requests.slice(1);
  assert.ok(afterAnswer.length > 0 && afterAnswer.every((r) => r.params.pin === PIN), 'every later request has the PIN');
  await page.waitForSelector('#list .entry:has-text("uno.txt")');
  const href = await page.getAttribute('#list .entry:has-text("uno.txt") a', 'href');
  assert.equal(new URL(href, receiver.url).searchParams.get('pin'), PIN);
  assert.ok(await sameBytes(files.dir('dos.txt'), join(receiver.receiveDir, 'dos.txt')));
});

test('a refused prompt fails only the item at hand; a wrong PIN is asked again', async () => {
  // List: refused. First item: refused. Second item: wrong, then right.
  let asked;
  session = await openPage(browser, receiver, {
    beforeLoad: (page) => { asked = answerPrompts(page, [null, null, '0000', PIN]); },
  });
  const { page } = session;
  await page.waitForSelector('#list-message:has-text("Introduce el PIN para ver los archivos.")');

  await chooseFiles(page, 'Elegir archivos', [await files.put('tres.txt', 300), await files.put('cuatro.txt', 400)]);
  await sendAll(page);
  assert.deepEqual((await queueRows(page)).map((r) => [r.name, r.status, r.error]), [
    ['tres.txt', 'Cancelado (PIN)', true],
    ['cuatro.txt', 'Enviado', false],
  ]);
  assert.equal(asked.length, 4);
  assert.ok(asked.every((a) => a === 'prompt:PIN de recepción'));
  await page.waitForSelector('#list .entry:has-text("cuatro.txt")');
  await screenshot(page, 'pin');
});
