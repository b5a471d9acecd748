/*
 * Converts between UTF-16 and UTF-8 in two passes: the first call measures, the second fills a
 * string of exactly that size.
 */
#include "host/win32/wide_text.h"

#include <windows.h>

#include <cwchar>

namespace tembrel::host {

namespace {
constexpr size_t kMaxWideLength = 0x7fff;
} // namespace

std::string WideToUtf8(const wchar_t *text)
{
    if (text == nullptr)
        return {};
    // The length is passed explicitly, so no terminator is counted or written. For an empty text
    // it is 0, which the conversion rejects, giving size 0 and the empty result.
    const int length = static_cast<int>(wcsnlen(text, kMaxWideLength));
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (size == 0)
        return {};
    std::string utf8(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, utf8.data(), size, nullptr, nullptr) == 0)
        return {};
    return utf8;
}

std::wstring Utf8ToWide(const std::string &text)
{
    const int length = static_cast<int>(text.size());
    // The flag makes invalid bytes fail the call instead of being replaced.
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring wide(static_cast<size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), size) == 0)
        return {};
    return wide;
}

} // namespace tembrel::host
