#include "core/widgets/popup_count.h"

namespace tembrel {

PopupCount &PopupCount::instance()
{
    static PopupCount *count = new PopupCount; // lives for the process
    return *count;
}

void PopupCount::opened()
{
    ++_count;
    Q_EMIT changed(_count);
}

void PopupCount::closed()
{
    if (_count == 0)
        return;
    --_count;
    Q_EMIT changed(_count);
}

} // namespace tembrel
