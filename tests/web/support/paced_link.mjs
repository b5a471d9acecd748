// A slow link between the page and a receiver: a TCP relay on 127.0.0.1 that carries what the browser sends at a
// fixed pace (holding the browser back, as a slow network does) and what the receiver sends at once. It counts the
// connections the receiver closed or reset while the browser was still sending on them: a browser may lose the
// answer on such a connection (a reset drops what its system had not yet handed over) and see a network error.
import net from 'node:net';

export async function startPacedLink(targetUrl, bytesPerSecond) {
  const target = new URL(targetUrl);
  const sockets = new Set();
  const link = { url: '', cutWhileSending: 0 };
  const server = net.createServer((browser) => {
    const receiver = net.connect(Number(target.port), target.hostname);
    sockets.add(browser);
    sockets.add(receiver);
    let due = Date.now();
    let inFlight = 0;
    let browserEnded = false;
    const browserSending = () => !browserEnded || inFlight > 0;
    browser.on('data', (piece) => {
      // Each piece goes out once the link has had the time to carry it; meanwhile the browser waits.
      browser.pause();
      due = Math.max(due, Date.now()) + (piece.length * 1000) / bytesPerSecond;
      ++inFlight;
      setTimeout(() => {
        --inFlight;
        if (receiver.writable) receiver.write(piece);
        if (browserEnded && inFlight === 0) receiver.end();
        browser.resume();
      }, due - Date.now());
    });
    browser.on('end', () => {
      browserEnded = true;
      if (inFlight === 0) receiver.end();
    });
    receiver.on('data', (piece) => browser.write(piece));
    const receiverGone = (reset) => {
      if (browserSending()) ++link.cutWhileSending;
      if (reset) browser.resetAndDestroy();
      else browser.end();
    };
    receiver.on('end', () => receiverGone(false));
    receiver.on('error', () => receiverGone(true));
    browser.on('error', () => receiver.destroy());
    browser.on('close', () => { sockets.delete(browser); receiver.destroy(); });
    receiver.on('close', () => sockets.delete(receiver));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  link.url = `http://127.0.0.1:${server.address().port}`;
  link.stop = async () => {
    for (const socket of sockets) socket.destroy();
    await new Promise((resolve) => server.close(resolve));
  };
  return link;
}
