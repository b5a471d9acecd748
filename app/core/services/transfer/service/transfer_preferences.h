#pragma once

#include <QString>

#include <optional>

namespace tembrel {

// The user's settings of the transfer engine, as one immutable record held by TransferPreferencesNotifier.
struct TransferPreferences
{
    static constexpr int minConcurrentLimit = 1;
    static constexpr int maxConcurrentLimit = 16;
    static constexpr int minTrustedDevices = 1;
    static constexpr int maxTrustedDevicesLimit = 50;

    bool useHttps = false;
    // Files of one outbound transfer uploaded at the same time.
    int concurrentLimit = 4;
    // Only shown and stored by the settings; nothing enforces it.
    int maxTrustedDevices = 5;
    bool requirePin = false;
    QString pin;
    // The PIN kept in the secret store is not known: it has not been read yet, or the secret store could not be
    // read. An unknown PIN is never written back, so an unreadable keychain cannot turn into an empty PIN.
    bool pinUnknown = false;
    bool requireConsent = true;
    bool compressOnSend = false;
    bool webReceiverEnabled = false;
    // Carried along unchanged: loaded, kept and written back.
    QString receiveFolderUri;
    QString receiveFolderName;

    // The PIN the receive server checks: set only when a PIN is required and is not empty.
    std::optional<QString> activePin() const;

    // A PIN is required but not known, so no PIN a sender gives can be checked: the receive server must refuse
    // every upload that needs the PIN (401) until the PIN is set again or read at the next start.
    bool pinRequiredButUnknown() const { return requirePin && pinUnknown; }

    friend bool operator==(const TransferPreferences &, const TransferPreferences &) = default;
};

} // namespace tembrel
