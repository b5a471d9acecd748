#pragma once

#include <QString>

namespace tembrel::bench {

struct SinkOptions
{
    QString certificatePem; // path; TLS when set, with keyPem
    QString keyPem;
    QString directory; // each body is written to a file here; empty: bodies are dropped
};

// Runs the HTTP server on a free port until killed, printing "port <n>" once listening. Each request body is read
// through the server's body reader and dropped or written to a file (removed once the answer is out); the answer
// is 200 with {"received":<bytes>}. Returns the process exit code.
int serveSink(const SinkOptions &options);

} // namespace tembrel::bench
