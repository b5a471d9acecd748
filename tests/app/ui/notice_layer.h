#pragma once

#include "core/widgets/notice_board.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

namespace tembrel::test {

// Draws `board` over whatever `view` shows, as the application's root does; the layer goes with the view.
inline QQuickItem *showNoticeLayer(QQuickView &view, NoticeBoard &board)
{
    QQmlComponent component(view.engine());
    component.setData("import Tembrel.Ui\nNoticeLayer {}", QUrl(QStringLiteral("qrc:/tests/NoticeLayer.qml")));
    auto *layer = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("board"), QVariant::fromValue<QObject *>(&board)}}));
    EXPECT_NE(layer, nullptr) << component.errorString().toStdString();
    if (layer == nullptr)
        return nullptr;
    layer->setParent(view.contentItem());
    layer->setParentItem(view.contentItem());
    return layer;
}

} // namespace tembrel::test
