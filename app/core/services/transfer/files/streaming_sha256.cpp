/*
 * Computes SHA-256 through OpenSSL's EVP interface, chunk by chunk or over a file read on a
 * worker. The context pointer carries a hasher's state: it is set at construction and cleared by
 * finalizeHex() or a failure, after which feeding more data or finalizing throws. Both coroutines
 * run feedFile on a worker and await its outcome; sha256OfFile makes its own hasher, while
 * sha256AddFileRange takes one in and gives it back.
 */
#include "core/services/transfer/files/streaming_sha256.h"

#include "core/services/transfer/files/file_reading.h"
#include "core/utils/on_worker.h"

#include <QCoroFuture>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

namespace tembrel {
namespace {

// Large reads keep multi-gigabyte files near disk speed; the buffer lives only while a file is hashed.
constexpr qsizetype kReadBufferBytes = 4 * 1024 * 1024;

// OpenSSL queues its errors per thread, so this must run on the thread where the step failed. The
// oldest entry becomes the reason, and the rest are cleared so that a later failure does not
// report them.
std::string openSslError(const char *step)
{
    std::string text = std::string("SHA-256 ") + step + " failed";
    if (const unsigned long code = ERR_get_error()) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        text += std::string(": ") + reason;
    }
    ERR_clear_error();
    return text;
}

// Feeds up to `limit` bytes (all when negative) of the file, from `offset` on, into the hasher. Runs on a worker.
void feedFile(StreamingSha256 &hasher, const QString &path, qint64 offset, qint64 limit)
{
    const OwnedFd file = file_reading::openForReading(path, file_reading::ReadAhead::Sequential, offset);

    std::vector<char> buffer(static_cast<size_t>(kReadBufferBytes));
    // A negative limit becomes the largest qint64, so in practice the loop ends when a read
    // returns 0.
    qint64 remaining = limit < 0 ? std::numeric_limits<qint64>::max() : limit;
    while (remaining > 0) {
        const size_t want = static_cast<size_t>(std::min<qint64>(remaining, kReadBufferBytes));
        const qint64 got = file_reading::readNext(file.get(), buffer.data(), qint64(want), path);
        if (got == 0)
            break;
        hasher.add(QByteArrayView(buffer.data(), got));
        remaining -= got;
    }
}

} // namespace

void StreamingSha256::ContextDeleter::operator()(evp_md_ctx_st *context) const
{
    EVP_MD_CTX_free(context);
}

StreamingSha256::StreamingSha256() : context(EVP_MD_CTX_new())
{
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        context.reset();
        throw Sha256Error(openSslError("start"));
    }
}

StreamingSha256::StreamingSha256(StreamingSha256 &&) noexcept = default;
StreamingSha256 &StreamingSha256::operator=(StreamingSha256 &&) noexcept = default;
StreamingSha256::~StreamingSha256() = default;

void StreamingSha256::add(QByteArrayView chunk)
{
    // Tested before the context, so an empty chunk is accepted even after finalizeHex().
    if (chunk.isEmpty())
        return;
    if (!context)
        throw Sha256Error("SHA-256 update after the hasher failed or was finalized");
    if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<size_t>(chunk.size())) != 1) {
        // A context whose update failed must not yield a digest; without it, finalizeHex() throws.
        context.reset();
        throw Sha256Error(openSslError("update"));
    }
    fed += chunk.size();
}

bool digestMatches(const QString &announced, const QString &computed)
{
    return announced.compare(computed, Qt::CaseInsensitive) == 0;
}

QString StreamingSha256::finalizeHex()
{
    if (!context)
        throw Sha256Error("SHA-256 finalize after the hasher failed or was finalized");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The length check guards the promised 64 hex digits, two for each of 32 bytes. The context is
    // dropped on success too, so a second call throws.
    const bool done = EVP_DigestFinal_ex(context.get(), digest, &length) == 1 && length == 32;
    context.reset();
    if (!done)
        throw Sha256Error(openSslError("finalize"));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), length).toHex());
}

QCoro::Task<QString> sha256OfFile(QString path)
{
    auto work = startOnWorker([path] {
        StreamingSha256 hasher;
        feedFile(hasher, path, 0, -1);
        return hasher.finalizeHex();
    });
    WorkerOutcome<QString> outcome = co_await work;
    co_return outcome.take();
}

// The hasher can only be moved, so it sits behind a shared pointer: the closure stays copyable,
// and its const call operator can still feed the hasher.
QCoro::Task<StreamingSha256> sha256AddFileRange(StreamingSha256 hasher, QString path, qint64 offset, qint64 length)
{
    // The hasher travels to the worker and back; nothing else touches it meanwhile.
    auto work = startOnWorker([hasher = std::make_shared<StreamingSha256>(std::move(hasher)), path, offset, length] {
        // To feedFile a negative length would mean the whole rest of the file, so it is raised to
        // 0 and nothing is fed.
        feedFile(*hasher, path, std::max<qint64>(offset, 0), std::max<qint64>(length, 0));
        return std::move(*hasher);
    });
    WorkerOutcome<StreamingSha256> outcome = co_await work;
    co_return outcome.take();
}

} // namespace tembrel
