#pragma once

#include "core/routing/notice_board.h"

#include <QtQml/qqml.h>

namespace tembrel {

// The notice board as QML knows it: made by the application, drawn by the notice layer.
struct NoticeBoardForeign
{
    Q_GADGET
    QML_FOREIGN(tembrel::NoticeBoard)
    QML_NAMED_ELEMENT(NoticeBoard)
    QML_UNCREATABLE("made by the application")
};

} // namespace tembrel
