#pragma once

#include "core/routing/navigation_target.h"
#include "platform/providers/ref.h"

#include <QString>

#include <functional>
#include <memory>

namespace tembrel {

// The moves the application makes by itself, each on a change only (never for the value present when the
// listening starts):
//   - shared content that is not empty becomes the pending share and leads to "/send";
//   - a non-empty list of consent requests pushes "/receive", except on "/receive", "/onboarding" and "/loading";
//   - a new incoming transfer leads from "/home" or "/settings" to "/queue", unless a popup is open.
// The listeners live as long as the build of the provider behind `ref`. `openPopups` gives the shared count.
void listenForAutomaticNavigation(const Ref &ref, std::shared_ptr<NavigationTarget> target,
                                  std::function<int()> openPopups);

// The target's current path, or the empty text when it cannot tell.
QString currentPathOrEmpty(const NavigationTarget &target);

} // namespace tembrel
