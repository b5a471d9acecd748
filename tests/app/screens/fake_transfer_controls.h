/*
 * Lets a test script the transfer controls and read back what was asked of them. Commands append
 * their own name, a space and the id to one list, so a comparison covers order as well as content,
 * and they leave the states untouched.
 */
#pragma once

#include "features/queue/transfer_controls.h"

#include <QHash>
#include <QStringList>

namespace tembrel::test {

// Records every control call, as "pauseOutbound out-1"; the states the tiles read are the test's.
struct FakeTransferControls final : TransferControls
{
    ControlState outboundState(const QString &id) const override { return states.value(id); }
    void pauseOutbound(const QString &id) override { calls.append(QStringLiteral("pauseOutbound ") + id); }
    void resumeOutbound(const QString &id) override { calls.append(QStringLiteral("resumeOutbound ") + id); }
    void cancelOutbound(const QString &id) override { calls.append(QStringLiteral("cancelOutbound ") + id); }
    ControlState inboundState(const QString &id) const override { return states.value(id); }
    void pauseInbound(const QString &id) override { calls.append(QStringLiteral("pauseInbound ") + id); }
    void resumeInbound(const QString &id) override { calls.append(QStringLiteral("resumeInbound ") + id); }
    void cancelInbound(const QString &id) override { calls.append(QStringLiteral("cancelInbound ") + id); }

    // One map serves both directions, keyed by the bare id. An id not in it reads as a
    // default-constructed ControlState.
    QHash<QString, ControlState> states;
    QStringList calls;
};

} // namespace tembrel::test
