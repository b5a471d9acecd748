#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tembrel {

// The state of one opening of the emoji picker sheet: the category shown and the skin tone applied. Both live
// only while the sheet is open; a new sheet starts at "all" without tone. The tone stays set across categories.
class EmojiPickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY changed)
    Q_PROPERTY(QString tone READ tone WRITE setTone NOTIFY changed)
    Q_PROPERTY(QString currentEmoji READ currentEmoji WRITE setCurrentEmoji NOTIFY changed)
    Q_PROPERTY(QStringList visible READ visible NOTIFY changed)
    Q_PROPERTY(bool showsTones READ showsTones NOTIFY changed)
    Q_PROPERTY(QString toneLabelKey READ toneLabelKey NOTIFY changed)
    Q_PROPERTY(QStringList categoryIds READ categoryIds CONSTANT)
    Q_PROPERTY(QStringList tones READ tones CONSTANT)

public:
    explicit EmojiPickerModel(QObject *parent = nullptr);

    QString category() const { return m_category; }
    // An unknown id changes nothing.
    void setCategory(const QString &id);
    QString tone() const { return m_tone; }
    // "" clears the tone; a text that is not a modifier changes nothing.
    void setTone(const QString &tone);
    // The emoji the sheet was opened with, the one it highlights.
    QString currentEmoji() const { return m_currentEmoji; }
    void setCurrentEmoji(const QString &emoji);

    // The category's emoji, each in its toned form while a tone is set.
    QStringList visible() const;
    bool showsTones() const { return m_category == QLatin1String("human"); }
    QString toneLabelKey() const;
    QStringList categoryIds() const;
    QStringList tones() const;

    Q_INVOKABLE QString categoryLabelKey(const QString &id) const;
    Q_INVOKABLE QString labelKeyOfTone(const QString &tone) const;
    // Whether a grid cell shows the current emoji (a tone in second place aside).
    Q_INVOKABLE bool isCurrent(const QString &emoji) const;

Q_SIGNALS:
    void changed();

private:
    QString m_category = QStringLiteral("all");
    QString m_tone;
    QString m_currentEmoji;
};

} // namespace tembrel
