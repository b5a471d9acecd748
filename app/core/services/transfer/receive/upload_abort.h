#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace tembrel {

// Why one upload request (peer or browser) stopped before its file was stored.
enum class UploadAbortKind {
    uploadInProgress,    // the request it superseded did not end in time
    superseded,          // a newer request for the same file took over
    alreadyFinalized,    // the file was stored meanwhile
    sessionGone,         // the session ended or the server stopped meanwhile
    offsetMismatch,      // the offset is past the bytes held
    sizeExceeded,        // more bytes arrived than announced
    webReceiverDisabled, // the browser routes were switched off meanwhile
};

// A protocol condition that ends one upload request; never leaves the server.
struct UploadAbort
{
    UploadAbortKind kind;
};

// The error code an abort is answered with where the answer names it.
QString abortCode(UploadAbortKind kind);

// What ended an upload request: the abort, if it was one, and whether the disk was full.
struct UploadFailure
{
    std::optional<UploadAbortKind> abort;
    bool noSpace = false;

    bool is(UploadAbortKind kind) const { return abort == kind; }
};

UploadFailure describeUploadFailure(std::exception_ptr failure);

} // namespace tembrel
