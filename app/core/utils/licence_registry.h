#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tembrel {

// One licence note of something the application ships: the packages it covers, the short name of their licence
// and its full text.
struct LicenceEntry
{
    QStringList packages;
    QString licence;
    QString text;
};

// The licence notes the settings' licence page lists, registered once at start. Event-loop thread only.
class LicenceRegistry
{
public:
    static LicenceRegistry &instance();

    void add(LicenceEntry entry) { m_entries.append(std::move(entry)); }
    const QList<LicenceEntry> &entries() const { return m_entries; }

private:
    LicenceRegistry() = default;
    QList<LicenceEntry> m_entries;
};

// The notes of the type faces that ship with the application: the text faces, then the icon face.
QList<LicenceEntry> bundledFontLicences();

// The notes of the libraries the program links, in the order the licence page lists them.
QList<LicenceEntry> linkedLibraryLicences();

} // namespace tembrel
