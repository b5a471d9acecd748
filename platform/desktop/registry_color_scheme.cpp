#include "platform/desktop/registry_color_scheme.h"

#include <QWinEventNotifier>

namespace tembrel {

namespace {

constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kValue[] = L"AppsUseLightTheme";

} // namespace

RegistryColorScheme::RegistryColorScheme(QObject *parent) : DesktopColorScheme(parent)
{
    // Without the key (a fresh profile) the preference stays NoPreference and nothing is watched.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE | KEY_NOTIFY, &_key) != ERROR_SUCCESS) {
        _key = nullptr;
        return;
    }
    _changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (_changed != nullptr) {
        _notifier = new QWinEventNotifier(_changed, this);
        connect(_notifier, &QWinEventNotifier::activated, this, [this] {
            watchKey();
            readValue();
        });
        watchKey();
    }
    readValue();
}

RegistryColorScheme::~RegistryColorScheme()
{
    delete _notifier;
    if (_key != nullptr)
        RegCloseKey(_key);
    if (_changed != nullptr)
        CloseHandle(_changed);
}

void RegistryColorScheme::watchKey()
{
    // One notification per call: it is asked for again before each read, so no change falls between the two.
    RegNotifyChangeKeyValue(_key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, _changed, TRUE);
}

void RegistryColorScheme::readValue()
{
    DWORD light = 0;
    DWORD size = sizeof light;
    if (RegGetValueW(_key, nullptr, kValue, RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        setScheme(ColorScheme::NoPreference);
    else
        setScheme(light == 0 ? ColorScheme::PreferDark : ColorScheme::PreferLight);
}

} // namespace tembrel
