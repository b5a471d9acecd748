/*
 * Keeps one tally of open popups and signals the new number after each opening or closing it
 * counts.
 */
#include "core/widgets/popup_count.h"

namespace tembrel {

PopupCount &PopupCount::instance()
{
    static PopupCount *count = new PopupCount; // lives for the process
    return *count;
}

void PopupCount::opened()
{
    ++m_count;
    Q_EMIT changed(m_count);
}

void PopupCount::closed()
{
    if (m_count == 0)
        return;
    --m_count;
    Q_EMIT changed(m_count);
}

} // namespace tembrel
