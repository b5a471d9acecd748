#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tembrel {

// One licence note of something the application ships: the packages it covers and its text.
struct LicenceEntry
{
    QStringList packages;
    QString text;
};

// The licence notes the settings' licence page lists, registered once at start. Event-loop thread only.
class LicenceRegistry
{
public:
    static LicenceRegistry &instance();

    void add(LicenceEntry entry) { _entries.append(std::move(entry)); }
    const QList<LicenceEntry> &entries() const { return _entries; }

private:
    LicenceRegistry() = default;
    QList<LicenceEntry> _entries;
};

// The note of the type faces that ship with the application.
LicenceEntry bundledFontLicence();

} // namespace tembrel
