#include "core/services/transfer/send/upload_piece_reader.h"

#include "core/services/transfer/files/file_reading.h"
#include "core/services/transfer/files/streaming_sha256.h"
#include "core/services/transfer/send/send_buffer_budget.h"
#include "core/services/transfer/send/send_client_timings.h"
#include "core/utils/on_worker.h"
#include "platform/async/completer.h"
#include "platform/async/guard.h"

#include <QCoroFuture>

#include <algorithm>
#include <deque>
#include <vector>

namespace tembrel {

namespace {

const QString kArea = QStringLiteral("transfer");

// A file whose unread rest is at most this is read on the event loop at once.
constexpr qint64 kInlineReadBytes = 64 * 1024;

// The open file and the hash, both used by the one read in flight: on a worker, or on the event loop while no read
// runs there.
struct OpenFile
{
    QString path;
    OwnedFd fd;
    file_reading::FileIdentity identity;
    StreamingSha256 hash;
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

// Reads up to `length` bytes at `start` into `buffer` (fewer only at the end of the file) and adds them to the hash
// while they are still in the cache. Runs on a worker, or on the event loop for a small rest.
ReadResult runRead(OpenFile &file, ReadJob job)
{
    ReadResult result{job.start, 0, job.hashOnly, std::move(job.buffer)};
    result.buffer.resize(job.length);
    result.length = file_reading::readAt(file.fd.get(), result.buffer.data(), job.length, job.start, file.path);
    result.buffer.resize(result.length);
    file.hash.add(result.buffer);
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
            budget->release(charged);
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
    bool ended = false;   // the end, a short file or a failure was met: nothing more is read
    // Read and hashed, in file order; the empty piece that ends them comes once the digest is complete.
    std::deque<Piece> ready;
    std::exception_ptr failure; // handed out after the pieces read before it
    // Every buffer the reader owns that is not out for a read; the others are on their way back.
    std::vector<QByteArray> buffers;
    int allocated = 0;                  // buffers owned, here or out for a read
    qint64 charged = 0;                 // their capacity, charged to the budget
    std::optional<Completer<>> arrival; // next() is waiting

    static bool isFree(const QByteArray &buffer)
    {
        // Detached: neither a piece handed out nor the request holds it any more.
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
        return !ended && !failure && ready.size() < readAhead && (readTo >= size || hasFreeBuffer());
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
        // No later read needs more than the rest of the file: a small file gets a buffer of its size.
        const qint64 capacity = std::min(layout.pieceBytes, size - readTo);
        ++allocated;
        charged += capacity;
        if (budget) {
            budget->charge(capacity);
        }
        QByteArray buffer;
        buffer.reserve(capacity);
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

    void accept(ReadResult result)
    {
        readTo = result.start + result.length;
        const qint64 asked = std::min(result.hashOnly ? offset : size, result.start + layout.pieceBytes) - result.start;
        keepBuffer(result.buffer);
        if (!result.hashOnly && result.length > 0) {
            push({result.start, std::move(result.buffer)});
        }
        if (result.length < asked) {
            ended = true; // shorter than announced
            push({readTo, {}});
        } else if (readTo >= size) {
            ended = true;
            push({size, {}});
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

void startReading(const std::shared_ptr<State> &state);

// Keeps one read in flight until enough pieces are ready; holds the state only between its suspensions.
QCoro::Task<> pump(std::weak_ptr<State> weak)
{
    while (true) {
        std::shared_ptr<State> state = weak.lock();
        if (!state) {
            co_return;
        }
        if (!state->wantsRead()) {
            state->reading = false;
            co_return;
        }
        if (state->readTo >= state->size) {
            state->accept({state->readTo, 0, false, {}});
            continue;
        }
        const std::shared_ptr<OpenFile> file = state->file;
        auto work = startOnWorker([file, job = state->nextJob()]() mutable { return runRead(*file, std::move(job)); });
        state.reset();
        WorkerOutcome<ReadResult> outcome = co_await work;
        state = weak.lock();
        if (!state) {
            co_return;
        }
        try {
            state->accept(outcome.take());
        } catch (...) {
            state->fail(std::current_exception());
        }
    }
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
                                                           : runRead(*state->file, state->nextJob()));
            }
        } catch (...) {
            state->fail(std::current_exception());
        }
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
    file->fd = file_reading::openForReading(
        path, size > kInlineReadBytes ? file_reading::ReadAhead::Sequential : file_reading::ReadAhead::Default, 0,
        &file->identity);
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

StampCheck UploadPieceReader::check(const FileStamp &stamp) const
{
    return checkStamp(stamp, m_state->file->path, m_state->file->identity, m_state->file->fd.get());
}

} // namespace tembrel
