#include "tests/windows/wine/wine_prefix.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdio>

namespace tembrel::test {

namespace {

constexpr std::chrono::milliseconds kPrefixWait = std::chrono::minutes(6); // two tries on a slow machine
const QString kWine = QStringLiteral("/usr/lib/wine/wine64");
const QString kWineServer = QStringLiteral("/usr/lib/wine/wineserver");
const QString kMakePrefix = QStringLiteral(TEMBREL_MAKE_WINE_PREFIX);

} // namespace

QStringList WinePrefix::wineEnvironment() const
{
    return {QStringLiteral("WINEPREFIX=") + prefix(), QStringLiteral("WINEARCH=win64"),
            QStringLiteral("WINEDEBUG=-all"), QStringLiteral("WINEDLLOVERRIDES=mscoree,mshtml=")};
}

// Runs a command to its end with the prefix's Wine settings; its output when it failed. What one that succeeded
// said (the prefix maker's note of a second try) goes on to standard error.
std::optional<QString> WinePrefix::run(const QString &program, const QStringList &arguments) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home);
    for (const QString &setting : wineEnvironment())
        environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(int(kPrefixWait.count()))) {
        process.kill();
        process.waitForFinished();
        return program + QStringLiteral(" did not end: ") + QString::fromUtf8(process.readAll());
    }
    const QByteArray output = process.readAll();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromUtf8(output);
    std::fputs(output.constData(), stderr);
    return std::nullopt;
}

std::optional<QString> WinePrefix::prepare(const QByteArray &settings) const
{
    if (QDir(prefix()).exists())
        return std::nullopt;
    if (!QDir().mkpath(m_home))
        return QStringLiteral("cannot make ") + m_home;
    if (std::optional<QString> failed = run(kMakePrefix, {prefix()}))
        return failed;
    const QString folder = appData() + QStringLiteral("/Tembrel/Tembrel");
    const QByteArray json =
        R"({"tembrel.onboarding.complete":true,"tembrel.device.alias":")" + m_name.toUtf8() + '"' + settings + '}';
    QFile file(folder + QStringLiteral("/settings.json"));
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return QStringLiteral("cannot write ") + file.fileName();
    return std::nullopt;
}

QString WinePrefix::userFolder() const
{
    const QString users = prefix() + QStringLiteral("/drive_c/users");
    for (const QString &user : QDir(users).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (user != QLatin1String("Public"))
            return users + QLatin1Char('/') + user;
    }
    return {};
}

QString WinePrefix::appData() const
{
    return userFolder() + QStringLiteral("/AppData/Roaming");
}

QString WinePrefix::receiveFolder() const
{
    return QDir(userFolder() + QStringLiteral("/Downloads")).canonicalPath() + QStringLiteral("/Tembrel recibidos");
}

QStringList WinePrefix::environment(const QStringList &qtSettings) const
{
    QDir().mkpath(m_home + QStringLiteral("/tmp"));
    QStringList environment = wineEnvironment();
    // A Spanish-speaking user; Wine turns Windows names into Linux ones in the character set of LC_CTYPE, and
    // es_ES.UTF-8 need not be installed: without a UTF-8 one there, every name beyond ASCII would be refused.
    environment << QStringLiteral("HOME=") + m_home << QStringLiteral("TMPDIR=") + m_home + QStringLiteral("/tmp")
                << QStringLiteral("LANG=es_ES.UTF-8") << QStringLiteral("LC_CTYPE=C.UTF-8")
                << QStringLiteral("WINEQT_QUICK_BACKEND=software")
                << QStringLiteral("WINEQT_QPA_PLATFORM=windows:fontengine=freetype")
                << QStringLiteral("WINEQT_FORCE_STDERR_LOGGING=1");
    for (const QString &setting : qtSettings)
        environment << QStringLiteral("WINEQT_") + setting;
    return environment;
}

QString WinePrefix::wine()
{
    return kWine;
}

void WinePrefix::waitForServer() const
{
    run(kWineServer, {QStringLiteral("-w")});
}

QString WinePrefix::windowsPath(const QString &linuxPath)
{
    // Wine's drive Z: is the Linux root.
    return QStringLiteral("Z:") + QString(linuxPath).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace tembrel::test
