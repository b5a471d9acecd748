#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tembrel::test {

// One Windows machine under Wine, named `name`: the prefix `home`/wine, with `home` as the Linux HOME of everything
// Wine runs in it.
class WinePrefix
{
public:
    WinePrefix(QString home, QString name) : m_home(std::move(home)), m_name(std::move(name)) {}

    const QString &home() const { return m_home; }
    const QString &name() const { return m_name; }

    // Makes the prefix and stores the program's settings as after its first run, with the machine's name as the
    // alias and `settings` (further JSON members, each led by a comma); once: a restart keeps both. Why it could
    // not, or none.
    std::optional<QString> prepare(const QByteArray &settings = {}) const;

    // The Windows user's roaming application data and the program's receive folder.
    QString appData() const;
    QString receiveFolder() const;

    // The environment (`NAME=value` each) in which Wine runs a Windows program of this prefix: HOME, Spanish, a
    // temporary folder of its own, Qt Quick drawing in software (Direct3D under Wine on a virtual X screen shows
    // nothing), texts through FreeType (Qt's GDI font engine crashes under Wine measuring the first text of some
    // faces) and Qt's messages on standard error; `qtSettings` are further QT_ variables without that prefix
    // (Wine hands a Windows program no QT_ variable of Linux; WINEQT_<name> becomes QT_<name> there).
    QStringList environment(const QStringList &qtSettings = {}) const;
    // The Wine loader that runs a Windows program: the program is its first argument.
    static QString wine();

    // Waits until the prefix's Wine server has ended (it ends with its last program), so a restart begins afresh.
    void waitForServer() const;

    // What a Windows program reads as a Linux path's Windows form.
    static QString windowsPath(const QString &linuxPath);

private:
    QString prefix() const { return m_home + QStringLiteral("/wine"); }
    QStringList wineEnvironment() const;
    std::optional<QString> run(const QString &program, const QStringList &arguments) const;
    QString userFolder() const;

    QString m_home;
    QString m_name;
};

} // namespace tembrel::test
