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
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE | KEY_NOTIFY, &m_key) != ERROR_SUCCESS) {
        m_key = nullptr;
        return;
    }
    m_changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_changed != nullptr) {
        m_notifier = new QWinEventNotifier(m_changed, this);
        connect(m_notifier, &QWinEventNotifier::activated, this, [this] {
            watchKey();
            readValue();
        });
        watchKey();
    }
    readValue();
}

RegistryColorScheme::~RegistryColorScheme()
{
    delete m_notifier;
    if (m_key != nullptr)
        RegCloseKey(m_key);
    if (m_changed != nullptr)
        CloseHandle(m_changed);
}

void RegistryColorScheme::watchKey()
{
    // One notification per call: it is asked for again before each read, so no change falls between the two.
    RegNotifyChangeKeyValue(m_key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, m_changed, TRUE);
}

void RegistryColorScheme::readValue()
{
    DWORD light = 0;
    DWORD size = sizeof light;
    if (RegGetValueW(m_key, nullptr, kValue, RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        setScheme(ColorScheme::NoPreference);
    else
        setScheme(light == 0 ? ColorScheme::PreferDark : ColorScheme::PreferLight);
}

} // namespace tembrel
