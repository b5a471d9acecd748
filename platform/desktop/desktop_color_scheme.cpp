/*
 * Shares one colour-scheme reader through a dynamic property on the application object.
 * processColorScheme() returns a follower when publishColorScheme() has left a reader there, and
 * otherwise creates the system reader. A follower copies its source's value through setScheme(),
 * which emits only on a real change.
 */
#include "platform/desktop/desktop_color_scheme.h"

#include "platform/desktop/system_color_scheme.h"

#include <QCoreApplication>
#include <QVariant>

namespace tembrel {

namespace {

constexpr char kPublishedProperty[] = "tembrel.desktopColorScheme";

QObject *publishedColorScheme()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application != nullptr ? application->property(kPublishedProperty).value<QObject *>() : nullptr;
}

} // namespace

void DesktopColorScheme::setScheme(ColorScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    Q_EMIT changed(scheme);
}

void publishColorScheme(DesktopColorScheme &reader)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr)
        return;
    application->setProperty(kPublishedProperty, QVariant::fromValue<QObject *>(&reader));
    // A reader that goes before the application takes its publication with it.
    QObject::connect(&reader, &QObject::destroyed, application, [application, object = &reader] {
        // A later publication may have replaced this reader, and that entry must stay.
        if (publishedColorScheme() == object)
            application->setProperty(kPublishedProperty, QVariant());
    });
}

DesktopColorScheme *processColorScheme(QObject *parent)
{
    if (QObject *published = publishedColorScheme())
        return new FollowedColorScheme(*published, parent);
    return createSystemColorScheme(parent);
}

FollowedColorScheme::FollowedColorScheme(QObject &source, QObject *parent)
    : DesktopColorScheme(parent), m_source(&source)
{
    // By signature: the source's class is another module's copy of DesktopColorScheme.
    connect(&source, SIGNAL(changed(tembrel::ColorScheme)), this, SLOT(follow()));
    // The signal reports only later changes, so the current value is fetched here.
    follow();
}

void FollowedColorScheme::follow()
{
    // The pointer turns null once the source is destroyed; the last value then stays in force.
    if (m_source)
        setScheme(static_cast<ColorScheme>(m_source->property("schemeValue").toInt()));
}

} // namespace tembrel
