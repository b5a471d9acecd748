#include "core/engine/queue_bootstrap.h"

namespace tembrel {

void readQueueBootstrap(ProviderContainer &)
{
    // The queue model is not part of this build yet; once it is, this reads its bootstrap provider.
}

} // namespace tembrel
