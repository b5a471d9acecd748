#pragma once

#include "core/routing/page_view_model.h"
#include "features/send/send_destinations_model.h"
#include "features/send/send_selection_model.h"

#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tembrel {

class PinBroker;

// The send screen, opened for one device when the location names a target ("/send?target=<device key>"): the
// selection with its intake, the destinations, and the send button, which hands both to the send jobs. A send goes
// on when the screen has gone.
class SendViewModel : public tembrel::PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page factory")
    Q_PROPERTY(QString target READ target CONSTANT)
    Q_PROPERTY(bool hasTarget READ hasTarget CONSTANT)
    Q_PROPERTY(tembrel::SendSelectionModel *selection READ selection CONSTANT)
    Q_PROPERTY(tembrel::SendDestinationsModel *destinations READ destinations CONSTANT)

public:
    // The widths at which the selector cards go to three and five columns.
    static constexpr qreal kThreeColumnsWidth = 330;
    static constexpr qreal kFiveColumnsWidth = 900;

    explicit SendViewModel(PageContext context, QObject *parent = nullptr);
    ~SendViewModel() override;

    QString target() const { return m_target.value_or(QString()); }
    bool hasTarget() const { return m_target.has_value(); }
    SendSelectionModel *selection() { return &m_selection; }
    const SendSelectionModel *selection() const { return &m_selection; }
    SendDestinationsModel *destinations() { return &m_destinations; }
    const SendDestinationsModel *destinations() const { return &m_destinations; }

    // Columns of the selector cards for the width inside the list's padding.
    Q_INVOKABLE static int cardColumns(qreal width);

    // The page is shown: the drop and picker channels are looked up on its engine.
    Q_INVOKABLE void attachPage(QObject *page);
    void useChannels(QObject *engine) { m_selection.useChannels(engine); }
    Q_INVOKABLE void send();

private:
    std::optional<QString> m_target;
    SendSelectionModel m_selection;
    SendDestinationsModel m_destinations;
    std::shared_ptr<PinBroker> m_pins; // from the first send on
};

} // namespace tembrel
