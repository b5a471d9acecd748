#pragma once

#include "platform/providers/provider_container.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tembrel {

struct LocalDeviceInfo;

// What the first-start screen holds: the name typed, the emoji and colour chosen on the set-up slide, and the
// finish that stores them in the local identity and then sets the onboarding flag.
//
// The fields start from the identity when it has loaded; otherwise the identity that arrives later fills what
// the user has not typed or chosen yet, once. The finish waits until the identity has loaded (or failed to);
// a failing identity write is logged and finishing goes on; a failing flag write ends the finish with
// `finishFailed`, so the user can try again. Event-loop thread only.
class OnboardingScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding view model")
    Q_PROPERTY(QString alias READ alias WRITE setAlias NOTIFY changed)
    Q_PROPERTY(QString selectedEmoji READ selectedEmoji NOTIFY changed)
    Q_PROPERTY(QColor selectedColor READ selectedColor NOTIFY changed)
    Q_PROPERTY(int selectedColorIndex READ selectedColorIndex NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool finishing READ finishing NOTIFY changed)

public:
    using FlagSetter = std::function<QCoro::Task<>(bool)>;

    // `setFlag` stores the onboarding flag; `finished` runs when it is stored and the model still stands.
    OnboardingScreenModel(ProviderContainer &container, FlagSetter setFlag, std::function<void()> finished,
                          QObject *parent = nullptr);

    QString alias() const { return m_alias; }
    void setAlias(const QString &alias);
    QString selectedEmoji() const { return m_emoji; }
    QColor selectedColor() const { return m_color; }
    // The swatch equal to the selected colour exactly; -1 when none is.
    int selectedColorIndex() const;
    bool ready() const { return m_ready; }
    bool finishing() const { return m_finishing; }

    Q_INVOKABLE void chooseEmoji(const QString &emoji);
    Q_INVOKABLE void chooseColor(const QColor &color);
    // The main button on the last slide and the skip button: at most one finish runs; one asked before the
    // identity has loaded runs once it has. `finishing` holds from the press until the finish failed or ended.
    Q_INVOKABLE void finish();

Q_SIGNALS:
    void changed();
    // The flag could not be stored; the text says why.
    void finishFailed(const QString &error);

private:
    void onIdentity(const AsyncValue<LocalDeviceInfo> &identity);
    void prefill(const LocalDeviceInfo &identity);
    QCoro::Task<> runFinish();

    ProviderContainer &m_container;
    FlagSetter m_setFlag;
    std::function<void()> m_finished;
    Subscription m_identity;
    QString m_alias;
    QString m_emoji = QStringLiteral("\U0001F4BB");
    QColor m_color = QColor(0x0686D4);
    bool m_prefilled = false;
    bool m_emojiChosen = false;
    bool m_colorChosen = false;
    bool m_ready = false;
    bool m_finishing = false;
    bool m_finishAsked = false;
};

} // namespace tembrel
