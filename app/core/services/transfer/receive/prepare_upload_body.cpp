#include "core/services/transfer/receive/prepare_upload_body.h"

#include "core/services/transfer/records/prepare_upload_split.h"
#include "core/utils/on_worker.h"

#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace tembrel {

namespace {

// The fewest entries a share holds: for fewer, a worker trip of their own costs more than it saves.
constexpr qsizetype kMinShareEntries = 512;

} // namespace

QCoro::Task<PrepareUploadRequest> readPrepareUploadBody(QByteArray text)
{
    const int workers = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    // One trip for most bodies: one that does not cut is read whole where it was looked at.
    using FirstLook = std::variant<PrepareUploadSplit, PrepareUploadRequest>;
    auto looking = startOnWorker([text, workers]() -> FirstLook {
        if (std::optional<PrepareUploadSplit> split = splitPrepareUpload(text, workers, kMinShareEntries))
            return std::move(*split);
        return PrepareUploadRequest::fromRaw(text);
    });
    WorkerOutcome<FirstLook> looked = co_await looking;
    FirstLook first = looked.take();
    if (PrepareUploadRequest *whole = std::get_if<PrepareUploadRequest>(&first))
        co_return std::move(*whole);
    PrepareUploadSplit &split = std::get<PrepareUploadSplit>(first);

    const auto shares = std::make_shared<const std::vector<PrepareUploadSplit::Share>>(std::move(split.shares));
    QCoro::Task<std::vector<std::optional<PrepareUploadReader::Entries>>> reading =
        inShares(qsizetype(shares->size()), 1, [text, shares](qsizetype from, qsizetype to) {
            std::optional<PrepareUploadReader::Entries> entries = readEntryShare(text, (*shares)[size_t(from)]);
            // There are no more shares than workers, so a job has one; more would follow it in order.
            for (qsizetype next = from + 1; entries && next < to; ++next) {
                std::optional<PrepareUploadReader::Entries> more = readEntryShare(text, (*shares)[size_t(next)]);
                if (more)
                    PrepareUploadReader::append(*entries, std::move(*more));
                else
                    entries.reset();
            }
            return entries;
        });
    std::vector<std::optional<PrepareUploadReader::Entries>> read = co_await std::move(reading);
    if (std::all_of(read.begin(), read.end(), [](const auto &entries) { return entries.has_value(); })) {
        std::vector<PrepareUploadReader::Entries> entries;
        entries.reserve(read.size());
        for (std::optional<PrepareUploadReader::Entries> &share : read)
            entries.push_back(std::move(*share));
        auto assembling = startOnWorker([skeleton = std::move(split.skeleton), entries = std::move(entries)]() mutable {
            return assembleSplitRequest(skeleton, std::move(entries));
        });
        WorkerOutcome<std::optional<PrepareUploadRequest>> assembled = co_await assembling;
        if (std::optional<PrepareUploadRequest> request = assembled.take())
            co_return std::move(*request);
    }
    // Some part is not JSON: the whole body is read in one pass, which tells where it goes wrong.
    auto whole = startOnWorker([text] { return PrepareUploadRequest::fromRaw(text); });
    WorkerOutcome<PrepareUploadRequest> outcome = co_await whole;
    co_return outcome.take();
}

} // namespace tembrel
