#pragma once

#include "core/theme/theme_roles.h"

#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The view palette of the current brightness, as QML reads it (AppTheme.palette.accent).
class ViewPaletteObject : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor primaryText READ primaryText NOTIFY changed)
    Q_PROPERTY(QColor mutedText READ mutedText NOTIFY changed)
    Q_PROPERTY(QColor accentTint READ accentTint NOTIFY changed)
    Q_PROPERTY(QColor selectedTabTint READ selectedTabTint NOTIFY changed)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
    Q_PROPERTY(QColor inverseText READ inverseText NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor segmentTrack READ segmentTrack NOTIFY changed)
    Q_PROPERTY(QColor groupLabel READ groupLabel NOTIFY changed)
    Q_PROPERTY(QColor pillFill READ pillFill NOTIFY changed)
    Q_PROPERTY(QColor swatchRing READ swatchRing NOTIFY changed)
    Q_PROPERTY(QColor backdropText READ backdropText NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor heroWash READ heroWash NOTIFY changed)
    Q_PROPERTY(QColor hintFill READ hintFill NOTIFY changed)
    Q_PROPERTY(QColor rowTint READ rowTint NOTIFY changed)
    Q_PROPERTY(QColor buttonShadow READ buttonShadow NOTIFY changed)
    Q_PROPERTY(QColor floatingShadow READ floatingShadow NOTIFY changed)
    Q_PROPERTY(QColor floatingShadowNear READ floatingShadowNear NOTIFY changed)
    Q_PROPERTY(QColor barShadow READ barShadow NOTIFY changed)
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY changed)

public:
    explicit ViewPaletteObject(QObject *parent) : QObject(parent) {}
    const ViewPalette &colours() const { return m_palette; }
    void show(const ViewPalette &palette);

    QColor accent() const { return m_palette.accent; }
    QColor error() const { return m_palette.error; }
    QColor card() const { return m_palette.card; }
    QColor primaryText() const { return m_palette.primaryText; }
    QColor mutedText() const { return m_palette.mutedText; }
    QColor accentTint() const { return m_palette.accentTint; }
    QColor selectedTabTint() const { return m_palette.selectedTabTint; }
    QColor inverseSurface() const { return m_palette.inverseSurface; }
    QColor inverseText() const { return m_palette.inverseText; }
    QColor scrim() const { return m_palette.scrim; }
    QColor segmentTrack() const { return m_palette.segmentTrack; }
    QColor groupLabel() const { return m_palette.groupLabel; }
    QColor pillFill() const { return m_palette.pillFill; }
    QColor swatchRing() const { return m_palette.swatchRing; }
    QColor backdropText() const { return m_palette.backdropText; }
    QColor divider() const { return m_palette.divider; }
    QColor heroWash() const { return m_palette.heroWash; }
    QColor hintFill() const { return m_palette.hintFill; }
    QColor rowTint() const { return m_palette.rowTint; }
    QColor buttonShadow() const { return m_palette.buttonShadow; }
    QColor floatingShadow() const { return m_palette.floatingShadow; }
    QColor floatingShadowNear() const { return m_palette.floatingShadowNear; }
    QColor barShadow() const { return m_palette.barShadow; }
    QColor focusRing() const { return m_palette.focusRing; }

Q_SIGNALS:
    void changed();

private:
    ViewPalette m_palette = viewPalette(false);
};

// The current theme, the singleton AppTheme of QML: the application root sets `variant`; views read role colours and
// the palette. With a transition duration the colours move from those shown to the new theme's over that time, driven
// by the animation clock; a change during a transition starts from the colours shown at that moment. `variant` and
// `dark` take the new theme at once.
class AppTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Variant variant READ variant WRITE setVariant NOTIFY variantChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY variantChanged)
    Q_PROPERTY(
        int transitionDuration READ transitionDuration WRITE setTransitionDuration NOTIFY transitionDurationChanged)
    Q_PROPERTY(tembrel::ViewPaletteObject *palette READ palette CONSTANT)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    Q_PROPERTY(QColor switchTrackOff READ switchTrackOff NOTIFY changed)
    Q_PROPERTY(QColor insetFill READ insetFill NOTIFY changed)

public:
    enum class Variant { Light, Dark, Amoled };
    Q_ENUM(Variant)

    explicit AppTheme(QObject *parent = nullptr);

    Variant variant() const { return m_variant; }
    void setVariant(Variant variant);
    bool dark() const { return rolesOf(m_variant).dark; }
    // Milliseconds a change of `variant` takes; 0 shows the new colours at once.
    int transitionDuration() const { return m_transition->duration(); }
    void setTransitionDuration(int milliseconds);
    ViewPaletteObject *palette() const { return m_palette; }

    static const ThemeRoles &rolesOf(Variant variant);

    QColor pageBackground() const { return m_roles.pageBackground; }
    QColor surface() const { return m_roles.surface; }
    QColor card() const { return m_roles.card; }
    QColor primary() const { return m_roles.primary; }
    QColor onPrimary() const { return m_roles.onPrimary; }
    QColor secondary() const { return m_roles.secondary; }
    QColor secondaryContainer() const { return m_roles.secondaryContainer; }
    QColor tertiaryContainer() const { return m_roles.tertiaryContainer; }
    QColor error() const { return m_roles.error; }
    QColor border() const { return m_roles.border; }
    QColor text() const { return m_roles.text; }
    QColor secondaryText() const { return m_roles.secondaryText; }
    QColor switchTrackOff() const { return m_roles.switchTrackOff; }
    QColor insetFill() const { return m_roles.insetFill; }

    // `from` moved towards `to` by `progress` (0 to 1) as a theme change moves its colours: for a view's own
    // state change between two theme colours, which then follows a theme change as every other colour does.
    Q_INVOKABLE QColor mix(const QColor &from, const QColor &to, qreal progress) const;
    // `colour` at `alpha` (0 to 1), whatever alpha it had.
    Q_INVOKABLE QColor withAlpha(const QColor &colour, qreal alpha) const;

Q_SIGNALS:
    void variantChanged();
    void transitionDurationChanged();
    // The colours shown have changed: once per change without a transition, on every frame during one.
    void changed();

private:
    void showAt(qreal progress);

    Variant m_variant = Variant::Light;
    ThemeRoles m_roles = lightRoles();
    ThemeRoles m_fromRoles;
    ViewPalette m_fromPalette;
    ViewPaletteObject *m_palette;
    QVariantAnimation *m_transition;
};

} // namespace tembrel
