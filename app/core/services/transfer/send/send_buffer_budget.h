#pragma once

#include <QtGlobal>

#include <memory>

namespace tembrel {

// How one upload buffers its body: the pieces read from the file (kept and reused) and what its request holds for
// curl. Derived from the upload's share of its send's budget, so that more uploads at once means smaller buffers,
// not more memory.
struct UploadBufferLayout
{
    // One read from the file, one hash step and one write to the request.
    qint64 pieceBytes = 0;
    // Piece buffers the reader may own at once: the pieces read ahead, the one being read and those the request
    // still holds.
    int pieceBuffers = 0;
    // Pieces read and hashed ahead of the one being sent.
    int readAheadPieces = 0;
    // What the request holds for curl before a write waits, and curl's own send buffer.
    qint64 requestBufferBytes = 0;
    qint64 curlBufferBytes = 0;

    // The most this layout buffers.
    qint64 totalBytes() const { return pieceBuffers * pieceBytes + curlBufferBytes; }

    // The layout of one upload that may buffer up to `shareBytes`: its pieces as large as that allows, up to the
    // largest piece, and never smaller than the smallest.
    static UploadBufferLayout forShare(qint64 shareBytes);
};

// What the uploads of one send may buffer together, and the small files read ahead of them. Each upload takes an
// equal share of the uploads' bytes for the uploads that run at once, and everything charges the buffers it really
// holds; the accounting is what tests and benchmarks read. Event-loop thread only.
class SendBufferBudget
{
public:
    // `uploadBytes` for `uploads` uploads at once (at least one), and `readAheadBytes` more for files read ahead.
    SendBufferBudget(qint64 uploadBytes, int uploads, qint64 readAheadBytes = 0);

    // The layout of each upload of the send.
    const UploadBufferLayout &layout() const { return m_layout; }
    // What the files read ahead and not yet taken by their uploads may hold.
    qint64 readAheadBytes() const { return m_readAhead; }

    void charge(qint64 bytes);
    void release(qint64 bytes);

    qint64 limit() const { return m_limit; }
    qint64 held() const { return m_held; }
    qint64 peakHeld() const { return m_peak; }

private:
    qint64 m_limit;
    qint64 m_readAhead;
    UploadBufferLayout m_layout;
    qint64 m_held = 0;
    qint64 m_peak = 0;
};

// Bytes charged to a budget for as long as the charge lives; it keeps the budget. Event-loop thread only.
class BudgetCharge
{
public:
    BudgetCharge() = default;
    BudgetCharge(std::shared_ptr<SendBufferBudget> budget, qint64 bytes);
    BudgetCharge(BudgetCharge &&other) noexcept;
    BudgetCharge &operator=(BudgetCharge &&other) noexcept;
    BudgetCharge(const BudgetCharge &) = delete;
    BudgetCharge &operator=(const BudgetCharge &) = delete;
    ~BudgetCharge();

private:
    std::shared_ptr<SendBufferBudget> m_budget;
    qint64 m_bytes = 0;
};

} // namespace tembrel
