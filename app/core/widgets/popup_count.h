#pragma once

#include <QObject>

namespace tembrel {

// The one process-wide count of open dialogs, sheets and menus, shared by every window and engine. It never
// goes below zero: a close that was never counted leaves it alone. Event-loop thread only.
class PopupCount : public QObject
{
    Q_OBJECT

public:
    static PopupCount &instance();

    int value() const { return m_count; }
    void opened();
    void closed();

Q_SIGNALS:
    void changed(int count);

private:
    PopupCount() = default;
    int m_count = 0;
};

inline int openPopupCount()
{
    return PopupCount::instance().value();
}

} // namespace tembrel
