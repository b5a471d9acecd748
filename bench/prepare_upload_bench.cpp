// Figures for the largest prepare-upload bodies a receiver accepts: encoding and reading many file entries, and
// the sender's reading of the answer's tokens, against that of the answer's whole tree.
#include "core/services/transfer/records/prepare_upload.h"
#include "core/services/transfer/send/prepared_upload.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// The printed names spell this count out as "100k_files", so they have to change with it.
constexpr int kFiles = 100'000;

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    tembrel::PrepareUploadRequest request;
    request.info.alias = QStringLiteral("Sala");
    request.info.deviceType = tembrel::TemDeviceType::desktop;
    request.info.port = 54317;
    request.info.protocol = QStringLiteral("http");
    // The number in each id keeps the map's keys distinct, which the size checks below rely on.
    // File 31, for example, is "file-31" at "trip/day 1/photo_31.jpg", as 31 % 30 is 1.
    for (int i = 0; i < kFiles; ++i) {
        tembrel::TransferFile file;
        file.id = QStringLiteral("file-%1").arg(i);
        file.fileName = QStringLiteral("photo_%1.jpg").arg(i);
        file.size = 3'000'000 + i;
        file.fileType = QStringLiteral("image/jpeg");
        file.modified = tembrel::Timestamp::fromMicrosecondsSinceEpoch(1'709'647'629'123'456 + i, true);
        file.relativePath = QStringLiteral("trip/day %1/").arg(i % 30) + file.fileName;
        request.files.insert(file.id, file);
    }

    auto start = std::chrono::steady_clock::now();
    const QByteArray body = request.encode();
    const double encodeMs = millisecondsSince(start);

    start = std::chrono::steady_clock::now();
    const auto read = tembrel::PrepareUploadRequest::fromRaw(body);
    const double readMs = millisecondsSince(start);
    // Checked after the clock has been read, so it costs the figure nothing; a read that lost
    // entries ends the run before any figure is printed.
    if (read.files.size() != kFiles)
        return 1;

    tembrel::PrepareUploadResponse answer;
    answer.sessionId = QStringLiteral("0b6f0c8e-5d1c-4c7e-9d55-5a8f0e6f7a21");
    std::vector<QString> fileIds;
    for (const auto &[id, file] : read.files) {
        fileIds.push_back(id);
        // The id is pushed first, so the tokens count from 1, written as 32 hexadecimal digits
        // padded with zeros: the 255th ends in "ff". Every file gets a different token of equal
        // length.
        answer.files.insert(id, QStringLiteral("%1").arg(fileIds.size(), 32, 16, QLatin1Char('0')));
    }
    const QByteArray answerText = tembrel::json::dumpBytes(answer.toJson());

    // Both readings start from the same answerText. This one is timed over parsing the text to a
    // tree and building the response from it; the next covers readPreparedUpload() alone, which is
    // also given the ids in the order they were read.
    start = std::chrono::steady_clock::now();
    const auto tree = tembrel::PrepareUploadResponse::fromJson(*tembrel::json::parse(answerText));
    const double treeMs = millisecondsSince(start);
    start = std::chrono::steady_clock::now();
    const auto prepared = tembrel::readPreparedUpload(answerText, fileIds);
    const double tokensMs = millisecondsSince(start);
    if (tree.files.size() != kFiles || prepared.entries.size() != static_cast<size_t>(kFiles))
        return 1;

    std::printf("prepare_upload_body_100k_files: %.1f MiB\n", body.size() / (1024.0 * 1024.0));
    std::printf("prepare_upload_encode_100k_files: %.1f ms\n", encodeMs);
    std::printf("prepare_upload_read_100k_files: %.1f ms\n", readMs);
    // readMs / 1000 turns the time into seconds: a 20 MiB body read in 50 ms gives 400 MiB/s.
    std::printf("prepare_upload_read_throughput: %.1f MiB/s\n", body.size() / (1024.0 * 1024.0) / (readMs / 1000));
    std::printf("prepare_upload_answer_100k_files: %.1f MiB\n", answerText.size() / (1024.0 * 1024.0));
    std::printf("prepare_upload_answer_tree_100k_files: %.1f ms\n", treeMs);
    std::printf("prepare_upload_answer_tokens_100k_files: %.1f ms\n", tokensMs);
    return 0;
}
