/*
 * Keeps the open receive sessions with their pause signals, activity times and name reservations,
 * and separate records of finished ones that still answer by file token. A session enters through
 * add and leaves through forget, which wakes its waiters and releases its names; a finished record
 * stays until dropFinishedBefore removes it. Each stop of listening raises a generation number, so
 * a coroutine that noted the number before a wait can learn from isCurrent whether the server
 * stopped meanwhile.
 */
#include "core/services/transfer/receive/receive_sessions.h"

#include "core/services/transfer/files/exclusive_files.h"
#include "core/services/transfer/receive/server_replies.h"

#include <QFile>

#include <algorithm>
#include <utility>

namespace tembrel {

ReceiveSessions::ReceiveSessions(QString receiveDir, ServerClock clock)
    : m_receiveDir(std::move(receiveDir)), m_clock(std::move(clock))
{
}

void ReceiveSessions::setListening(bool listening)
{
    // Stopping twice counts once and starting again leaves the number alone, so work begun before
    // a stop stays outdated after a restart.
    if (m_listening && !listening)
        ++m_generation;
    m_listening = listening;
}

void ReceiveSessions::close()
{
    setListening(false);
    for (OpenSession &open : m_open) {
        // Taken out of the entry first: the entry stays in the list, and a later forget must not
        // complete the same signal again.
        if (const std::shared_ptr<Completer<>> signal = std::exchange(open.control.resumeSignal, nullptr))
            signal->complete();
        open.ended.complete();
    }
}

bool ReceiveSessions::isCurrent(const std::shared_ptr<ReceiveSession> &session, int generation) const
{
    const OpenSession *open = find(session->sessionId);
    return open && open->session == session && generation == m_generation && m_listening;
}

ReceiveSessions::OpenSession *ReceiveSessions::find(const QString &sessionId)
{
    const auto it = std::find_if(m_open.begin(), m_open.end(),
                                 [&](const OpenSession &open) { return open.session->sessionId == sessionId; });
    return it == m_open.end() ? nullptr : &*it;
}

const ReceiveSessions::OpenSession *ReceiveSessions::find(const QString &sessionId) const
{
    return const_cast<ReceiveSessions *>(this)->find(sessionId);
}

void ReceiveSessions::add(std::shared_ptr<ReceiveSession> session, std::shared_ptr<ReservationSet> reservations)
{
    m_open.push_back(OpenSession{std::move(session), m_clock(), std::nullopt, {}, std::move(reservations), {}});
}

std::shared_ptr<ReceiveSession> ReceiveSessions::forget(const QString &sessionId)
{
    const auto it = std::find_if(m_open.begin(), m_open.end(),
                                 [&](const OpenSession &open) { return open.session->sessionId == sessionId; });
    if (it == m_open.end())
        return nullptr;
    // Moved out and erased before any signal completes, so code woken by one no longer finds the
    // session.
    OpenSession open = std::move(*it);
    m_open.erase(it);
    // A paused upload wakes up and finds its session gone.
    if (open.control.resumeSignal)
        open.control.resumeSignal->complete();
    open.ended.complete();
    m_reservations.release(open.reservations);
    return open.session;
}

void ReceiveSessions::touch(const QString &sessionId, bool bytes)
{
    if (OpenSession *open = find(sessionId)) {
        open->lastActivity = m_clock();
        if (bytes)
            open->lastByteAt = open->lastActivity;
    }
}

void ReceiveSessions::addFinished(const ReceiveSession &session)
{
    FinishedSession finished;
    finished.finishedAt = m_clock();
    for (const auto &[id, file] : session.files)
        finished.files.insert(id, FinishedFile{file.token, file.file.size, file.sha256});
    m_finished.insert(session.sessionId, std::move(finished));
}

const ReceiveSessions::FinishedFile *ReceiveSessions::finishedFile(const QString &sessionId, const QString &fileId,
                                                                   const QString &token) const
{
    const auto finished = m_finished.constFind(sessionId);
    if (finished == m_finished.constEnd())
        return nullptr;
    const auto it = finished->files.constFind(fileId);
    // An unknown session, an unknown file and a wrong token all give the same null.
    if (it == finished->files.constEnd() || !replies::secretMatches(token.toUtf8(), it->token))
        return nullptr;
    return &*it;
}

void ReceiveSessions::dropFinishedBefore(Timestamp cutoff)
{
    // A record finished exactly at the cutoff stays.
    for (auto it = m_finished.begin(); it != m_finished.end();)
        it = it->finishedAt < cutoff ? m_finished.erase(it) : std::next(it);
}

void ReceiveSessions::endFinalizing(const QString &sessionId)
{
    // The value counts finalizations under way: 2 becomes 1 and stays, 1 becomes 0 and the entry
    // goes; an unknown id changes nothing.
    if (const auto it = m_finalizing.find(sessionId); it != m_finalizing.end() && --it.value() <= 0)
        m_finalizing.erase(it);
}

void ReceiveSessions::deletePart(const QString &partPath)
{
    // Ownership is given up first, and a file not owned here is left on disk.
    if (disownPart(partPath))
        QFile::remove(partPath);
}

qint64 ReceiveSessions::storedPartLength(const IncomingFile &file) const
{
    const QString path = file.finalPath + QStringLiteral(".part");
    // A part file not owned here counts as 0 bytes, even if one lies on disk.
    return ownsPart(path) ? exclusive_files::regularFileLength(path) : 0;
}

QString peerUploadKey(const QString &sessionId, const QString &fileId)
{
    return sessionId + QStringLiteral("::") + fileId;
}

} // namespace tembrel
