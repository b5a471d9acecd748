#pragma once

#include "features/send/send_backend.h"
#include "features/send/send_job.h"
#include "platform/providers/providers.h"

#include <memory>

namespace tembrel {

// The engine as sends see it: the transfer service, discovery and the transfer preferences of the container.
extern const Provider<std::shared_ptr<SendBackend>> sendBackendProvider;
// The sends running; they outlive the screen that started them and end with the container.
extern const Provider<std::shared_ptr<SendJobs>> sendJobsProvider;

} // namespace tembrel
