#pragma once

#include "core/routing/page_view_model.h"

#include <QtQml/qqmlregistration.h>
#include <optional>

namespace tembrel {

// The send screen, opened for one device when the location names a target ("/send?target=<device key>").
// Until the screen is built its page shows the top bar only.
class SendViewModel : public PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")
    Q_PROPERTY(QString target READ target CONSTANT)
    Q_PROPERTY(bool hasTarget READ hasTarget CONSTANT)

public:
    explicit SendViewModel(PageContext context, QObject *parent = nullptr);
    static PageSpec spec();

    QString target() const { return _target.value_or(QString()); }
    bool hasTarget() const { return _target.has_value(); }

private:
    std::optional<QString> _target;
};

} // namespace tembrel
