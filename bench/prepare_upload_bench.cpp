// Figures for the largest prepare-upload bodies a receiver accepts: encoding and reading many file entries.
#include "core/services/transfer/records/prepare_upload.h"

#include <chrono>
#include <cstdio>

namespace {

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
    if (read.files.size() != kFiles)
        return 1;

    std::printf("prepare_upload_body_100k_files: %.1f MiB\n", body.size() / (1024.0 * 1024.0));
    std::printf("prepare_upload_encode_100k_files: %.1f ms\n", encodeMs);
    std::printf("prepare_upload_read_100k_files: %.1f ms\n", readMs);
    std::printf("prepare_upload_read_throughput: %.1f MiB/s\n", body.size() / (1024.0 * 1024.0) / (readMs / 1000));
    return 0;
}
