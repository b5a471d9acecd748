#pragma once

#include "core/services/transfer/service/transfer_service.h"

#include <memory>

namespace tembrel {

class ProviderContainer;

// The reads the application makes when it starts, in its order: the router (the first build of the screens,
// which brings the transfer service to life through the stream of incoming transfers), then discovery, the
// transfer queue, the foreground hook and the transfer service. The server and discovery start as soon as the
// local identity has loaded. Gives the transfer service. Tests start an engine through this too.
std::shared_ptr<TransferService> startApplication(ProviderContainer &container);

} // namespace tembrel
