#include "core/services/transfer/send/upload_piece_reader.h"

#include "core/services/transfer/files/file_system_error.h"
#include "core/services/transfer/files/streaming_sha256.h"
#include "core/services/transfer/send/send_buffer_budget.h"
#include "core/services/transfer/send/send_client_timings.h"
#include "core/utils/on_worker.h"
#include "platform/async/completer.h"
#include "platform/async/guard.h"

#include <QCoroFuture>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <vector>

namespace tembrel {

namespace {

const QString kArea = QStringLiteral("transfer");

// A file whose unread rest is at most this is read on the event loop at once.
constexpr qint64 kInlineReadBytes = 64 * 1024;

// The open file and the hash. The descriptor is read by the one read in flight and the hash fed by the one hash
// step in flight, so the two run side by side on two workers; on the event loop only while neither runs.
struct OpenFile
{
    QString path;
    int fd = -1;
    StreamingSha256 hash;

    ~OpenFile()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

struct ReadJob
{
    qint64 start = 0;
    qint64 length = 0;
    // Bytes before the resume offset: hashed, never handed out. They go piece by piece too, so that a resume far
    // into a large file holds no more memory and no worker for long.
    bool hashOnly = false;
    QByteArray buffer;
};

struct ReadResult
{
    qint64 start = 0;
    qint64 length = 0; // bytes read; fewer than asked: the file ended there
    bool hashOnly = false;
    QByteArray buffer;
};

// Reads up to `length` bytes at `start` into `buffer`; fewer only at the end of the file. Runs on a worker, or on
// the event loop for a small rest.
ReadResult runRead(const OpenFile &file, ReadJob job)
{
    ReadResult result{job.start, 0, job.hashOnly, std::move(job.buffer)};
    result.buffer.resize(job.length);
    while (result.length < job.length) {
        const ssize_t got = ::pread(file.fd, result.buffer.data() + result.length,
                                    static_cast<size_t>(job.length - result.length), job.start + result.length);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            throw FileSystemError(QStringLiteral("Read failed"), file.path, error);
        }
        if (got == 0) {
            break;
        }
        result.length += got;
    }
    result.buffer.resize(result.length);
    return result;
}

} // namespace

struct UploadPieceReader::State
{
    State(std::shared_ptr<SendBufferBudget> budget)
        : budget(std::move(budget)),
          layout(this->budget ? this->budget->layout() : UploadBufferLayout::forShare(kSendBufferBudgetBytes))
    {
    }
    ~State()
    {
        if (budget) {
            budget->release(allocated * layout.pieceBytes);
        }
    }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    const std::shared_ptr<SendBufferBudget> budget;
    const UploadBufferLayout layout;
    std::shared_ptr<OpenFile> file;
    qint64 size = 0;
    qint64 offset = 0;
    qint64 readTo = 0;    // the next byte to read
    bool reading = false; // a read is in flight
    bool hashing = false; // a hash step is in flight
    bool ended = false;   // the end, a short file or a failure was met: nothing more is read
    std::deque<Piece> ready;
    std::deque<QByteArray> toHash; // read, in file order, and not hashed yet
    // The empty piece that ends the pieces: handed out once every byte read before it is hashed, so that the
    // digest is complete when it arrives.
    std::optional<Piece> last;
    std::exception_ptr failure; // handed out after the pieces read before it
    // Every buffer the reader owns that is not out for a read; the others are on their way back.
    std::vector<QByteArray> buffers;
    int allocated = 0;                  // buffers owned, here or out for a read
    std::optional<Completer<>> arrival; // next() is waiting

    static bool isFree(const QByteArray &buffer)
    {
        // Detached: neither a piece handed out, nor the hash, nor the request holds it any more.
        return buffer.isDetached();
    }

    bool hasFreeBuffer() const
    {
        return allocated < layout.pieceBuffers || std::any_of(buffers.begin(), buffers.end(), isFree);
    }

    bool wantsRead() const
    {
        const auto readAhead = static_cast<size_t>(layout.readAheadPieces);
        // The end of the file is met without a buffer.
        return !ended && !failure && ready.size() < readAhead && toHash.size() < readAhead &&
               (readTo >= size || hasFreeBuffer());
    }

    // Only when hasFreeBuffer().
    QByteArray takeBuffer()
    {
        const auto it = std::find_if(buffers.begin(), buffers.end(), isFree);
        if (it != buffers.end()) {
            QByteArray buffer = std::move(*it);
            buffers.erase(it);
            return buffer;
        }
        ++allocated;
        if (budget) {
            budget->charge(layout.pieceBytes);
        }
        QByteArray buffer;
        buffer.reserve(layout.pieceBytes);
        return buffer;
    }

    void keepBuffer(const QByteArray &buffer)
    {
        if (buffer.capacity() > 0) {
            buffers.push_back(buffer);
        }
    }

    ReadJob nextJob()
    {
        if (readTo < offset) {
            const qint64 length = std::min(offset - readTo, layout.pieceBytes);
            return {readTo, length, true, takeBuffer()};
        }
        const qint64 length = std::min(size - readTo, layout.pieceBytes);
        return {readTo, length, false, takeBuffer()};
    }

    void push(Piece piece)
    {
        ready.push_back(std::move(piece));
        wake();
    }

    void wake()
    {
        if (arrival) {
            arrival->complete();
            arrival.reset();
        }
    }

    // `hashHere`: the bytes may be hashed on the event loop at once, when no earlier bytes wait for the hash.
    void accept(ReadResult result, bool hashHere)
    {
        readTo = result.start + result.length;
        const qint64 asked = std::min(result.hashOnly ? offset : size, result.start + layout.pieceBytes) - result.start;
        keepBuffer(result.buffer);
        if (result.length > 0) {
            if (hashHere && !hashing && toHash.empty()) {
                file->hash.add(result.buffer);
            } else {
                toHash.push_back(result.buffer);
            }
        }
        if (!result.hashOnly && result.length > 0) {
            push({result.start, std::move(result.buffer)});
        }
        if (result.length < asked) {
            ended = true; // shorter than announced
            last = Piece{readTo, {}};
        } else if (readTo >= size) {
            ended = true;
            last = Piece{size, {}};
        }
        handOutLast();
    }

    void handOutLast()
    {
        if (last && !hashing && toHash.empty()) {
            push(std::move(*last));
            last.reset();
        }
    }

    void fail(std::exception_ptr error)
    {
        failure = std::move(error);
        ended = true;
        wake();
    }
};

namespace {

using State = UploadPieceReader::State;

void startHashing(const std::shared_ptr<State> &state);
void startReading(const std::shared_ptr<State> &state);

// Keeps one read in flight until enough pieces are ready; holds the state only between its suspensions.
QCoro::Task<> pump(std::weak_ptr<State> weak)
{
    while (true) {
        std::shared_ptr<State> state = weak.lock();
        if (!state) {
            co_return;
        }
        startHashing(state);
        if (!state->wantsRead()) {
            state->reading = false;
            co_return;
        }
        if (state->readTo >= state->size) {
            state->accept({state->readTo, 0, false, {}}, false);
            continue;
        }
        const std::shared_ptr<const OpenFile> file = state->file;
        auto work = startOnWorker([file, job = state->nextJob()]() mutable { return runRead(*file, std::move(job)); });
        state.reset();
        WorkerOutcome<ReadResult> outcome = co_await work;
        state = weak.lock();
        if (!state) {
            co_return;
        }
        try {
            state->accept(outcome.take(), false);
        } catch (...) {
            state->fail(std::current_exception());
        }
    }
}

// Feeds the read bytes to the hash, one step at a time in file order, beside the reads.
QCoro::Task<> hashPump(std::weak_ptr<State> weak)
{
    while (true) {
        std::shared_ptr<State> state = weak.lock();
        if (!state) {
            co_return;
        }
        if (state->toHash.empty()) {
            state->hashing = false;
            state->handOutLast();
            co_return;
        }
        const std::shared_ptr<OpenFile> file = state->file;
        QByteArray bytes = std::move(state->toHash.front());
        state->toHash.pop_front();
        auto work = startOnWorker([file, bytes = std::move(bytes)]() mutable {
            file->hash.add(bytes);
            // Let go before the event loop hears of the end: the buffer is reused only once nothing holds it, and
            // the job itself is freed only after that.
            bytes = QByteArray();
            return true;
        });
        state.reset();
        WorkerOutcome<bool> outcome = co_await work;
        outcome.take();
        state = weak.lock();
        if (state) {
            startReading(state); // a read held back by a full hash queue goes on
        }
    }
}

void startHashing(const std::shared_ptr<State> &state)
{
    if (state->hashing || state->toHash.empty()) {
        return;
    }
    state->hashing = true;
    spawn(kArea, hashPump(state));
}

void startReading(const std::shared_ptr<State> &state)
{
    if (state->reading || !state->wantsRead()) {
        return;
    }
    // A small rest costs less to read here than a trip to a worker and back.
    if (state->size - state->readTo <= kInlineReadBytes) {
        try {
            while (state->wantsRead()) {
                state->accept(state->readTo >= state->size ? ReadResult{state->readTo, 0, false, {}}
                                                           : runRead(*state->file, state->nextJob()),
                              true);
            }
        } catch (...) {
            state->fail(std::current_exception());
        }
        startHashing(state);
        return;
    }
    state->reading = true;
    spawn(kArea, pump(state));
}

} // namespace

UploadPieceReader::UploadPieceReader(const QString &path, qint64 size, qint64 offset,
                                     std::shared_ptr<SendBufferBudget> budget)
    : m_state(std::make_shared<State>(std::move(budget)))
{
    auto file = std::make_shared<OpenFile>();
    file->path = path;
    file->fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file->fd < 0) {
        const int error = errno;
        throw FileSystemError(QStringLiteral("Cannot open file"), path, error);
    }
    if (size > kInlineReadBytes) {
        ::posix_fadvise(file->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    m_state->file = std::move(file);
    m_state->size = size;
    m_state->offset = std::clamp<qint64>(offset, 0, size);
    startReading(m_state);
}

UploadPieceReader::~UploadPieceReader() = default;

QCoro::Task<UploadPieceReader::Piece> UploadPieceReader::next()
{
    const std::shared_ptr<State> state = m_state;
    while (state->ready.empty()) {
        if (state->failure) {
            std::rethrow_exception(state->failure);
        }
        startReading(state);
        if (!state->ready.empty() || state->failure) {
            continue; // read here at once
        }
        state->arrival.emplace();
        auto arrived = state->arrival->future();
        co_await std::move(arrived);
    }
    Piece piece = std::move(state->ready.front());
    state->ready.pop_front();
    startReading(state);
    co_return piece;
}

QString UploadPieceReader::digest()
{
    return m_state->file->hash.finalizeHex();
}

qint64 UploadPieceReader::openLength() const
{
    struct stat status
    {
    };
    return ::fstat(m_state->file->fd, &status) == 0 ? static_cast<qint64>(status.st_size) : -1;
}

} // namespace tembrel
