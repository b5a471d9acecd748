// The receiver the page's scenarios run against. Scenarios see only { url, receiveDir, partsDir, stop() } and the
// files in the receive folder, and inject faults in the browser (page.route), so the real receive server can take
// the stub's place here without touching them.
export { startStubReceiver as startReceiver } from './stub_receiver.mjs';
