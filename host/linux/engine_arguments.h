#pragma once

#include <QStringList>

namespace tembrel::host {

// The arguments after the program name, one entry per argument, exactly as the user gave them (Qt is handed none
// of them). An argument that is not valid UTF-8 becomes an empty text in its place.
QStringList collectEngineArguments(int argc, const char *const *argv);

} // namespace tembrel::host
