#pragma once

#include "platform/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace tembrel {

// One group of the settings screen. It holds no setting itself: every value is read from its owner's provider,
// `changed` tells the group's rows that one of the providers they show has changed, and every change goes to
// its owner, started at once (in the order the changes came) and logged should it fail. What a change has to
// tell the user goes out as `snackBar`, only while the section stands. Event-loop thread only.
class SettingsSection : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    ~SettingsSection() override;

Q_SIGNALS:
    void changed();
    void snackBar(const QString &text);

protected:
    SettingsSection(ProviderContainer &container, QObject *parent);

    // Tells `changed` whenever the provider's value changes, for as long as the section stands.
    template <typename P> void follow(const P &provider)
    {
        m_subscriptions.push_back(
            m_container.listen(provider, [this](const auto &, const auto &) { Q_EMIT changed(); }));
    }
    void write(QCoro::Task<> task) const;
    // A change whose outcome is a text for the snack bar, told when it is done (an empty text tells nothing).
    void writeThenTell(QCoro::Task<QString> task);

    // A segmented row's position of a value among its choices, -1 when none matches.
    template <typename T, std::size_t N> static int positionOf(const std::array<T, N> &choices, T value)
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (choices[i] == value)
                return int(i);
        }
        return -1;
    }
    // The choice at a tapped position; none outside the row.
    template <typename T, std::size_t N> static std::optional<T> choiceAt(const std::array<T, N> &choices, int index)
    {
        if (index < 0 || std::size_t(index) >= N)
            return std::nullopt;
        return choices[std::size_t(index)];
    }

    // The log area of every settings section.
    static const QString kArea;

    ProviderContainer &m_container;
    std::vector<Subscription> m_subscriptions;
};

// Starts a change of a settings screen at once (a failure is logged under `area`); once it is done, its outcome's
// text goes to `tell`, only while `owner` stands and only when the text is not empty.
void writeThenTell(const QString &area, QObject *owner, QCoro::Task<QString> task,
                   std::function<void(const QString &)> tell);

} // namespace tembrel
