#pragma once

#include "core/services/transfer/records/sender_info.h"
#include "platform/time/timestamp.h"

#include <QString>
#include <QStringList>

namespace tembrel {

// Published once per send, before the peer is contacted.
struct TransferSendStarted
{
    QString sendId;
    SenderInfo target;
    QStringList fileNames;    // last path component of each entry, folders included
    QStringList displayNames; // relative path when the entry has one, else its file name
    qint64 totalBytes = 0;    // folders and entries that could not be measured count 0

    friend bool operator==(const TransferSendStarted &, const TransferSendStarted &) = default;
};

// Published per file while its bytes flow.
struct TransferSendProgress
{
    QString sendId;
    QString fileId;
    QString fileName;
    QString displayName;
    qint64 sentBytes = 0; // from byte 0 of the file, a resume offset included
    qint64 totalBytes = 0;
    double bytesPerSecond = 0; // over this attempt's bytes only

    friend bool operator==(const TransferSendProgress &, const TransferSendProgress &) = default;
};

struct TransferSendCompleted
{
    QString sendId;

    friend bool operator==(const TransferSendCompleted &, const TransferSendCompleted &) = default;
};

struct TransferSendFailed
{
    QString message; // the error's text form: "Bad state: cancelled" for a send the user cancelled
    QString sendId;

    friend bool operator==(const TransferSendFailed &, const TransferSendFailed &) = default;
};

// Non-negative numbers in base 36 with the digits 0-9 and a-z, no padding.
QString toBase36(quint64 value);

// Makes the local send ids of one send client: "out-", the wall-clock time in microseconds since the epoch in
// base 36, "-", and the client's own counter in base 36 (0 for the first send). Opaque to every consumer.
class OutboundSendIds
{
public:
    QString next(Timestamp now = Timestamp::now());

private:
    quint64 m_counter = 0;
};

} // namespace tembrel
