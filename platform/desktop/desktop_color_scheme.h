#pragma once

#include <QObject>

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

public:
    explicit DesktopColorScheme(QObject *parent = nullptr) : QObject(parent) {}

    ColorScheme scheme() const { return _scheme; }
    bool prefersDark() const { return _scheme == ColorScheme::PreferDark; }

Q_SIGNALS:
    // Emitted on every change of the value, never when it is set again unchanged.
    void changed(tembrel::ColorScheme scheme);

protected:
    void setScheme(ColorScheme scheme);

private:
    ColorScheme _scheme = ColorScheme::NoPreference;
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
