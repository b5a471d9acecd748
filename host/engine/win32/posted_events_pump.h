#pragma once

namespace tembrel::host {

// The host's message loop drives Qt (AppView), and Qt's Windows event dispatcher, served by a loop that is not its
// own, holds back its posted events (queued calls, coroutine resumptions, deferred deletes) whenever any other
// message waits in the thread's queue: it asks for them with a message to its own window, and when that message
// is dispatched with others behind it, it waits for a timer of at least 10 ms whose message comes only once the
// queue is empty. While a socket streams, Qt's own socket messages are nearly always queued, so every queued step
// of a receive waited for that timer. From this call on they are delivered as that message is dispatched, as Qt
// delivers them when the queue is empty, unless input or painting waits: those still go first, and the timer then.
// Once, after the application exists; main thread.
void deliverPostedEventsOnWakeUp();

} // namespace tembrel::host
