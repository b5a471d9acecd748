/*
 * Picks the PIN to enforce; nullopt also covers an unknown PIN, which pinRequiredButUnknown()
 * tells apart.
 */
#include "core/services/transfer/service/transfer_preferences.h"

namespace tembrel {

std::optional<QString> TransferPreferences::activePin() const
{
    if (requirePin && !pinUnknown && !pin.isEmpty())
        return pin;
    return std::nullopt;
}

} // namespace tembrel
