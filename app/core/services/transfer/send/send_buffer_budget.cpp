#include "core/services/transfer/send/send_buffer_budget.h"

#include "core/services/transfer/send/send_client_timings.h"

#include <algorithm>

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

SendBufferBudget::SendBufferBudget(qint64 totalBytes, int uploads)
    : m_limit(totalBytes), m_layout(UploadBufferLayout::forShare(totalBytes / std::max(uploads, 1)))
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

} // namespace tembrel
