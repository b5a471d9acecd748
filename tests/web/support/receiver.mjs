// The receiver the page's scenarios run against: the application's own receive server with a temporary receive
// folder. Scenarios see only { url, receiveDir, partsDir, stop() } and the files in the receive folder, and inject
// faults in the browser (page.route).
export { startRealReceiver as startReceiver } from './real_receiver.mjs';
