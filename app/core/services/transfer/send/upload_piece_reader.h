#pragma once

#include "core/services/transfer/send/file_stamp.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

namespace tembrel {

class SendBufferBudget;

// Reads one file for one upload attempt on a worker thread, so that reading and hashing overlap the sending on the
// event loop. Every byte from byte 0 goes into the SHA-256, on the worker that has just read it, while it is still
// in the cache; the bytes from the resume offset on are handed out as pieces, in file order. One read runs at a
// time, and at most a few pieces are read ahead of the sending, so memory stays flat whatever the file size and a
// reader that is not asked for pieces (a paused send) stops reading by itself. The reader owns at most the piece
// buffers of its layout and reuses each once the request no longer holds it; it reads on only when one is free.
// Event-loop thread only; dropping the reader stops it, and a read still running ends on its worker unseen.
class UploadPieceReader
{
public:
    struct Piece
    {
        qint64 start = 0;
        // Empty: nothing more to read at `start`. At the size this is the end (the whole file is hashed); before
        // it, the file has become shorter than announced.
        QByteArray bytes;
    };

    // Opens the file and starts reading; throws FileSystemError when the file cannot be opened. With a budget, the
    // pieces follow its layout and every buffer is charged to it while the reader owns it; without, they follow
    // the layout of an upload alone.
    UploadPieceReader(const QString &path, qint64 size, qint64 offset,
                      std::shared_ptr<SendBufferBudget> budget = nullptr);
    ~UploadPieceReader();
    UploadPieceReader(const UploadPieceReader &) = delete;
    UploadPieceReader &operator=(const UploadPieceReader &) = delete;

    // The next piece from the offset on. Not called again after an empty piece. Throws FileSystemError when a read
    // failed.
    QCoro::Task<Piece> next();

    // Lower-case hex digest of the whole file; only once next() has given the empty piece at the size.
    QString digest();

    // How the file compares with `stamp` once it has been read (see checkStamp).
    StampCheck check(const FileStamp &stamp) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace tembrel
