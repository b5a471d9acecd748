#pragma once

#include <string>
#include <vector>

namespace tembrel::host {

// The process's arguments after the program name, one UTF-8 entry per argument; an argument that is not valid
// UTF-16 becomes an empty text in its place.
std::vector<std::string> CollectEngineArguments();

// The same for a given command line, split the way the system splits the process's own.
std::vector<std::string> EngineArgumentsOf(const wchar_t *commandLine);

} // namespace tembrel::host
