// The "received" browser: listing, breadcrumbs, downloads, names shown as text only, and the list's answers.
import assert from 'node:assert/strict';
import { mkdir, readFile, utimes, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchBrowser, listEntries, openPage, screenshot } from './support/browser.mjs';
import { startReceiver } from './support/receiver.mjs';

const MARKUP = '<img src=x onerror="window.__pwned=1">.txt';
const ODD_FOLDER = 'a#b?c%d & e+f';
const PDF = 'résumé (1).pdf';
const NOTES_TIME = Date.UTC(2026, 2, 14, 9, 5);

let browser;
let receiver;
let session;

async function put(relative, content, mtime = NOTES_TIME) {
  const path = join(receiver.receiveDir, relative);
  await mkdir(dirname(path), { recursive: true });
  await writeFile(path, content);
  await utimes(path, mtime / 1000, mtime / 1000);
}

before(async () => {
  browser = await launchBrowser();
  receiver = await startReceiver();
  await put('notas.txt', Buffer.alloc(1536, 'n'));
  await put('Fotos/portada.png', 'png');
  await put('Fotos/2024/playa.jpg', Buffer.alloc(3 * 1024 * 1024, 'j'));
  await put(`${ODD_FOLDER}/${PDF}`, '%PDF-1.7 contenido');
  await put(MARKUP, 'markup');
  await put('.oculto', 'hidden');
  await put('medio.part', 'partial');
  await put('.tembrel-web-parts/w1.part', 'partial');
  await mkdir(join(receiver.receiveDir, 'vacía'));
  session = await openPage(browser, receiver);
});

after(async () => {
  await session?.close();
  await browser?.close();
  await receiver?.stop();
});

async function crumbs(page) {
  return page.$$eval('#crumbs > *', (nodes) => nodes.map((n) => `${n.tagName === 'BUTTON' ? 'link' : 'text'}:${n.textContent}`));
}

// Back to the receive folder, so each test starts there whatever the one before left.
async function home(page) {
  await page.click('#crumbs button:has-text("Recibidos")');
  await page.waitForSelector('#list .entry:has-text("notas.txt")');
}

const lists = () => session.requests.filter((r) => r.route === 'web-list').map((r) => r.params.path);

test('the receive folder lists folders first, hides dot and part files, and shows names as plain text', async () => {
  const { page } = session;
  await page.waitForSelector('#list .entry');
  assert.deepEqual(await listEntries(page), [
    { name: ODD_FOLDER, meta: 'Carpeta', dir: true },
    { name: 'Fotos', meta: 'Carpeta', dir: true },
    { name: 'vacía', meta: 'Carpeta', dir: true },
    { name: MARKUP, meta: '6 B  ·  14/3/2026 09:05', dir: false },
    { name: 'notas.txt', meta: '1.5 KB  ·  14/3/2026 09:05', dir: false },
  ]);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await page.$$eval('#list img', (n) => n.length), 0);
  assert.equal(await page.getAttribute(`#list .entry:has-text("notas.txt") a`, 'title'), 'Descargar');
  assert.deepEqual(await crumbs(page), ['link:Recibidos']);
  await screenshot(page, 'received');
});

test('folders open on a click, breadcrumbs lead back, and an empty folder says so', async () => {
  const { page } = session;
  await page.click('#list .entry:has-text("Fotos")');
  await page.waitForSelector('#list .entry:has-text("portada.png")');
  await page.click('#list .entry:has-text("2024")');
  await page.waitForSelector('#list .entry:has-text("playa.jpg")');
  assert.deepEqual(await crumbs(page), ['link:Recibidos', 'text:/', 'link:Fotos', 'text:/', 'text:2024']);
  assert.deepEqual((await listEntries(page)).map((e) => e.meta), ['3.0 MB  ·  14/3/2026 09:05']);
  await screenshot(page, 'received-folder');

  await page.click('#crumbs button:has-text("Fotos")');
  await page.waitForSelector('#list .entry:has-text("portada.png")');
  assert.deepEqual((await listEntries(page)).map((e) => e.name), ['2024', 'portada.png']);
  await page.click('#crumbs button:has-text("Recibidos")');
  await page.click('#list .entry:has-text("vacía")');
  await page.waitForSelector('#list-message:has-text("Aún no hay archivos recibidos.")');
  await page.click('#crumbs button:has-text("Recibidos")');
  await page.waitForSelector('#list .entry:has-text("notas.txt")');
  assert.deepEqual(lists(), ['', 'Fotos', 'Fotos/2024', 'Fotos', '', 'vacía', '']);
});

test('names with URL characters reach the server intact, and a download saves the file under its name', async () => {
  const { page } = session;
  await home(page);
  await page.click(`#list .entry:has-text("${ODD_FOLDER}")`);
  await page.waitForSelector(`#list .entry:has-text("${PDF}")`);
  assert.equal(lists().at(-1), ODD_FOLDER);
  assert.deepEqual(await crumbs(page), ['link:Recibidos', 'text:/', `text:${ODD_FOLDER}`]);

  const [download] = await Promise.all([page.waitForEvent('download'), page.click(`#list .entry:has-text("${PDF}") a`)]);
  assert.equal(download.suggestedFilename(), PDF);
  assert.equal(await readFile(await download.path(), 'utf8'), '%PDF-1.7 contenido');
  const href = await page.getAttribute(`#list .entry:has-text("${PDF}") a`, 'href');
  assert.equal(new URL(href, receiver.url).searchParams.get('path'), `${ODD_FOLDER}/${PDF}`);
});

test('Actualizar reloads the list; failed, refused and garbled answers have their texts', async () => {
  const { page } = session;
  await home(page);
  await put('nuevo.txt', 'nuevo');
  await page.click('#refresh');
  await page.waitForSelector('#list .entry:has-text("nuevo.txt")');

  const answers = [
    ['No se pudo cargar la lista.', (route) => route.fulfill({ status: 500, body: '{"error":"boom"}' })],
    ['Respuesta no válida.', (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<html>' })],
    ['Sin conexión.', (route) => route.abort('connectionrefused')],
  ];
  for (const [text, answer] of answers) {
    await page.route('**/api/tembrel/v1/web-list*', answer);
    await page.click('#refresh');
    await page.waitForSelector(`#list-message:text-is("${text}")`);
    assert.equal(await page.$$eval('#list .entry', (n) => n.length), 0, `${text}: no stale entries`);
    await page.unroute('**/api/tembrel/v1/web-list*');
  }
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.click('#refresh');
  await page.waitForSelector('#list .entry:has-text("nuevo.txt")');
  await screenshot(page, 'received-dark');
  await page.emulateMedia({ colorScheme: 'light' });
});
