#pragma once

#include <QByteArrayView>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>
#include <stop_token>

struct evp_md_ctx_st;

namespace tembrel {

// A SHA-256 computation that failed inside the cryptography library. Never read as a digest.
class Sha256Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// SHA-256 fed chunk by chunk, so that a file is hashed while it is written or read and never read twice.
class StreamingSha256
{
public:
    StreamingSha256();
    StreamingSha256(StreamingSha256 &&) noexcept;
    StreamingSha256 &operator=(StreamingSha256 &&) noexcept;
    ~StreamingSha256();

    // Feeds the chunk; an empty chunk changes nothing. Throws Sha256Error when the computation fails; the hasher
    // is then unusable.
    void add(QByteArrayView chunk);

    // Bytes fed so far.
    qint64 byteCount() const { return fed; }

    // Closes the computation and returns the digest as 64 lower-case hex digits. Called once. Throws Sha256Error
    // when the computation failed or was already closed: a hash that could not be made must never read as one.
    QString finalizeHex();

private:
    struct ContextDeleter
    {
        void operator()(evp_md_ctx_st *context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextDeleter> context;
    qint64 fed = 0;
};

// The lower-case hex SHA-256 of the file's content, computed on a worker thread. Fails with FileSystemError
// ("File not found" for a missing path, the system's error for a failed open or read).
QCoro::Task<QString> sha256OfFile(QString path);

// A hasher fed with the first `length` bytes of the file (fewer when the file is shorter: byteCount() tells), read
// on a worker thread; used to resume hashing a partly received file. A stop request ends the reading early and
// fails with std::runtime_error "stopped".
QCoro::Task<StreamingSha256> sha256OfFilePrefix(QString path, qint64 length, std::stop_token stop = {});

} // namespace tembrel
