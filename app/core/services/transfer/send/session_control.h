#pragma once

#include "platform/errors/state_error.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <stop_token>

namespace tembrel {

// Why a send stops before its end: the user cancelled it (or the client closed), or the send's abort signal fired
// because another of its uploads failed.
enum class SendStop { cancelled, aborted };

// The state error a stopped send fails with: "cancelled" or "aborted" (the user reads "Bad state: cancelled").
inline StateError sendStopped(SendStop why)
{
    return StateError(why == SendStop::cancelled ? QStringLiteral("cancelled") : QStringLiteral("aborted"));
}

// The controls of one running send, shared by the send, its uploads and the user's pause, resume and cancel.
// One-shot signals are stop sources: fired at most once, observed through their tokens.
struct SessionControl
{
    bool paused = false;
    bool cancelled = false;
    // Exists only while paused; fired and cleared on resume or cancel.
    std::optional<std::stop_source> resumeSignal;
    // The peer's cancel URL of the session, once prepare-upload has succeeded.
    std::optional<QByteArray> cancelUrl;
    // Fired when the send must stop: by cancel, by close, or by the first failing upload.
    std::stop_source abortSignal;

    bool aborting() const { return abortSignal.stop_requested(); }
    void signalAbort() { abortSignal.request_stop(); }
    void fireResume()
    {
        if (resumeSignal) {
            resumeSignal->request_stop();
            resumeSignal.reset();
        }
    }
};

} // namespace tembrel
