#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <optional>
#include <ranges>
#include <utility>
#include <vector>

namespace tembrel::test {

// The environment of an application that a test runs in its own process: HOME, the XDG folders and TMPDIR below
// `home`, each private to its owner (the application's start-up sweeps its temporary folder, never the one of the
// test process), and the further settings given. The process's own values come back when it ends.
class AppEnvironment
{
public:
    explicit AppEnvironment(const QString &home, const std::vector<std::pair<const char *, QByteArray>> &more = {})
    {
        for (const auto &[name, below] : kFolders) {
            const QString folder = home + QLatin1String(below);
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            set(name, folder.toUtf8());
        }
        for (const auto &[name, value] : more)
            set(name, value);
    }
    ~AppEnvironment()
    {
        for (const auto &[name, value] : std::views::reverse(m_outer)) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    AppEnvironment(const AppEnvironment &) = delete;
    AppEnvironment &operator=(const AppEnvironment &) = delete;

private:
    static constexpr std::pair<const char *, const char *> kFolders[] = {
        {"HOME", ""},
        {"XDG_DATA_HOME", "/.local/share"},
        {"XDG_CONFIG_HOME", "/.config"},
        {"XDG_CACHE_HOME", "/.cache"},
        {"XDG_RUNTIME_DIR", "/runtime"},
        {"TMPDIR", "/tmp"},
    };

    void set(const char *name, const QByteArray &value)
    {
        m_outer.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }

    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_outer;
};

} // namespace tembrel::test
