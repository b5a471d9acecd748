// Sending from the page: slices, resume, the jumps and failures the server can answer, retries, and the controls
// that stop an item or a batch. Faults are injected in the browser, so the receiver can be any server.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, afterEach, before, test } from 'node:test';

import { chooseFiles, launchBrowser, openPage, queueRows, screenshot, statusLog } from './support/browser.mjs';
import { MiB, sameBytes, sourceFolder, waitUntil } from './support/files.mjs';
import { startPacedLink } from './support/paced_link.mjs';
import { startReceiver } from './support/receiver.mjs';

const CHUNK_ROUTE = '**/api/tembrel/v1/web-upload-chunk*';
const STATUS_ROUTE = '**/api/tembrel/v1/web-upload-status*';

let browser;
let receiver;
let files;
let session;
let link;

before(async () => {
  browser = await launchBrowser();
});

afterEach(async () => {
  await session?.close();
  session = null;
  await link?.stop();
  link = null;
  await receiver?.stop();
  receiver = null;
  await files?.remove();
  files = null;
});

after(async () => {
  await browser?.close();
});

async function start(options) {
  receiver = await startReceiver();
  files = await sourceFolder();
  session = await openPage(browser, receiver, options);
  return session;
}

const chunks = (requests, name) =>
  requests.filter((r) => r.route === 'web-upload-chunk' && r.params.name === name).map((r) => Number(r.params.offset));

function allSent(page) {
  return page.waitForFunction(() => {
    const rows = Array.from(document.querySelectorAll('#queue .row'));
    return rows.length > 0 && rows.every((r) => r.classList.contains('done') || r.classList.contains('error')) &&
           document.getElementById('send').textContent === 'Enviar';
  }, null, { timeout: 60_000 });
}

// Holds the page's chunk requests that match until released; the rest pass through to the receiver.
function holdChunks(page, matches) {
  const held = [];
  let signal;
  const first = new Promise((resolve) => { signal = resolve; });
  let releaseAll;
  const released = new Promise((resolve) => { releaseAll = resolve; });
  page.route(CHUNK_ROUTE, async (route) => {
    const params = Object.fromEntries(new URL(route.request().url()).searchParams);
    if (matches(params)) {
      held.push(params);
      signal(params);
      await released;
    }
    await route.continue().catch(() => { /* the page stopped this request meanwhile */ });
  });
  return { first, held, release: () => releaseAll() };
}

test('files and a folder are chosen, sent slice by slice and end "Enviado"; the list shows them', async () => {
  const { page, requests } = await start();
  const paths = [await files.put('notas.txt', 1536), await files.put('big.bin', 40 * MiB),
                 await files.put('vacío.txt', '')];
  await files.put('Fotos/b.txt', 'hola');
  await files.put('Fotos/2024/a.jpg', 3000);

  await chooseFiles(page, 'Elegir archivos', paths);
  await chooseFiles(page, 'Elegir carpeta', files.dir('Fotos'));
  await page.waitForFunction(() => document.querySelectorAll('#queue .row').length === 5);
  const queued = (await queueRows(page)).map((r) => r.name);
  assert.deepEqual(queued.slice(0, 3), ['notas.txt', 'big.bin', 'vacío.txt']);
  assert.deepEqual(queued.slice(3).sort(), ['Fotos/2024/a.jpg', 'Fotos/b.txt']);
  assert.equal(await page.textContent('#queue-summary'), '5 archivos · 40 MB');
  await screenshot(page, 'queue');

  // Slowed down, the page is seen mid-way: percentage, estimate and speed.
  const network = await session.context.newCDPSession(page);
  await network.send('Network.enable');
  await network.send('Network.emulateNetworkConditions',
                     { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: 12 * MiB });
  await page.click('#send');
  assert.equal(await page.textContent('#send'), 'Cancelar');
  await page.waitForFunction(() => parseInt(document.getElementById('overall-pct').textContent, 10) >= 20 &&
                                   document.getElementById('overall-eta').textContent.startsWith('faltan'),
                             null, { timeout: 30_000 });
  await screenshot(page, 'sending');
  await network.send('Network.emulateNetworkConditions',
                     { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await allSent(page);

  const rows = await queueRows(page);
  assert.deepEqual(rows.map((r) => [r.status, r.done, r.bar]), rows.map(() => ['Enviado', true, '100%']));
  assert.equal(await page.isVisible('#overall'), false);
  assert.equal(await page.isDisabled('#send'), true);
  assert.deepEqual(chunks(requests, 'big.bin'), [0, 16 * MiB, 32 * MiB]);
  assert.deepEqual(chunks(requests, 'vacío.txt'), [0]);
  for (const name of ['notas.txt', 'big.bin', 'vacío.txt', 'Fotos/b.txt', 'Fotos/2024/a.jpg']) {
    assert.ok(await sameBytes(files.dir(name), join(receiver.receiveDir, name)), `${name} arrived whole`);
  }
  assert.deepEqual(await readdir(receiver.partsDir), []);

  await page.waitForSelector('#list .entry >> text=big.bin');
  assert.deepEqual(await page.$$eval('#list .entry-name', (n) => n.map((x) => x.textContent)),
                   ['Fotos', 'big.bin', 'notas.txt', 'vacío.txt']);
  await screenshot(page, 'sent');
});

test('an upload whose part the device holds resumes from there with "Reanudando…"', async () => {
  const { page, requests } = await start();
  const mtime = 1_700_000_000_000;
  const source = await files.put('película.mp4', 24 * MiB, mtime);
  const id = await page.evaluate(([m]) => window.TembrelWeb.uploadId('película.mp4', 24 * 1048576, m), [mtime]);
  await mkdir(receiver.partsDir, { recursive: true });
  await writeFile(join(receiver.partsDir, `${id}.part`), (await readFile(source)).subarray(0, 20 * MiB));

  await chooseFiles(page, 'Elegir archivos', [source]);
  await page.click('#send');
  await allSent(page);

  assert.deepEqual(chunks(requests, 'película.mp4'), [20 * MiB]);
  assert.ok((await statusLog(page, 'película.mp4')).includes('Reanudando…'));
  assert.ok(await sameBytes(source, join(receiver.receiveDir, 'película.mp4')));
  assert.equal(existsSync(join(receiver.partsDir, `${id}.part`)), false);
});

test('offsets come from the server: a claim beyond the file restarts at 0, a 409 jumps to its "received"', async () => {
  const cases = [
    { name: 'claim.bin', status: { received: 10 ** 9 }, expected: [0] },
    { name: 'jump.bin', chunk: { status: 409, body: { error: 'offset_mismatch', received: 3 } }, expected: [0, 3, 0] },
    { name: 'restart.bin', chunk: { status: 409, body: { error: 'superseded' } }, expected: [0, 0] },
  ];
  const { page, requests } = await start({
    beforeLoad: async (p) => {
      const faked = new Set();
      const fakeOnce = (kind, route, params) => {
        const c = cases.find((x) => x.name === params.name || (params.uploadId && x.id === params.uploadId));
        if (!c || !c[kind] || faked.has(kind + c.name)) return false;
        faked.add(kind + c.name);
        const reply = kind === 'status' ? { status: 200, body: c.status } : c[kind];
        route.fulfill({ status: reply.status, contentType: 'application/json', body: JSON.stringify(reply.body) });
        return true;
      };
      const params = (route) => Object.fromEntries(new URL(route.request().url()).searchParams);
      await p.route(STATUS_ROUTE, (route) => fakeOnce('status', route, params(route)) || route.continue());
      await p.route(CHUNK_ROUTE, (route) => fakeOnce('chunk', route, params(route)) || route.continue());
    },
  });
  const paths = [];
  for (const c of cases) {
    paths.push(await files.put(c.name, 1000, 1_600_000_000_000));
    c.id = await page.evaluate(([n]) => window.TembrelWeb.uploadId(n, 1000, 1_600_000_000_000), [c.name]);
  }
  await chooseFiles(page, 'Elegir archivos', paths);
  await page.click('#send');
  await allSent(page);
  for (const c of cases) {
    assert.deepEqual(chunks(requests, c.name), c.expected, c.name);
    assert.ok(await sameBytes(files.dir(c.name), join(receiver.receiveDir, c.name)), `${c.name} arrived whole`);
  }
  assert.deepEqual((await queueRows(page)).map((r) => r.status), ['Enviado', 'Enviado', 'Enviado']);
});

test('507, 413 and 404 end their item with their text; the batch goes on; a redraw shows "Error"', async () => {
  const failing = { 'lleno.bin': 507, 'cambia.bin': 413, 'apagado.bin': 404 };
  const { page } = await start({
    beforeLoad: (p) => p.route(CHUNK_ROUTE, (route) => {
      const status = failing[new URL(route.request().url()).searchParams.get('name')];
      if (!status) return route.continue();
      return route.fulfill({ status, contentType: 'application/json', body: '{"error":"x","received":0}' });
    }),
  });
  const paths = [];
  for (const name of [...Object.keys(failing), 'bien.txt']) paths.push(await files.put(name, 2048));
  await chooseFiles(page, 'Elegir archivos', paths);
  await page.click('#send');
  await allSent(page);
  assert.deepEqual((await queueRows(page)).map((r) => [r.name, r.status, r.error, r.bar]), [
    ['lleno.bin', 'Sin espacio en el dispositivo', true, '100%'],
    ['cambia.bin', 'El archivo cambió mientras se enviaba', true, '100%'],
    ['apagado.bin', 'Recepción por navegador desactivada', true, '100%'],
    ['bien.txt', 'Enviado', false, '100%'],
  ]);
  // Errored items are not sent again.
  assert.equal(await page.isDisabled('#send'), true);
  await screenshot(page, 'failures');

  await chooseFiles(page, 'Elegir archivos', [await files.put('otro.txt', 10)]);
  await page.waitForFunction(() => document.querySelectorAll('#queue .row').length === 5);
  assert.deepEqual((await queueRows(page)).map((r) => r.status),
                   ['Error', 'Error', 'Error', 'Enviado', 'En espera']);
  assert.equal(await page.isEnabled('#send'), true);

  await page.emulateMedia({ colorScheme: 'dark' });
  await screenshot(page, 'failures-dark');
  await page.setViewportSize({ width: 390, height: 844 });
  await page.emulateMedia({ colorScheme: 'light' });
  await screenshot(page, 'failures-narrow');
});

test('a full disk refuses a slice still on its way with "Sin espacio en el dispositivo", never as a lost connection',
     async () => {
  receiver = await startReceiver({ freeBytes: 0 });
  files = await sourceFolder();
  // The first 16 MiB slice takes about four seconds to go out, much longer than a closing connection lingers.
  link = await startPacedLink(receiver.url, 4 * MiB);
  session = await openPage(browser, { ...receiver, url: link.url });
  const { page, requests } = session;
  await chooseFiles(page, 'Elegir archivos', [await files.put('grande.bin', 20 * MiB)]);
  await page.click('#send');
  const outcome = await page.waitForFunction(() => {
    const text = document.querySelector('#queue .row-status')?.textContent;
    return ['Sin espacio en el dispositivo', 'Reintentando…', 'Sin conexión — reañade el archivo para reanudar']
        .includes(text) ? text : null;
  }, null, { timeout: 60_000 });
  assert.equal(await outcome.jsonValue(), 'Sin espacio en el dispositivo');
  assert.deepEqual(chunks(requests, 'grande.bin'), [0]);
  // The answer came on a connection that the receiver left open: nothing the browser sent met a closed one.
  assert.equal(link.cutWhileSending, 0);
  assert.ok(!(await statusLog(page, 'grande.bin')).includes('Reintentando…'));
  assert.deepEqual(await readdir(receiver.partsDir), []);
});

test('a failing slice is retried after 1, 2, 4, 8 and 15 s and the ninth failure ends the item', async () => {
  const { page, requests } = await start({
    beforeLoad: async (p) => {
      await p.clock.install();
      await p.route(CHUNK_ROUTE, (route) => route.fulfill({ status: 503, body: 'busy' }));
    },
  });
  await page.clock.pauseAt(Date.now() + 60_000);
  await chooseFiles(page, 'Elegir archivos', [await files.put('flaky.bin', 5000)]);
  await page.clock.runFor(50);
  await page.click('#send');
  const count = (route) => requests.filter((r) => r.route === route).length;
  const expectedWaits = [1000, 2000, 4000, 8000, 15000, 15000, 15000, 15000];
  for (const [n, wait] of expectedWaits.entries()) {
    await waitUntil(() => count('web-upload-chunk') === n + 1, `attempt ${n + 1}`);
    await page.waitForSelector('#queue .row-status:text-is("Reintentando…")');
    const asked = count('web-upload-status');
    await page.clock.runFor(wait - 20);
    assert.equal(count('web-upload-status'), asked, `no status question before ${wait} ms`);
    await page.clock.runFor(40);
    await waitUntil(() => count('web-upload-status') === asked + 1, `status question after ${wait} ms`);
  }
  await page.waitForSelector('#queue .row-status:text-is("Sin conexión — reañade el archivo para reanudar")');
  assert.equal(count('web-upload-chunk'), 9);
  const [row] = await queueRows(page);
  assert.equal(row.error, true);
  assert.notEqual(row.bar, '100%');
  assert.equal(await page.textContent('#send'), 'Enviar');
});

test('Quitar on the item being sent moves on at once; Cancelar stops, Enviar takes the item up again', async () => {
  const { page, requests } = await start();
  const paths = [await files.put('primero.bin', 4096), await files.put('segundo.bin', 4096)];
  const hold = holdChunks(page, (p) => p.name === 'primero.bin' || p.name === 'tercero.bin');
  await chooseFiles(page, 'Elegir archivos', paths);
  await page.click('#send');
  await hold.first;
  await page.locator('#queue .row', { hasText: 'primero.bin' }).getByRole('button', { name: 'Quitar' }).click();
  await allSent(page);
  assert.deepEqual((await queueRows(page)).map((r) => [r.name, r.status]), [['segundo.bin', 'Enviado']]);
  assert.equal(existsSync(join(receiver.receiveDir, 'primero.bin')), false);

  await chooseFiles(page, 'Elegir archivos', [await files.put('tercero.bin', 4096)]);
  await page.waitForFunction(() => document.querySelectorAll('#queue .row').length === 2);
  await page.click('#send');
  await waitUntil(() => hold.held.some((p) => p.name === 'tercero.bin'), 'the held slice');
  await page.click('#send');
  assert.equal(await page.textContent('#send'), 'Enviar');
  assert.equal(await page.isVisible('#overall'), false);
  const [, third] = await queueRows(page);
  assert.deepEqual([third.done, third.error], [false, false]);

  hold.release();
  const statusQuestions = () => requests.filter((r) => r.route === 'web-upload-status').length;
  const before = statusQuestions();
  await page.click('#send');
  await allSent(page);
  assert.ok(statusQuestions() > before, 'the item starts again from a status question');
  assert.deepEqual((await queueRows(page)).map((r) => r.status), ['Enviado', 'Enviado']);
  assert.ok(await sameBytes(files.dir('tercero.bin'), join(receiver.receiveDir, 'tercero.bin')));
});
