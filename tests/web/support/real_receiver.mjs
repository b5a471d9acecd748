// The application's own receive server (tests/web/server), started with a temporary receive folder.
import { spawn } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';

const PARTS = '.tembrel-web-parts';
const BUILD = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'build', 'test');
const START_TIMEOUT_MS = 20000;

// `freeBytes`, when given, is the free space the receive folder's volume reports.
export async function startRealReceiver({
  pin = '',
  freeBytes,
  fontDir = process.env.TEMBREL_FONT_DIR || join(BUILD, 'data', 'assets', 'fonts'),
  program = process.env.TEMBREL_WEB_SERVER || join(BUILD, 'web_receiver_test_server'),
} = {}) {
  const home = await mkdtemp(join(tmpdir(), 'web-page-server-'));
  const receiveDir = join(home, 'received');
  await mkdir(receiveDir);
  const args = [receiveDir, dirname(fontDir), pin];
  if (freeBytes !== undefined) args.push(String(freeBytes));
  const child = spawn(program, args, {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('receive server did not start')), START_TIMEOUT_MS);
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`receive server exited with ${code}`)));
    createInterface({ input: child.stdout }).on('line', (line) => {
      const match = /^port (\d+)$/.exec(line);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
  });
  return {
    url: `http://127.0.0.1:${port}`,
    receiveDir,
    partsDir: join(receiveDir, PARTS),
    async stop() {
      child.stdin.end();
      await exited;
      await rm(home, { recursive: true, force: true });
    },
  };
}
