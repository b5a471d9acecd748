#pragma once

#include "core/services/discovery/records/tem_device_type.h"
#include "platform/time/timestamp.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace tembrel {

// `active` is never assigned by the model, but every consumer counts it as running.
enum class RowStatus { active, receiving, sending, completed, failed };
enum class RowDirection { inbound, outbound };
// `active`: running rows first; `completed`: finished rows first.
enum class SortMode { active, completed };

bool isRunning(RowStatus status);
bool isFinished(RowStatus status);

// One node of a row's two-level file tree: folders only at the top, their children files.
struct TransferNode
{
    QString name;
    bool isFolder = false;
    qint64 totalBytes = 0;
    qint64 doneBytes = 0;
    std::optional<double> bytesPerSecond;
    QList<TransferNode> children; // empty for files

    // 1.0 for an empty node, else done / total within 0.0 to 1.0.
    double progress() const;
    // Only while bytes are missing from a node of known size.
    std::optional<std::chrono::seconds> eta() const;

    friend bool operator==(const TransferNode &, const TransferNode &) = default;
};

// One row of the transfer queue: an inbound session, an outbound send or a history entry.
struct TransferRow
{
    bool awaitingAccept = false; // outbound, and the receiver has not accepted yet
    QString id;                  // "in::", "out::" or "hist::" and the session or send id; also the expansion key
    QString label;
    QString peerAlias;
    TemDeviceType peerType = TemDeviceType::desktop;
    QString peerFingerprint;
    RowStatus status = RowStatus::receiving;
    RowDirection direction = RowDirection::inbound;
    double progress = 0;
    QString doneLabel;
    QString totalLabel;
    std::optional<double> bytesPerSecond; // only when above 0
    qint64 totalBytes = 0;
    qint64 doneBytes = 0;
    int fileCount = 0; // folder entries included
    QList<TransferNode> nodes;
    std::optional<Timestamp> finishedAt;
    std::optional<QString> error;
    std::optional<QString> outboundKey;      // the local send id, for the controls
    std::optional<QString> inboundSessionId; // of an active inbound session, for the controls

    // finishedAt, or the epoch for a row that has not finished.
    Timestamp sortKey() const;
    // Only for a running row with a speed and bytes still to go.
    std::optional<std::chrono::seconds> eta() const;

    friend bool operator==(const TransferRow &, const TransferRow &) = default;
};

// A sorted copy: the group the mode puts first, then the other; within a group newest finish first; equal rows
// keep their order.
QList<TransferRow> sortTransferRows(SortMode mode, QList<TransferRow> rows);

} // namespace tembrel
