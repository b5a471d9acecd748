#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include "tests/support/wait_until.h"

#include <memory>

#include <chrono>
#include <functional>

namespace tembrel::test {

// Registers the bundled fonts and the widget module once per test process.
void prepareWidgets();

// How far apart a text edit lays out its first two lines: the step of the line top from its first character to the
// first one on a line below. 0 when the text has a single line.
qreal linePitch(QQuickItem *textEdit);

// A window showing one QML snippet, driven through the real widgets on the offscreen platform.
class QmlScene
{
public:
    explicit QmlScene(const QByteArray &qml, QSize size = QSize(800, 600));

    QQuickView &view() { return m_view; }
    QQuickItem *root() const { return m_root; }
    template <typename T = QObject> T *find(const char *objectName) const
    {
        return m_root->findChild<T *>(QString::fromLatin1(objectName));
    }
    // Items below `from` (the root when null) with the object name, through the visual tree.
    static QList<QQuickItem *> findItems(QQuickItem *from, const QString &objectName);
    QQuickItem *item(const char *objectName, QQuickItem *from = nullptr) const;
    QVariant call(const char *method, QVariantList args = {});
    QVariant property(const char *name) const { return m_root->property(name); }
    // Clicks the centre of an item, in window coordinates.
    void click(QQuickItem *item);
    void click(QPointF windowPoint);

private:
    QQuickView m_view;
    QQuickItem *m_root = nullptr;
};

} // namespace tembrel::test
