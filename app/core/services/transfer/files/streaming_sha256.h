#pragma once

#include <QByteArrayView>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>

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

// Whether `announced` is the hex digest `computed` (as finalizeHex() gives it), letter case aside.
bool digestMatches(const QString &announced, const QString &computed);

// The lower-case hex SHA-256 of the file's content, computed on a worker thread. Fails with FileSystemError
// ("File not found" for a missing path, the system's error for a failed open or read).
QCoro::Task<QString> sha256OfFile(QString path);

// `hasher` fed further with `length` bytes of the file from `offset` on (fewer when the file is shorter: byteCount()
// tells), read on a worker thread; used in steps to hash again what a resumed upload already holds, so that the
// caller can look between steps whether to go on.
QCoro::Task<StreamingSha256> sha256AddFileRange(StreamingSha256 hasher, QString path, qint64 offset, qint64 length);

} // namespace tembrel
