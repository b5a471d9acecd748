#pragma once

#include <QObject>
#include <QPointer>

namespace tembrel {

// The desktop's colour-scheme preference, as the XDG desktop portal's "org.freedesktop.appearance"
// "color-scheme" setting gives it.
enum class ColorScheme {
    NoPreference = 0,
    PreferDark = 1,
    PreferLight = 2,
};

// What the desktop prefers, and when that changes. Until a reader has learnt anything, and wherever the desktop
// says nothing, it holds NoPreference (which the consumers show as light). The one value lives here; a reader
// feeds it with setScheme().
class DesktopColorScheme : public QObject
{
    Q_OBJECT
    // For a reader in another module of the process, which sees this object only as a QObject.
    Q_PROPERTY(int schemeValue READ schemeValue)

public:
    explicit DesktopColorScheme(QObject *parent = nullptr) : QObject(parent) {}

    ColorScheme scheme() const { return m_scheme; }
    bool prefersDark() const { return m_scheme == ColorScheme::PreferDark; }
    int schemeValue() const { return static_cast<int>(m_scheme); }

Q_SIGNALS:
    // Emitted on every change of the value, never when it is set again unchanged.
    void changed(tembrel::ColorScheme scheme);

protected:
    void setScheme(ColorScheme scheme);

private:
    ColorScheme m_scheme = ColorScheme::NoPreference;
};

// One reader watches the desktop per process. The program that starts first publishes its reader on the
// application object; a library loaded later follows that one instead of asking the desktop again.
void publishColorScheme(DesktopColorScheme &reader);
// A reader that follows the published one when there is one, else this platform's reader of its own.
DesktopColorScheme *processColorScheme(QObject *parent);

// Follows a reader published by another module of the process (seen only as a QObject).
class FollowedColorScheme : public DesktopColorScheme
{
    Q_OBJECT

public:
    FollowedColorScheme(QObject &source, QObject *parent);

private Q_SLOTS:
    void follow();

private:
    QPointer<QObject> m_source;
};

// A preference set by hand: the stand-in for the desktop in tests.
class FakeDesktopColorScheme : public DesktopColorScheme
{
    Q_OBJECT

public:
    using DesktopColorScheme::DesktopColorScheme;
    using DesktopColorScheme::setScheme;
};

} // namespace tembrel
