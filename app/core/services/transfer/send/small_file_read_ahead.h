#pragma once

#include "core/services/transfer/send/file_stamp.h"
#include "core/services/transfer/send/send_buffer_budget.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace tembrel {

// A small file of a send as a worker read it ahead of its upload: all its bytes and their SHA-256, and how the file
// compared with its stamp once they were read. Its bytes stay charged to the send's budget while it lives.
struct ReadAheadFile
{
    QByteArray bytes;
    QString digest; // lower-case hex, of `bytes`
    StampCheck check;
    std::exception_ptr failure; // the file could not be opened or read: a FileSystemError; nothing else is set
    BudgetCharge charge;
};

// Reads the small files of one send whole, in batches on the workers, a little ahead of the uploads that take
// them: a file that is not in the cache holds up a worker, not the event loop that sends. What was read and not
// yet taken stays within the budget's read-ahead share and a few batches, so a paused or stopped send soon stops
// reading. Event-loop thread only; dropping it drops what was read, and the batches still running end unseen.
class SmallFileReadAhead
{
public:
    struct Source
    {
        size_t index = 0; // the upload's place in its send
        QString path;
        FileStamp stamp;
    };

    // Whether a file of `size` bytes is read ahead: one whose body goes out whole with its request.
    static bool takes(qint64 size);

    // `files` in upload order; starts reading at once.
    SmallFileReadAhead(std::vector<Source> files, std::shared_ptr<SendBufferBudget> budget);
    ~SmallFileReadAhead();
    SmallFileReadAhead(const SmallFileReadAhead &) = delete;
    SmallFileReadAhead &operator=(const SmallFileReadAhead &) = delete;

    // The file of the upload at `index`, once read; none when it is not read ahead (a larger file, or one taken
    // before). Uploads take their files in about the order given.
    QCoro::Task<std::optional<ReadAheadFile>> take(size_t index);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace tembrel
