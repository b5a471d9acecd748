#include "features/queue/queue_view_model.h"

namespace tembrel {

QueueViewModel::QueueViewModel(PageContext context, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("queue"), parent)
{
}

PageSpec QueueViewModel::spec()
{
    return {QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Queue/QueuePage.qml")),
            [](PageContext context) { return std::make_unique<QueueViewModel>(std::move(context)); }};
}

} // namespace tembrel
