#include "features/transfer/transfer_progress_view_model.h"

namespace tembrel {

TransferProgressViewModel::TransferProgressViewModel(PageContext context, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("transfer"), parent)
{
}

PageSpec TransferProgressViewModel::spec()
{
    return {QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Transfer/TransferProgressPage.qml")),
            [](PageContext context) { return std::make_unique<TransferProgressViewModel>(std::move(context)); }};
}

} // namespace tembrel
