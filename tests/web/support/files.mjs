// Source files for the scenarios, and a bounded wait for conditions seen from Node.
import { randomBytes } from 'node:crypto';
import { mkdir, mkdtemp, readFile, rm, utimes, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const MiB = 1024 * 1024;
const POLL_MS = 25;
const WAIT_MS = 20_000;

// A temporary folder of files; put() writes one (random bytes when given a size) and returns its path.
export async function sourceFolder() {
  const root = await mkdtemp(join(tmpdir(), 'web-page-sources-'));
  return {
    root,
    async put(relative, content, mtime) {
      const path = join(root, relative);
      await mkdir(dirname(path), { recursive: true });
      await writeFile(path, typeof content === 'number' ? randomBytes(content) : content);
      if (mtime !== undefined) await utimes(path, mtime / 1000, mtime / 1000);
      return path;
    },
    dir(relative) {
      return join(root, relative);
    },
    remove: () => rm(root, { recursive: true, force: true }),
  };
}

export async function sameBytes(a, b) {
  const [x, y] = await Promise.all([readFile(a), readFile(b)]);
  return x.equals(y);
}

export async function waitUntil(condition, what, timeoutMs = WAIT_MS) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await condition()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(POLL_MS);
  }
}
