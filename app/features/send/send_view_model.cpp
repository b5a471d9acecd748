#include "features/send/send_view_model.h"

namespace tembrel {

SendViewModel::SendViewModel(PageContext context, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("send"), parent),
      _target(location().queryValue(QStringLiteral("target")))
{
}

PageSpec SendViewModel::spec()
{
    return {QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Send/SendPage.qml")),
            [](PageContext context) { return std::make_unique<SendViewModel>(std::move(context)); }};
}

} // namespace tembrel
