#pragma once

namespace tembrel::host {

// Connects the standard streams to the console of the parent process when there is one. Streams that are not
// connected to anything (a GUI program's are not) are reopened on that console; redirected ones stay where they
// go. Without a parent console, a process under a debugger gets a console of its own.
void AttachParentConsole();

// Gives the process a console of its own and the standard output and error streams on it.
void AttachDebugConsole();

} // namespace tembrel::host
