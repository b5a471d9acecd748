#pragma once

#include "core/services/transfer/records/ordered_map.h"
#include "core/services/transfer/records/sender_info.h"
#include "core/services/transfer/records/transfer_file.h"
#include "platform/async/completer.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tembrel {

// One entry of an inbound session. The receive server is its only writer.
struct IncomingFile
{
    TransferFile file;
    QString token; // 32 lower-case hex digits
    qint64 received = 0;
    QString finalPath;
    std::optional<QString> sha256; // of the stored file, once done
    bool done = false;             // folder entries are done from the start; never cleared once set

    friend bool operator==(const IncomingFile &, const IncomingFile &) = default;
};

// One inbound session, owned by the receive server and handed out by shared pointer; the server alone writes
// its changing fields, everyone else only reads.
class ReceiveSession
{
public:
    ReceiveSession(QString sessionId, SenderInfo info, OrderedMap<IncomingFile> files, QString destinationDir,
                   bool compressed = false);
    ReceiveSession(const ReceiveSession &) = delete;
    ReceiveSession &operator=(const ReceiveSession &) = delete;

    const QString sessionId;
    const SenderInfo info;
    OrderedMap<IncomingFile> files; // in request order
    const QString destinationDir;
    const bool compressed;
    bool finalized = false; // set once, when completing begins, so a session never completes twice

    // Every entry is done (a session without entries is complete). Asked after every stored file, so it does not
    // look again at the leading entries it has already seen done.
    bool isComplete() const;
    // The sender's connection closed, or the server stopped, while the consent decision was pending.
    bool isWithdrawn() const { return m_withdrawn.isCompleted(); }
    void markWithdrawn() { m_withdrawn.complete(); }
    // Finishes once the session is withdrawn; fails with StateError if the session is destroyed first.
    QCoro::Task<> withdrawn() const { return m_withdrawn.future(); }

    // The sum of the announced sizes of the entries that are not folders.
    qint64 announcedBytes() const;

private:
    Completer<> m_withdrawn;
    mutable qsizetype m_doneUpTo = 0; // the entries before it are done
};

} // namespace tembrel
