#pragma once

#include <QDir>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tembrel::test {

// What a test gives the application it starts so that it touches nothing of the machine's user: HOME, the XDG
// data, config and cache folders and TMPDIR, all inside `home` (the application's start-up sweeps its temporary
// folder). As NAME=value texts, in the form `env` takes them.
inline QStringList privateHomeVariables(const QString &home)
{
    const QString temporary = home + QStringLiteral("/tmp");
    QDir().mkpath(temporary);
    return {QStringLiteral("HOME=") + home, QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/data"),
            QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/config"),
            QStringLiteral("XDG_CACHE_HOME=") + home + QStringLiteral("/cache"), QStringLiteral("TMPDIR=") + temporary};
}

// The same set into a process environment.
inline void usePrivateHome(QProcessEnvironment &environment, const QString &home)
{
    for (const QString &variable : privateHomeVariables(home)) {
        const qsizetype equals = variable.indexOf(u'=');
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
}

// The same set into this process's environment, for an application started in-process.
inline void usePrivateHome(const QString &home)
{
    for (const QString &variable : privateHomeVariables(home)) {
        const qsizetype equals = variable.indexOf(u'=');
        qputenv(variable.left(equals).toUtf8().constData(), variable.mid(equals + 1).toUtf8());
    }
}

} // namespace tembrel::test
