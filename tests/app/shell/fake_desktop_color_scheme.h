#pragma once

#include "core/services/appearance/desktop_color_scheme.h"

namespace tembrel::test {

// A desktop whose light or dark preference the test sets.
class FakeDesktopColorScheme : public DesktopColorScheme
{
public:
    bool prefersDark() const override { return _dark; }
    void setDark(bool dark)
    {
        if (dark == _dark)
            return;
        _dark = dark;
        Q_EMIT changed(dark);
    }

private:
    bool _dark = false;
};

} // namespace tembrel::test
