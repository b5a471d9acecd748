#pragma once

#include <string>

namespace tembrel::host {

// UTF-8 of a wide text of at most 32767 UTF-16 units (anything beyond is ignored). Null, empty and invalid
// UTF-16 (an unpaired surrogate) give the empty text.
std::string WideToUtf8(const wchar_t *text);

// The wide form of a UTF-8 text; invalid UTF-8 gives the empty text.
std::wstring Utf8ToWide(const std::string &text);

} // namespace tembrel::host
