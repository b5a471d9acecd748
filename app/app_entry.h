#pragma once

// The application library's entry point as the host's engine calls it (plain C, so the host needs nothing of
// the library but this header).
//
// assetDir: the absolute asset folder (fonts and other bundled files).
// argc/argv: the host's command-line arguments without the program name; the application reads none of them.
// Returns the URL of the root component (valid for the life of the process), or null when the application
// cannot start.
#define TEMBREL_APP_ENTRY_NAME "tembrel_app_main"

extern "C" {
typedef const char *(*TembrelAppEntry)(const char *assetDir, int argc, const char *const *argv);
}
