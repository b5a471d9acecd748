#include "features/receive/receive_view_model.h"

namespace tembrel {

ReceiveViewModel::ReceiveViewModel(PageContext context, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("receive"), parent)
{
}

PageSpec ReceiveViewModel::spec()
{
    return {QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Receive/ReceivePage.qml")),
            [](PageContext context) { return std::make_unique<ReceiveViewModel>(std::move(context)); }};
}

} // namespace tembrel
