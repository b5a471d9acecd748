// Debian's Chromium driven by playwright-core: never a downloaded browser. Playwright gives every launch a fresh
// temporary profile (its own --user-data-dir) and removes it on close; each test gets its own context.
import { mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const CHROMIUM = '/usr/bin/chromium';
const ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--disable-dev-shm-usage'];
const LAUNCH_TIMEOUT_MS = 60_000;
const ACTION_TIMEOUT_MS = 20_000;
const ARTIFACTS = process.env.TEMBREL_WEB_ARTIFACTS || join(tmpdir(), 'web-page-artifacts');

export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: ARGS, timeout: LAUNCH_TIMEOUT_MS });
}

// Records what the page shows in its status lines, so short-lived texts ("Reanudando…") can be checked after the
// fact, against any server.
function recordStatusTexts() {
  window.__statusLog = [];
  new MutationObserver((records) => {
    for (const record of records) {
      const node = record.target.nodeType === Node.TEXT_NODE ? record.target.parentElement : record.target;
      const status = node && node.closest ? node.closest('.row-status') : null;
      if (!status) continue;
      const name = status.closest('.row').querySelector('.row-name').textContent;
      window.__statusLog.push({ name, text: status.textContent });
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

// Opens the page of a receiver in a new context. The returned requests list holds every API call the page made,
// as { route, method, params }.
export async function openPage(browser, receiver, { contextOptions = {}, beforeLoad } = {}) {
  const context = await browser.newContext({
    locale: 'es-ES', timezoneId: 'UTC', viewport: { width: 760, height: 960 }, deviceScaleFactor: 1,
    acceptDownloads: true, ...contextOptions,
  });
  const page = await context.newPage();
  page.setDefaultTimeout(ACTION_TIMEOUT_MS);
  await page.addInitScript(recordStatusTexts);
  const requests = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (!url.pathname.startsWith('/api/tembrel/v1/')) return;
    requests.push({ route: url.pathname.slice('/api/tembrel/v1/'.length), method: request.method(),
                    params: Object.fromEntries(url.searchParams) });
  });
  if (beforeLoad) await beforeLoad(page);
  await page.goto(receiver.url + '/');
  return { page, context, requests, close: () => context.close() };
}

export async function statusLog(page, name) {
  const log = await page.evaluate(() => window.__statusLog);
  return log.filter((entry) => entry.name === name).map((entry) => entry.text);
}

export async function queueRows(page) {
  return page.$$eval('#queue .row', (rows) => rows.map((row) => ({
    name: row.querySelector('.row-name').textContent,
    tooltip: row.querySelector('.row-name').title,
    size: row.querySelector('.row-size').textContent,
    status: row.querySelector('.row-status').textContent,
    done: row.classList.contains('done'),
    error: row.classList.contains('error'),
    bar: row.querySelector('.fill').style.width,
  })));
}

export async function listEntries(page) {
  return page.$$eval('#list .entry', (entries) => entries.map((entry) => ({
    name: entry.querySelector('.entry-name').textContent,
    meta: entry.querySelector('.entry-meta').textContent,
    dir: entry.classList.contains('folder'),
  })));
}

export async function chooseFiles(page, buttonName, files) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'),
                                       page.getByRole('button', { name: buttonName, exact: true }).click()]);
  await chooser.setFiles(files);
}

export async function screenshot(page, name) {
  await mkdir(ARTIFACTS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.mouse.move(0, 0); // no hover left over from the last click
  const path = join(ARTIFACTS, `${name}.png`);
  await page.screenshot({ path, fullPage: true, animations: 'disabled' });
  return path;
}
