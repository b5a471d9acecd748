#pragma once

#include "core/services/transfer/service/transfer_preferences.h"

#include <QString>

namespace tembrel::bench {

// Sends the file or folder at `path` with our transfer client to our receiver on `host`:`port`, at most
// `parallelLimit` files at a time, and prints
// "seconds <s>" (from sendFiles to its completion), "setup_seconds <s>" (to the first upload progress) and
// "cpu_seconds <s>", "peak_rss_kib <k>" and "buffer_peak_kib <k>" (the send's own accounting of its upload
// buffers) on success. Returns the process exit
// code.
int runSender(int port, bool https, const QString &path, const QString &host = QStringLiteral("127.0.0.1"),
              int parallelLimit = TransferPreferences{}.concurrentLimit);

} // namespace tembrel::bench
