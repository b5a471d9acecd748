/*
 * Shows a snippet of QML in a real window and lets tests find items in it, call its functions and
 * click on it. The constructor sets up the style and fonts, builds the root item and waits for the
 * window to be exposed; the other methods then work on that window. A snippet that does not load
 * records a test failure and the window is not shown, so a test should check the root before using
 * the scene.
 */
#include "qml_scene.h"

#include "core/theme/bundled_fonts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>

#include <gtest/gtest.h>

// The linker would otherwise leave out a statically linked plugin, and importing Tembrel.Ui would
// fail. The macro has to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(Tembrel_UiPlugin)

namespace tembrel::test {

void prepareWidgets()
{
    // The static makes this run once per process, however many scenes are built. The style has to
    // be chosen before any QML that uses Qt Quick Controls is loaded, which is why the constructor
    // calls this first.
    static const bool prepared = [] {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        const QStringList failed =
            loadBundledFonts(QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets"));
        EXPECT_TRUE(failed.isEmpty()) << failed.join(QLatin1Char(' ')).toStdString();
        return true;
    }();
    (void)prepared;
}

QmlScene::QmlScene(const QByteArray &qml, QSize size)
{
    prepareWidgets();
    m_view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view.setResizeMode(QQuickView::SizeRootObjectToView);
    m_view.resize(size);
    QQmlComponent component(m_view.engine());
    component.setData(qml, QUrl(QStringLiteral("qrc:/tests/Scene.qml")));
    if (component.isError()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return;
    }
    QObject *object = component.create();
    // The cast gives null both when nothing was created and when the root is no item; the delete
    // below is harmless in the first case.
    m_root = qobject_cast<QQuickItem *>(object);
    if (m_root == nullptr) {
        ADD_FAILURE() << "the scene's root is not an item: " << component.errorString().toStdString();
        delete object;
        return;
    }
    // No component is passed along, as the one used here is a local that ends with the
    // constructor.
    m_view.setContent(QUrl(), nullptr, m_root);
    m_view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_view));
}

// Walks the visual tree, not the QObject tree, depth first: an item comes before its own
// descendants. The starting item itself is not tested.
QList<QQuickItem *> QmlScene::findItems(QQuickItem *from, const QString &objectName)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : from->childItems()) {
        if (child->objectName() == objectName)
            found << child;
        found << findItems(child, objectName);
    }
    return found;
}

QQuickItem *QmlScene::item(const char *objectName, QQuickItem *from) const
{
    // Starts at the window's content item by default, not at the scene's root, so layers and
    // dialogs placed beside the root are found too. Without a match, value(0) gives null.
    const auto found = findItems(from != nullptr ? from : m_view.contentItem(), QString::fromLatin1(objectName));
    return found.value(0);
}

QVariant QmlScene::call(const char *method, QVariantList args)
{
    QVariant result;
    bool invoked = false;
    switch (args.size()) {
    case 0:
        invoked = QMetaObject::invokeMethod(m_root, method, Q_RETURN_ARG(QVariant, result));
        break;
    case 1:
        invoked = QMetaObject::invokeMethod(m_root, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args[0]));
        break;
    case 2:
        invoked = QMetaObject::invokeMethod(m_root, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args[0]),
                                            Q_ARG(QVariant, args[1]));
        break;
    default:
        // Three arguments are filled up to four with an invalid QVariant. The call is matched by
        // its number of parameters, so the QML function must then declare four.
        args.resize(4);
        invoked =
            QMetaObject::invokeMethod(m_root, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args[0]),
                                      Q_ARG(QVariant, args[1]), Q_ARG(QVariant, args[2]), Q_ARG(QVariant, args[3]));
        break;
    }
    EXPECT_TRUE(invoked) << method;
    return result;
}

void QmlScene::click(QQuickItem *item)
{
    ASSERT_NE(item, nullptr);
    // Aims at the middle of the item, converted from its own coordinates to those of the window.
    click(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}

void QmlScene::click(QPointF windowPoint)
{
    QTest::mouseClick(&m_view, Qt::LeftButton, Qt::NoModifier, windowPoint.toPoint());
}

// Measures from the top of the first line to the top of the next by trying each text position
// until one lies lower: tops of 0, 0 and 17.25 give 17.25. Text on a single line gives 0.
qreal linePitch(QQuickItem *textEdit)
{
    const auto top = [textEdit](int position) {
        QRectF rect;
        QMetaObject::invokeMethod(textEdit, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position));
        return rect.y();
    };
    const int length = textEdit->property("length").toInt();
    const qreal first = top(0);
    // Includes the position after the last character, which is the only one on the second line
    // when the text ends in its first line break.
    for (int position = 1; position <= length; ++position) {
        if (const qreal y = top(position); y > first)
            return y - first;
    }
    return 0;
}

} // namespace tembrel::test
