#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace tembrel::test {

// A home of the test's own for a started host: HOME, the XDG folders and the temporary folder all inside it (the
// application sweeps its temporary folder at start). As NAME=value entries, for a process environment or `env`.
class PrivateHome
{
public:
    PrivateHome()
    {
        const QDir root(m_folder.path());
        m_variables.append(QStringLiteral("HOME=") + m_folder.path());
        for (const char *name :
             {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
            const QString folder = root.filePath(QString::fromLatin1(name).toLower());
            root.mkpath(folder);
            m_variables.append(QString::fromLatin1(name) + QLatin1Char('=') + folder);
        }
        QFile::setPermissions(root.filePath(QStringLiteral("xdg_runtime_dir")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path() const { return m_folder.path(); }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }
    const QStringList &variables() const { return m_variables; }

private:
    QTemporaryDir m_folder;
    QStringList m_variables;
};

} // namespace tembrel::test
