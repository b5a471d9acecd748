#pragma once

#include "core/services/transfer/files/name_reservations.h"
#include "core/services/transfer/receive/receive_server_timings.h"
#include "core/services/transfer/receive/upload_slot.h"
#include "core/services/transfer/records/receive_session.h"
#include "platform/async/completer.h"
#include "platform/time/timestamp.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tembrel {

// A browser's upload grows in "<receive folder>/.tembrel-web-parts/<upload id>.part" until it is whole.
inline const QString kWebPartsFolder = QStringLiteral(".tembrel-web-parts");

// Everything the receive server keeps about its sessions: the open ones with their controls and names, the running
// uploads of peers and of browsers, the records of finished sessions, the finalizing counts and the part files the
// server created. The peer routes and the browser routes share it by shared pointer, so a handler that comes back
// from a wait after its server has gone still finds it, and learns from isCurrent() that its session is over.
// Event-loop thread only.
class ReceiveSessions : public std::enable_shared_from_this<ReceiveSessions>
{
public:
    struct SessionControl
    {
        bool paused = false;
        std::shared_ptr<Completer<>> resumeSignal; // present only while paused
    };

    struct OpenSession
    {
        std::shared_ptr<ReceiveSession> session;
        Timestamp lastActivity;
        std::optional<Timestamp> lastByteAt;
        SessionControl control;
        std::shared_ptr<ReservationSet> reservations;
        // Fires once the session has left the open table, completed or ended, or the server has gone.
        Completer<> ended;
    };

    struct FinishedFile
    {
        QString token;
        qint64 received = 0;
        std::optional<QString> sha256;
    };

    ReceiveSessions(QString receiveDir, ServerClock clock);

    const QString &receiveDir() const { return m_receiveDir; }
    Timestamp now() const { return m_clock(); }
    NameReservations &reservations() { return m_reservations; }

    // Each stop of the server ends a generation; a handler notes the generation it started in.
    int generation() const { return m_generation; }
    bool isListening() const { return m_listening; }
    void setListening(bool listening);
    // The server is gone: no generation is current any more, and paused uploads and requests waiting for a session's
    // end wake up to find it so.
    void close();
    // The session is still the open one under its id, in that generation, and the server still listens.
    bool isCurrent(const std::shared_ptr<ReceiveSession> &session, int generation) const;

    // Open sessions, in creation order.
    const std::vector<OpenSession> &open() const { return m_open; }
    OpenSession *find(const QString &sessionId);
    const OpenSession *find(const QString &sessionId) const;
    void add(std::shared_ptr<ReceiveSession> session, std::shared_ptr<ReservationSet> reservations);
    // Takes the session out, wakes a paused upload of it and whoever waits for its end, and releases its names; null
    // when it was not open.
    std::shared_ptr<ReceiveSession> forget(const QString &sessionId);
    // Notes activity (and bytes, when `bytes`) on the session while it is open.
    void touch(const QString &sessionId, bool bytes);

    // Records of completed sessions, kept for late uploads and status polls.
    void addFinished(const ReceiveSession &session);
    // The record of the file of a finished session, when `token` is its upload token.
    const FinishedFile *finishedFile(const QString &sessionId, const QString &fileId, const QString &token) const;
    void dropFinishedBefore(Timestamp cutoff);

    // Finalizing steps (an extraction) running for a session.
    void beginFinalizing(const QString &sessionId) { ++m_finalizing[sessionId]; }
    void endFinalizing(const QString &sessionId);
    bool isFinalizing(const QString &sessionId) const { return m_finalizing.contains(sessionId); }
    QList<QString> finalizingSessions() const { return m_finalizing.keys(); }

    // Part files this server created: only these are ever emptied, cut, resumed or deleted.
    bool ownsPart(const QString &partPath) const { return m_createdParts.contains(partPath); }
    void adoptPart(const QString &partPath) { m_createdParts.insert(partPath); }
    // Forgets the part file (it became the final file); true when it was ours.
    bool disownPart(const QString &partPath) { return m_createdParts.remove(partPath); }
    // Deletes the part file when it is ours.
    void deletePart(const QString &partPath);
    // The bytes held in the file's part file, 0 when there is none or it is not ours.
    qint64 storedPartLength(const IncomingFile &file) const;

    // Running uploads: peers keyed "<session id>::<file id>", browsers by upload id. The tables live as long as
    // this object; a slot holding one keeps it alive.
    std::shared_ptr<UploadTable> peerUploads() { return {shared_from_this(), &m_peerUploads}; }
    std::shared_ptr<UploadTable> webUploads() { return {shared_from_this(), &m_webUploads}; }
    const UploadTable &peerUploadTable() const { return m_peerUploads; }
    const UploadTable &webUploadTable() const { return m_webUploads; }

private:
    struct FinishedSession
    {
        QHash<QString, FinishedFile> files;
        Timestamp finishedAt;
    };

    QString m_receiveDir;
    ServerClock m_clock;
    NameReservations m_reservations;
    int m_generation = 0;
    bool m_listening = false;
    std::vector<OpenSession> m_open; // a handful at a time
    QHash<QString, FinishedSession> m_finished;
    QHash<QString, int> m_finalizing;
    QSet<QString> m_createdParts;
    UploadTable m_peerUploads;
    UploadTable m_webUploads;
};

// "<session id>::<file id>", the key of a peer upload.
QString peerUploadKey(const QString &sessionId, const QString &fileId);

} // namespace tembrel
