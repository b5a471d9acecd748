// Stands in for dwmapi.dll beside the host (with WINEDLLOVERRIDES=dwmapi=n): Wine's own keeps nothing that could
// be read back, so each attribute call is recorded as "dwm <window class> <attribute> <value> <size>".
#include "tests/host/win32/programs/test_record.h"

extern "C" __declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    const DWORD number = size == sizeof(DWORD) ? *static_cast<const DWORD *>(value) : 0;
    tembrel::test::appendRecord("dwm " + tembrel::test::className(window) + ' ' + std::to_string(attribute) + ' ' +
                                std::to_string(number) + ' ' + std::to_string(size));
    return S_OK;
}
