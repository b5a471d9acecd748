#pragma once

#include "platform/providers/providers.h"

#include <QString>

namespace tembrel {

// How ready the platform is to keep the application working in the background. On this desktop nothing needs
// setting up, so the status is fixed.
struct BackgroundStatus
{
    bool needsSetup = false;
    QString detail; // what to set up, empty when nothing
};

// The background status, delivered asynchronously; the background banner watches it.
extern const FutureProvider<BackgroundStatus> backgroundSetupProvider;

// Keeps transfers alive where the platform stops background work; this desktop does not, so it does nothing.
// The root reads it at start.
extern const Provider<bool> foregroundTransferServiceProvider;

} // namespace tembrel
