#pragma once

namespace tembrel {

class ProviderContainer;

// Creates the transfer queue model, so it records sends started before anyone opens the queue. The root reads
// it once, at start-up; the queue feature defines it.
void readQueueBootstrap(ProviderContainer &container);

} // namespace tembrel
