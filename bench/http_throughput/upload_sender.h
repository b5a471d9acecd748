#pragma once

#include <QUrl>

namespace tembrel::bench {

// Streams `bytes` zero bytes to `url` in 64 KiB pieces through the HTTP client and prints
// "seconds <s>" and "peak_rss_kib <k>" on success. Returns the process exit code.
int sendUpload(const QUrl &url, qint64 bytes);

} // namespace tembrel::bench
