#pragma once

#include <QString>

#include <exception>

namespace tembrel {

// A protocol condition that ends one upload request (peer or browser); never leaves the server.
struct UploadAbort
{
    QString reason;
};

// What ended an upload request: the abort reason, if it was one, and whether the disk was full.
struct UploadFailure
{
    QString reason;
    bool noSpace = false;
};

UploadFailure describeUploadFailure(std::exception_ptr failure);

} // namespace tembrel
