// A small stand-in for the receive server's web routes, on 127.0.0.1 with a port of the system's choosing and a
// real receive folder, so the page's scenarios run before (and independently of) the real server. It keeps the
// same on-disk layout as the real one: part files in ".tembrel-web-parts", finished files below the receive
// folder with their relative folders. Only what the page calls is here: no supersede, no free-space checks.
import { createServer } from 'node:http';
import { createReadStream, createWriteStream } from 'node:fs';
import { mkdir, mkdtemp, readFile, readdir, rename, rm, stat, truncate } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { basename, dirname, extname, join, relative, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const REPO = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const PAGE_FILE = join(REPO, 'app', 'core', 'services', 'transfer', 'web', 'web_page.html');
const DEFAULT_FONT_DIR = join(REPO, 'build', 'test', 'data', 'assets', 'fonts');
const FONTS = {
  '/assets/inter-regular.ttf': 'Inter_400Regular.ttf',
  '/assets/inter-medium.ttf': 'Inter_500Medium.ttf',
  '/assets/inter-semibold.ttf': 'Inter_600SemiBold.ttf',
  '/assets/inter-bold.ttf': 'Inter_700Bold.ttf',
  '/assets/allura.ttf': 'Allura_400Regular.ttf',
};
const API = '/api/tembrel/v1/';
const PARTS = '.tembrel-web-parts';
const MAX_ID_LENGTH = 128;

class HttpError extends Error {
  constructor(status, body, close = false) {
    super(body.error);
    this.status = status;
    this.body = body;
    this.close = close;
  }
}

function safeUploadId(raw) {
  const id = (raw ?? '').replace(/[^A-Za-z0-9_-]/g, '');
  return id.length >= 1 && id.length <= MAX_ID_LENGTH ? id : null;
}

// Enough of the naming rules for the stub. Looking up: no empty or dot segments, ":" made "_"; storing: also no
// characters that other file systems refuse.
function safeSegments(raw) {
  return (raw ?? '')
    .split(/[\\/]+/)
    .map((s) => s.replace(/[\x00-\x1f\x7f]/g, '').trim())
    .filter((s) => s !== '' && s !== '.' && s !== '..')
    .map((s) => s.replace(/:/g, '_'));
}

function portableSegments(raw) {
  return safeSegments(raw).map((s) => s.replace(/[<>"|?*]/g, '_'));
}

function parseInteger(raw) {
  return raw !== null && /^-?\d+$/.test(raw) ? Number(raw) : NaN;
}

async function fileLength(path) {
  try {
    return (await stat(path)).size;
  } catch {
    return 0;
  }
}

async function exists(path) {
  try {
    await stat(path);
    return true;
  } catch {
    return false;
  }
}

async function uniquePath(path) {
  const ext = extname(path);
  const stem = path.slice(0, path.length - ext.length);
  for (let n = 0; n < 10000; n += 1) {
    const candidate = n === 0 ? path : `${stem} (${n})${ext}`;
    if (!(await exists(candidate))) return candidate;
  }
  throw new HttpError(500, { error: 'no free name' });
}

async function drain(request) {
  for await (const chunk of request) void chunk;
}

function sendJson(response, status, body, close = false) {
  const text = JSON.stringify(body);
  response.writeHead(status, {
    'content-type': 'application/json; charset=utf-8',
    'access-control-allow-origin': '*',
    'content-length': Buffer.byteLength(text),
    ...(close ? { connection: 'close' } : {}),
  });
  response.end(text);
}

function contentDisposition(name) {
  const ascii = name.replace(/[^\x20-\x7e]/g, '_').replace(/"/g, '');
  return `attachment; filename="${ascii}"; filename*=UTF-8''${encodeURIComponent(name)}`;
}

export async function startStubReceiver({ pin = '', fontDir = process.env.TEMBREL_FONT_DIR || DEFAULT_FONT_DIR } = {}) {
  // Not "tembrel-…": the application sweeps its own temporary names from the shared temporary folder.
  const receiveDir = await mkdtemp(join(tmpdir(), 'web-page-test-'));
  const partsDir = join(receiveDir, PARTS);

  const pinOk = (url, request) => {
    if (!pin) return true;
    const given = url.searchParams.has('pin') ? url.searchParams.get('pin') : request.headers['x-tembrel-pin'];
    return given === pin;
  };

  const within = (raw) => join(receiveDir, ...safeSegments(raw));

  const routes = {
    async 'web-upload-status'(url, request, response) {
      const id = safeUploadId(url.searchParams.get('uploadId'));
      if (!id) throw new HttpError(400, { error: 'bad_id' });
      sendJson(response, 200, { received: await fileLength(join(partsDir, `${id}.part`)) });
    },

    async 'web-upload-chunk'(url, request, response) {
      const id = safeUploadId(url.searchParams.get('uploadId'));
      const offset = parseInteger(url.searchParams.get('offset'));
      const total = parseInteger(url.searchParams.get('total'));
      if (!id || !(offset >= 0) || !(total >= 0) || total < offset) {
        await drain(request);
        throw new HttpError(400, { error: 'bad_range' });
      }
      await mkdir(partsDir, { recursive: true });
      const part = join(partsDir, `${id}.part`);
      const stored = await fileLength(part);
      if (offset !== stored) {
        await drain(request);
        throw new HttpError(409, { error: 'offset_mismatch', received: stored });
      }
      let written = stored;
      const out = createWriteStream(part, { flags: 'a' });
      const closed = new Promise((resolve, reject) => out.on('close', resolve).on('error', reject));
      let exceeded = false;
      for await (const chunk of request) {
        if (written + chunk.length > total) {
          exceeded = true;
          break;
        }
        written += chunk.length;
        if (!out.write(chunk)) await new Promise((resolve) => out.once('drain', resolve));
      }
      out.end();
      await closed;
      if (exceeded) {
        await truncate(part, stored);
        throw new HttpError(413, { error: 'size_exceeded', received: stored }, true);
      }
      if (written < total) {
        sendJson(response, 200, { received: written, done: false });
        return;
      }
      const names = portableSegments(url.searchParams.get('name'));
      const target = await uniquePath(join(receiveDir, ...(names.length ? names : ['archivo'])));
      await mkdir(dirname(target), { recursive: true });
      await rename(part, target);
      sendJson(response, 200, { received: written, done: true });
    },

    async 'web-list'(url, request, response) {
      const folder = within(url.searchParams.get('path'));
      const entries = [];
      let names = [];
      try {
        names = await readdir(folder);
      } catch {
        // A missing folder lists nothing.
      }
      for (const name of names) {
        if (name.startsWith('.') || name.endsWith('.part')) continue;
        const info = await stat(join(folder, name));
        entries.push({ name, dir: info.isDirectory(), size: info.isDirectory() ? 0 : info.size,
                       mtime: Math.floor(info.mtimeMs) });
      }
      const key = (e) => e.name.toLowerCase();
      entries.sort((a, b) => (a.dir !== b.dir ? (a.dir ? -1 : 1) : key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0));
      sendJson(response, 200, { path: safeSegments(url.searchParams.get('path')).join('/'), entries });
    },

    async 'web-download'(url, request, response) {
      const path = within(url.searchParams.get('path'));
      const parts = relative(receiveDir, path).split(sep);
      const info = await stat(path).catch(() => null);
      if (parts.some((p) => p.startsWith('.') || p === '') || path.endsWith('.part') || !info?.isFile()) {
        throw new HttpError(404, { error: 'not_found' });
      }
      response.writeHead(200, {
        'content-type': 'application/octet-stream',
        'content-length': info.size,
        'content-disposition': contentDisposition(basename(path)),
      });
      createReadStream(path).pipe(response);
    },
  };

  const handle = async (request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (request.method === 'GET' && (url.pathname === '/' || url.pathname === '/web')) {
      const page = await readFile(PAGE_FILE);
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      response.end(page);
      return;
    }
    if (request.method === 'GET' && FONTS[url.pathname]) {
      const font = await readFile(join(fontDir, FONTS[url.pathname])).catch(() => null);
      response.writeHead(font ? 200 : 404, font ? { 'content-type': 'font/ttf',
                                                    'cache-control': 'public, max-age=31536000, immutable' } : {});
      response.end(font ?? undefined);
      return;
    }
    const route = url.pathname.startsWith(API) ? routes[url.pathname.slice(API.length)] : undefined;
    const method = url.pathname.endsWith('chunk') ? 'POST' : 'GET';
    if (!route || request.method !== method) {
      await drain(request);
      response.writeHead(404, { 'content-type': 'text/plain; charset=utf-8' });
      response.end('{"error":"not_found"}');
      return;
    }
    if (!pinOk(url, request)) {
      await drain(request);
      throw new HttpError(401, { error: 'pin_required' });
    }
    await route(url, request, response);
  };

  const server = createServer((request, response) => {
    handle(request, response).catch((error) => {
      if (response.headersSent) {
        response.destroy();
        return;
      }
      if (error instanceof HttpError) sendJson(response, error.status, error.body, error.close);
      else sendJson(response, 500, { error: String(error?.message ?? error) });
    });
  });
  await new Promise((resolve, reject) => server.once('error', reject).listen(0, '127.0.0.1', resolve));

  return {
    url: `http://127.0.0.1:${server.address().port}`,
    receiveDir,
    partsDir,
    async stop() {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      await rm(receiveDir, { recursive: true, force: true });
    },
  };
}
