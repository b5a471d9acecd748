#pragma once

#include "core/services/transfer/files/free_space.h"
#include "core/services/transfer/files/owned_fd.h"
#include "core/services/transfer/files/streaming_sha256.h"
#include "core/services/transfer/receive/upload_buffer_budget.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tembrel {

class HttpBodyReader;

// Where one upload's body goes: its file and, for a peer upload, its hasher. The event loop reads the body and
// hands each piece over; two worker lanes write the pieces to the file and feed them to the hasher, each in the
// order received, so that socket reads, hashing and writing overlap. At most the sink's share of its budget is taken
// and not yet both written and hashed (one piece more at most); past that the sink stops reading the body, which
// holds the sender through TCP, so memory stays flat whatever the file size and however many uploads run. Writes go
// straight to the kernel, so a full disk keeps its errno. Each kFreeSpaceCheckBytes taken, the free space is asked
// again, and an upload that would leave less than kFreeSpaceMargin fails as a full disk. Every decision about the
// upload stays with the caller on the event loop: the lanes touch nothing but the file, the hasher and the pieces.
// Event-loop thread only.
class UploadSink
{
public:
    // The first bytes of a body are written and hashed on the event loop itself: a small file is done at once
    // instead of waiting for two hand-overs to workers and back.
    static constexpr qint64 kInlineBytes = 256 * 1024;
    static constexpr qint64 kFreeSpaceCheckBytes = 8 * 1024 * 1024;
    // A body of at most this many bytes may be held whole instead (see HoldWhole).
    static constexpr qint64 kWholeBytes = 64 * 1024;

    // Runs on the event loop before each piece of the body is handed over, with the piece's size; it may wait (a
    // paused upload) and throws to stop the upload.
    using BeforePiece = std::function<QCoro::Task<>(qint64 pieceBytes)>;

    // `file` is open for writing where the first body byte goes; the sink owns it from now on and the lanes write
    // through it. `hasher`, when given, already holds the bytes the file has before that place. `freeSpace` is
    // asked about `path`; none skips the checks. The sink runs on its share of `budget` until it is destroyed.
    UploadSink(OwnedFd file, QString path, FreeSpaceQuery freeSpace,
               std::optional<StreamingSha256> hasher = std::nullopt,
               UploadBufferBudget &budget = UploadBufferBudget::process());
    // A sink that holds the body in memory instead of writing or hashing it, for a body of at most kWholeBytes that
    // is checked and stored in one go once it has arrived (held()); a longer body fails.
    struct HoldWhole
    {
    };
    explicit UploadSink(HoldWhole, UploadBufferBudget &budget = UploadBufferBudget::process());
    // After receive() nothing is left to stop; otherwise the lanes stop after the piece they are on.
    ~UploadSink();
    UploadSink(const UploadSink &) = delete;
    UploadSink &operator=(const UploadSink &) = delete;

    // Reads the body to its end into the file and returns the body bytes taken. On success every byte is written
    // and hashed and the file closed. On failure (the body failed, `beforePiece` threw, a write failed: a full disk
    // is a FileSystemError with ENOSPC or EDQUOT) the pieces not written yet are dropped and the lanes have stopped
    // before the failure is rethrown. Either way, once it has finished nothing writes the file any more. Once.
    QCoro::Task<qint64> receive(HttpBodyReader body, BeforePiece beforePiece);

    // The digest of everything the hasher was given, after receive() succeeded; once, and only with a hasher.
    QString finalizeHex();

    // The whole body, after receive() succeeded; only for a sink that holds it.
    const QByteArray &held() const { return m_held; }

private:
    struct Shared;

    QCoro::Task<> hand(QByteArray piece);
    QCoro::Task<> drain();
    QCoro::Task<> abandon();
    // Waits on the event loop until no lane runs, or until there is room for more when `forRoom`.
    QCoro::Task<> waitForLanes(bool forRoom);

    std::shared_ptr<Shared> m_shared;
    // Writes (or holds) and hashes the piece on the event loop; only before any piece went to the lanes.
    void takeInline(const QByteArray &piece);

    UploadBufferBudget &m_budget;
    FreeSpaceQuery m_freeSpace;
    qint64 m_sinceSpaceCheck = 0;
    qint64 m_inlineLeft = kInlineBytes;
    const bool m_holding = false;
    QByteArray m_held;
};

} // namespace tembrel
