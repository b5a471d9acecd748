#include "core/services/transfer/send/send_buffer_budget.h"

#include "core/services/transfer/send/send_client_timings.h"

#include <algorithm>
#include <utility>

namespace tembrel {

namespace {

// Piece buffers of a reader at most: four read ahead, one being read and the two the request may hold.
constexpr int kMaxPieceBuffers = 7;
// Fewest piece buffers that keep an upload going: the two the request may still hold once a write has returned,
// one being read, and one read ahead.
constexpr int kMinPieceBuffers = 4;

} // namespace

UploadBufferLayout UploadBufferLayout::forShare(qint64 shareBytes)
{
    qint64 piece = kUploadPieceBytes;
    // The reader's buffers and curl's, one piece each.
    while (piece > kMinUploadPieceBytes && piece * (kMaxPieceBuffers + 1) > shareBytes) {
        piece /= 2;
    }
    UploadBufferLayout layout;
    layout.pieceBytes = piece;
    layout.curlBufferBytes = piece;
    // Two pieces waiting for curl keep its buffer full while the event loop is busy elsewhere.
    layout.requestBufferBytes = 2 * piece;
    layout.pieceBuffers =
        static_cast<int>(std::clamp<qint64>((shareBytes - piece) / piece, kMinPieceBuffers, kMaxPieceBuffers));
    // What the request may hold (two pieces and the one curl is taking) and the one being read stay free of the
    // read-ahead.
    layout.readAheadPieces = std::clamp(layout.pieceBuffers - 3, 1, static_cast<int>(kUploadReadAheadPieces));
    return layout;
}

SendBufferBudget::SendBufferBudget(qint64 uploadBytes, int uploads, qint64 readAheadBytes)
    : m_limit(uploadBytes + readAheadBytes), m_readAhead(readAheadBytes),
      m_layout(UploadBufferLayout::forShare(uploadBytes / std::max(uploads, 1)))
{
}

void SendBufferBudget::charge(qint64 bytes)
{
    m_held += bytes;
    m_peak = std::max(m_peak, m_held);
}

void SendBufferBudget::release(qint64 bytes)
{
    m_held -= bytes;
}

BudgetCharge::BudgetCharge(std::shared_ptr<SendBufferBudget> budget, qint64 bytes)
    : m_budget(std::move(budget)), m_bytes(bytes)
{
    m_budget->charge(m_bytes);
}

BudgetCharge::BudgetCharge(BudgetCharge &&other) noexcept
    : m_budget(std::move(other.m_budget)), m_bytes(std::exchange(other.m_bytes, 0))
{
}

BudgetCharge &BudgetCharge::operator=(BudgetCharge &&other) noexcept
{
    if (this != &other) {
        BudgetCharge old(std::move(*this));
        m_budget = std::move(other.m_budget);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

BudgetCharge::~BudgetCharge()
{
    if (m_budget) {
        m_budget->release(m_bytes);
    }
}

} // namespace tembrel
