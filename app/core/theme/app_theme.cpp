/*
 * Switching the variant freezes the colours now shown as the start of a blend, and the animation's
 * progress then drives showAt, which recomputes the role colours and the view palette together
 * before announcing them. The starting colours stay fixed until the next switch. The target is
 * looked up from the current variant at each step, so setVariant must store the variant before it
 * starts the animation.
 */
#include "core/theme/app_theme.h"

#include "core/theme/theme_blend.h"

#include <algorithm>

namespace tembrel {

void ViewPaletteObject::show(const ViewPalette &palette)
{
    m_palette = palette;
    Q_EMIT changed();
}

AppTheme::AppTheme(QObject *parent)
    : QObject(parent), m_palette(new ViewPaletteObject(this)), m_transition(new QVariantAnimation(this))
{
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    m_transition->setDuration(0);
    // The animation also reports values while stopped (when its duration is set): only a running one moves
    // the colours, and its end lands them on the target.
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &progress) {
        if (m_transition->state() == QAbstractAnimation::Running)
            showAt(progress.toReal());
    });
    connect(m_transition, &QAbstractAnimation::finished, this, [this] { showAt(1); });
}

const ThemeRoles &AppTheme::rolesOf(Variant variant)
{
    switch (variant) {
    case Variant::Dark:
        return darkRoles();
    case Variant::Amoled:
        return amoledRoles();
    case Variant::Light:
        break;
    }
    return lightRoles();
}

void AppTheme::setVariant(Variant variant)
{
    if (variant == m_variant)
        return;
    m_variant = variant;
    // These may be half-blended colours: going back to Light at 40 percent of a move to Dark
    // starts from that mix, so nothing jumps.
    m_fromRoles = m_roles;
    m_fromPalette = m_palette->colours();
    Q_EMIT variantChanged();
    // start() does nothing on a running animation, so without this a second change would continue
    // at the old progress.
    m_transition->stop();
    if (m_transition->duration() > 0)
        m_transition->start();
    else
        showAt(1);
}

void AppTheme::setTransitionDuration(int milliseconds)
{
    // A negative value counts as 0, so -5 while the duration is 0 returns below without a signal.
    milliseconds = std::max(0, milliseconds);
    if (milliseconds == m_transition->duration())
        return;
    m_transition->setDuration(milliseconds);
    Q_EMIT transitionDurationChanged();
}

void AppTheme::showAt(qreal progress)
{
    const ThemeRoles &target = rolesOf(m_variant);
    m_roles = blendRoles(m_fromRoles, target, progress);
    // Only the dark flag picks the palette, so Dark and Amoled share one.
    m_palette->show(blendPalette(m_fromPalette, viewPalette(target.dark), progress));
    Q_EMIT changed();
}

QColor AppTheme::mix(const QColor &from, const QColor &to, qreal progress) const
{
    return blendColour(from, to, progress);
}

QColor AppTheme::withAlpha(const QColor &colour, qreal alpha) const
{
    return tembrel::withAlpha(colour, alpha);
}

} // namespace tembrel
