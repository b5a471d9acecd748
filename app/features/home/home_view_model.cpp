#include "features/home/home_view_model.h"

namespace tembrel {

HomeViewModel::HomeViewModel(PageContext context, QObject *parent)
    : PageViewModel(std::move(context), QStringLiteral("home"), parent)
{
}

PageSpec HomeViewModel::spec()
{
    return {QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Home/HomePage.qml")),
            [](PageContext context) { return std::make_unique<HomeViewModel>(std::move(context)); }};
}

} // namespace tembrel
