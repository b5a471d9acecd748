// The page's pure helpers as tables run in the browser, what the page shows before anything is sent, and how
// files reach the queue (choosers, drop, removing, clearing).
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { chooseFiles, launchBrowser, openPage, queueRows, screenshot } from './support/browser.mjs';
import { startReceiver } from './support/receiver.mjs';

let browser;
let receiver;
let session;
let sources;

before(async () => {
  browser = await launchBrowser();
  receiver = await startReceiver();
  sources = await mkdtemp(join(tmpdir(), 'web-page-sources-'));
  session = await openPage(browser, receiver);
});

after(async () => {
  await session?.close();
  await browser?.close();
  await receiver?.stop();
  if (sources) await rm(sources, { recursive: true, force: true });
});

// Runs one page helper on every input in the browser and returns the results in order.
function runHelper(name, inputs) {
  return session.page.evaluate(([helper, args]) => args.map((a) => window.TembrelWeb[helper](...a)), [name, inputs]);
}

async function checkTable(name, table) {
  const results = await runHelper(name, table.map(([args]) => args));
  table.forEach(([args, expected], i) => assert.equal(results[i], expected, `${name}(${args.join(', ')})`));
}

describe('page helpers', () => {
  test('byte text', () => checkTable('byteText', [
    [[0], '0 B'],
    [[1023], '1023 B'],
    [[1024], '1.0 KB'],
    [[1536], '1.5 KB'],
    [[10240], '10 KB'],
    [[1048575], '1024 KB'],
    [[1048576], '1.0 MB'],
    [[41943040], '40 MB'],
    [[5 * 2 ** 40], '5.0 TB'],
    [[2 ** 50], '1024 TB'],
  ]));

  test('time text', () => checkTable('timeText', [
    [[NaN], ''],
    [[Infinity], ''],
    [[-5], ''],
    [[0], 'un momento'],
    [[0.4], 'un momento'],
    [[0.5], '1 s'],
    [[59], '59 s'],
    [[59.6], '1 min'],
    [[90], '1 min 30 s'],
    [[3599], '59 min 59 s'],
    [[3600], '1 h'],
    [[3660], '1 h 1 min'],
    [[7322], '2 h 2 min'],
  ]));

  test('upload id is stable, path-, size- and time-dependent', () => checkTable('uploadId', [
    [['a.txt', 5, 0], 'w5pi0f00'],
    [['Fotos/2024/a.jpg', 41943040, 1700000000000], 'woyzggk5d9ue'],
    [['résumé 😀.pdf', 0, 1], 'w0cp1uj'],
    [['', 0, 0], 'w0288yw'],
  ]));

  test('upload id of a long path wraps its hash to 32 bits', async () => {
    const [id] = await runHelper('uploadId', [['x'.repeat(10000), 2 ** 40, 1]]);
    assert.match(id, /^w[0-9a-z]+$/);
    assert.ok(parseInt(id.slice(1 + (2 ** 40).toString(36).length), 36) <= 2 ** 31);
  });

  test('retry delay doubles from 1 s and stops at 15 s', () => checkTable('retryDelay', [
    [[0], 1000], [[1], 2000], [[2], 4000], [[3], 8000], [[4], 15000], [[5], 15000], [[7], 15000],
  ]));

  test('estimate text', () => checkTable('estimateText', [
    [[0, 100, 0], 'calculando…'],
    [[0, 0, 0], 'calculando…'],
    [[100, 100, 5], 'casi listo…'],
    [[0, 90 * 1048576, 1048576], 'faltan 1 min 30 s  ·  1.0 MB/s'],
    [[0, 3600 * 2097152, 2097152], 'faltan 1 h  ·  2.0 MB/s'],
    [[0, 10485760, 26214400], 'faltan un momento  ·  25 MB/s'],
  ]));

  test('dropped folders are walked batch by batch, unreadable entries skipped', async () => {
    const paths = await session.page.evaluate(async () => {
      const file = (name, readable = true) => ({
        isFile: true, isDirectory: false, name,
        file: (ok, fail) => (readable ? ok(new File(['x'], name)) : fail(new Error('gone'))),
      });
      // Hands out its children two at a time, then an empty batch, as browsers do for big folders.
      const folder = (name, children, readable = true) => ({
        isFile: false, isDirectory: true, name,
        createReader() {
          let next = 0;
          return {
            readEntries(ok, fail) {
              if (!readable) return fail(new Error('denied'));
              ok(children.slice(next, next + 2));
              next += 2;
            },
          };
        },
      });
      const dropped = [
        folder('A', [file('b.txt'), folder('c', [file('d.txt')]), folder('empty', []), file('lost.txt', false),
                     file('e.txt'), file('f.txt')]),
        folder('locked', [file('never.txt')], false),
        file('top.txt'),
      ];
      const found = await window.TembrelWeb.walkEntries(dropped, '', []);
      return found.map((f) => f.path);
    });
    assert.deepEqual(paths, ['A/b.txt', 'A/c/d.txt', 'A/e.txt', 'A/f.txt', 'top.txt']);
  });
});

describe('page before sending', () => {
  test('shows its texts, loads only its own fonts, and reports an empty receive folder', async () => {
    const { page } = session;
    await page.evaluate(() => document.fonts.ready);
    assert.equal(await page.title(), 'TemBrel');
    assert.equal(await page.getAttribute('html', 'lang'), 'es');
    const text = await page.innerText('body');
    for (const expected of ['Tembrel', 'Recibir por navegador', 'Arrastra archivos o carpetas aquí',
                            'archivos sueltos, carpetas con subcarpetas, ZIPs… lo que sea', 'Elegir archivos',
                            'Elegir carpeta', 'Enviar', 'En este dispositivo', 'Recibidos',
                            'Aún no hay archivos recibidos.', 'Sin internet · directo en tu red local']) {
      assert.ok(text.includes(expected), `page shows "${expected}"`);
    }
    assert.equal(await page.getAttribute('#refresh', 'title'), 'Actualizar');
    assert.equal(await page.isDisabled('#send'), true);
    assert.equal(await page.isVisible('#overall'), false);
    const fonts = await page.evaluate(() => ({
      inter: [400, 500, 600, 700].map((w) => document.fonts.check(`${w} 16px Inter`)),
      allura: document.fonts.check('44px Allura'),
      loaded: Array.from(document.fonts).filter((f) => f.status === 'loaded').length,
      word: getComputedStyle(document.querySelector('.word')).fontFamily,
    }));
    assert.deepEqual(fonts.inter, [true, true, true, true]);
    assert.equal(fonts.allura, true);
    assert.ok(fonts.word.startsWith('Allura'));
    const resources = await page.evaluate(() => performance.getEntriesByType('resource').map((r) => r.name));
    for (const url of resources) assert.ok(url.startsWith(receiver.url + '/'), `${url} comes from the device`);
    await screenshot(page, 'empty');
  });

  test('shows "Cargando…" until the received list answers', async () => {
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    const s = await openPage(browser, receiver, {
      beforeLoad: (page) => page.route('**/api/tembrel/v1/web-list*', async (route) => {
        await held;
        await route.continue();
      }),
    });
    try {
      await s.page.waitForSelector('#list-message:has-text("Cargando…")');
      release();
      await s.page.waitForSelector('#list-message:has-text("Aún no hay archivos recibidos.")');
    } finally {
      release();
      await s.close();
    }
  });
});

describe('queue', () => {
  test('chosen files become rows with their sizes; Quitar and Vaciar take them out', async () => {
    const { page } = session;
    const small = join(sources, 'notas.txt');
    const empty = join(sources, 'vacío.txt');
    await writeFile(small, Buffer.alloc(1536, 'a'));
    await writeFile(empty, '');
    await chooseFiles(page, 'Elegir archivos', [small, empty]);
    // The chooser is cleared, so the same file can be chosen again: nothing is filtered.
    await chooseFiles(page, 'Elegir archivos', [small]);
    await page.waitForFunction(() => document.querySelectorAll('#queue .row').length === 3);
    assert.deepEqual((await queueRows(page)).map((r) => [r.name, r.tooltip, r.size, r.status]), [
      ['notas.txt', 'notas.txt', '1.5 KB', 'En espera'],
      ['vacío.txt', 'vacío.txt', '0 B', 'En espera'],
      ['notas.txt', 'notas.txt', '1.5 KB', 'En espera'],
    ]);
    assert.equal(await page.textContent('#queue-summary'), '3 archivos · 3.0 KB');
    assert.equal(await page.isEnabled('#send'), true);

    await page.locator('#queue .row').nth(0).getByRole('button', { name: 'Quitar' }).click();
    await page.locator('#queue .row').nth(0).getByRole('button', { name: 'Quitar' }).click();
    await page.waitForFunction(() => document.querySelectorAll('#queue .row').length === 1);
    assert.equal(await page.textContent('#queue-summary'), '1 archivo · 1.5 KB');

    await page.getByRole('button', { name: 'Vaciar' }).click();
    await page.waitForFunction(() => document.querySelectorAll('#queue .row').length === 0);
    assert.equal(await page.isVisible('#queue-head'), false);
    assert.equal(await page.isDisabled('#send'), true);
  });

  test('a drop without file-system entries adds the files by name; dragging highlights the zone', async () => {
    const { page } = session;
    const state = await page.evaluate(() => {
      const zone = document.getElementById('drop');
      const data = new DataTransfer();
      data.items.add(new File(['hola'], 'suelto.txt'));
      zone.dispatchEvent(new DragEvent('dragenter', { dataTransfer: data, bubbles: true, cancelable: true }));
      const highlighted = zone.classList.contains('over');
      zone.dispatchEvent(new DragEvent('dragleave', { dataTransfer: data, bubbles: true }));
      const cleared = !zone.classList.contains('over');
      zone.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
      return { highlighted, cleared };
    });
    assert.deepEqual(state, { highlighted: true, cleared: true });
    await page.waitForFunction(() => document.querySelectorAll('#queue .row').length === 1);
    assert.deepEqual((await queueRows(page)).map((r) => [r.name, r.size]), [['suelto.txt', '4 B']]);
    await page.getByRole('button', { name: 'Vaciar' }).click();
  });
});
