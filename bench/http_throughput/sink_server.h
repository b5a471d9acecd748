#pragma once

#include <QString>

namespace tembrel::bench {

struct SinkOptions
{
    QString certificatePem; // TLS when set, with keyPem
    QString keyPem;
    QString directory; // each body is written to a file here; empty: bodies are discarded
};

// Serves upload requests on 127.0.0.1 until killed, printing "port <n>" once listening. Each request body is
// read and dropped (or written to a file that is removed once the answer is out); the answer is 200 with
// {"received":<bytes>}. Returns the process exit code.
int serveSink(const SinkOptions &options);

} // namespace tembrel::bench
