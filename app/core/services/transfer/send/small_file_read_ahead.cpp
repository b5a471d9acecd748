#include "core/services/transfer/send/small_file_read_ahead.h"

#include "core/services/transfer/files/file_reading.h"
#include "core/services/transfer/files/streaming_sha256.h"
#include "core/services/transfer/send/send_client_timings.h"
#include "core/utils/on_worker.h"
#include "platform/async/completer.h"
#include "platform/async/guard.h"

#include <QCoroFuture>

#include <algorithm>

namespace tembrel {

namespace {

const QString kArea = QStringLiteral("transfer");

// Files one worker reads in one trip: enough that the trip costs little per file, few enough that the first upload
// soon has its file.
constexpr size_t kBatchFiles = 16;
// Batches on the workers at once.
constexpr int kBatchesAtOnce = 4;
// Files read and not yet taken at most, whatever their size (empty files hold no bytes).
constexpr size_t kWindowFiles = kBatchFiles * kBatchesAtOnce * 2;

struct Read
{
    QByteArray bytes;
    QString digest;
    StampCheck check;
    std::exception_ptr failure;
};

// On a worker: the whole file, hashed and checked against its stamp once read.
Read readWhole(const QString &path, const FileStamp &stamp)
{
    Read read;
    try {
        file_reading::FileIdentity opened;
        const OwnedFd fd = file_reading::openForReading(path, file_reading::ReadAhead::Default, 0, &opened);
        read.bytes.resize(stamp.size);
        const qint64 length =
            stamp.size > 0 ? file_reading::readAt(fd.get(), read.bytes.data(), stamp.size, 0, path) : 0;
        read.bytes.resize(length);
        // Shorter than measured: changed, whatever is at the path now.
        read.check = length < stamp.size ? StampCheck{StampCheck::Result::Changed, length}
                                         : checkStamp(stamp, path, opened, fd.get());
        if (read.check.result == StampCheck::Result::Unchanged) {
            StreamingSha256 hash;
            hash.add(read.bytes);
            read.digest = hash.finalizeHex();
        }
    } catch (...) {
        read = Read{};
        read.failure = std::current_exception();
    }
    return read;
}

} // namespace

struct SmallFileReadAhead::State
{
    enum class Step { Waiting, Reading, Ready, Taken };

    struct Slot
    {
        Step step = Step::Waiting;
        std::optional<ReadAheadFile> file;
        BudgetCharge charge;                // while reading
        std::optional<Completer<>> arrival; // an upload waits for the file
    };

    const std::shared_ptr<SendBufferBudget> budget;
    const std::vector<Source> sources; // in upload order
    // slots[i] is that of sources[i]. The room of every slot is taken at the start and never moves, so a slot stays
    // where it is; each is made when the reading or an upload reaches it, so the start touches none of that memory.
    std::vector<Slot> slots;
    size_t next = 0;      // the first slot not yet read
    qint64 heldBytes = 0; // read or being read, not yet taken
    size_t heldFiles = 0;
    int batches = 0; // on the workers

    // The slot of sources[position], made with those before it when none has reached it yet.
    Slot &slotAt(size_t position)
    {
        while (slots.size() <= position) {
            slots.emplace_back();
        }
        return slots[position];
    }

    // Whether a batch may start: one takes a whole batch's room, so that each taken file does not start a batch
    // of one.
    bool roomForBatch() const
    {
        return heldFiles == 0 || (heldFiles + kBatchFiles <= kWindowFiles &&
                                  heldBytes + budget->readAheadBytes() / kBatchesAtOnce <= budget->readAheadBytes());
    }

    bool fits(size_t position, qint64 batchBytes, size_t batchFiles) const
    {
        const qint64 bytes = heldBytes + batchBytes;
        // A file larger than the whole share still goes once nothing else is held.
        return heldFiles + batchFiles < kWindowFiles &&
               (bytes + sources[position].stamp.size <= budget->readAheadBytes() || bytes == 0);
    }

    void arrive(Slot &slot, Read read)
    {
        slot.file = ReadAheadFile{std::move(read.bytes), std::move(read.digest), read.check, std::move(read.failure),
                                  std::move(slot.charge)};
        slot.step = Step::Ready;
        if (slot.arrival) {
            slot.arrival->complete();
            slot.arrival.reset();
        }
    }
};

namespace {

using State = SmallFileReadAhead::State;
using Source = SmallFileReadAhead::Source;

void readOn(const std::shared_ptr<State> &state);

// The batch's files are the slots being read from `from` on, `count` of them.
QCoro::Task<> awaitBatch(std::weak_ptr<State> weak, size_t from, size_t count,
                         QFuture<WorkerOutcome<std::vector<Read>>> work)
{
    WorkerOutcome<std::vector<Read>> outcome = co_await work;
    const std::shared_ptr<State> state = weak.lock();
    if (!state) {
        co_return;
    }
    --state->batches;
    std::vector<Read> reads;
    try {
        reads = outcome.take();
    } catch (...) {
        // Only memory can run out here: each file's own failure travels with it.
        const std::exception_ptr failure = std::current_exception();
        reads.resize(count, Read{{}, {}, {}, failure});
    }
    for (size_t i = from, read = 0; read < count; ++i) {
        if (state->slots[i].step == State::Step::Reading) {
            state->arrive(state->slots[i], std::move(reads[read++]));
        }
    }
    readOn(state);
}

// Starts batches while the window has room.
void readOn(const std::shared_ptr<State> &state)
{
    const size_t count = state->sources.size();
    while (state->batches < kBatchesAtOnce && state->next < count && state->roomForBatch()) {
        // Files taken before the reading reached them are read by their uploads.
        while (state->next < count && state->slotAt(state->next).step == State::Step::Taken) {
            ++state->next;
        }
        const size_t from = state->next;
        qint64 batchBytes = 0;
        std::vector<Source> batch;
        while (state->next < count && batch.size() < kBatchFiles &&
               state->slotAt(state->next).step == State::Step::Waiting &&
               state->fits(state->next, batchBytes, batch.size())) {
            const Source &source = state->sources[state->next];
            State::Slot &slot = state->slots[state->next++];
            slot.step = State::Step::Reading;
            slot.charge = BudgetCharge(state->budget, source.stamp.size);
            batchBytes += source.stamp.size;
            batch.push_back(source);
        }
        if (batch.empty()) {
            return;
        }
        const size_t reading = batch.size();
        state->heldBytes += batchBytes;
        state->heldFiles += reading;
        ++state->batches;
        auto work = startOnWorker([batch = std::move(batch)] {
            std::vector<Read> reads;
            reads.reserve(batch.size());
            for (const Source &file : batch) {
                reads.push_back(readWhole(file.path, file.stamp));
            }
            return reads;
        });
        spawn(kArea, awaitBatch(state, from, reading, std::move(work)));
    }
}

} // namespace

bool SmallFileReadAhead::takes(qint64 size)
{
    return size <= kInMemoryBodyBytes;
}

SmallFileReadAhead::SmallFileReadAhead(std::vector<Source> files, std::shared_ptr<SendBufferBudget> budget)
    : m_state(std::make_shared<State>(State{std::move(budget), std::move(files), {}}))
{
    m_state->slots.reserve(m_state->sources.size());
    readOn(m_state);
}

SmallFileReadAhead::~SmallFileReadAhead() = default;

QCoro::Task<std::optional<ReadAheadFile>> SmallFileReadAhead::take(size_t index)
{
    const std::shared_ptr<State> state = m_state;
    const auto at = std::lower_bound(state->sources.begin(), state->sources.end(), index,
                                     [](const Source &source, size_t wanted) { return source.index < wanted; });
    if (at == state->sources.end() || at->index != index) {
        co_return std::nullopt;
    }
    const size_t position = static_cast<size_t>(at - state->sources.begin());
    State::Slot &slot = state->slotAt(position);
    // A file the reading has not reached (uploads taken out of order filled the window) is read by its upload.
    if (slot.step == State::Step::Waiting || slot.step == State::Step::Taken) {
        slot.step = State::Step::Taken;
        co_return std::nullopt;
    }
    while (slot.step == State::Step::Reading) {
        slot.arrival.emplace();
        auto arrived = slot.arrival->future();
        co_await std::move(arrived);
    }
    slot.step = State::Step::Taken;
    std::optional<ReadAheadFile> file = std::exchange(slot.file, std::nullopt);
    state->heldBytes -= at->stamp.size;
    --state->heldFiles;
    readOn(state);
    co_return file;
}

} // namespace tembrel
