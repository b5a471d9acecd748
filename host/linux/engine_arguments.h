#pragma once

#include <QStringList>

namespace tembrel::host {

// The arguments after the program name, one entry per argument, exactly as the user gave them. Call it with the
// `argv` main() received, before QGuiApplication removes the options it takes for itself. An argument that is not
// valid UTF-8 becomes an empty text in its place.
QStringList collectEngineArguments(int argc, const char *const *argv);

} // namespace tembrel::host
