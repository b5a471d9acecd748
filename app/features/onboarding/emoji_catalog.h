#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tembrel {

// One chip of the emoji picker: its fixed id, the text key of its label and its emoji.
struct EmojiCategory
{
    QString id;
    QString labelKey;
    QStringList emoji;
};

// The eight categories in chip order; "all" first, holding the other seven joined in order.
const QList<EmojiCategory> &emojiCategories();
// The emoji of a category; none for an unknown id.
QStringList emojiOfCategory(const QString &id);

// The skin tones in button order: "" (no tone), then the modifiers U+1F3FB to U+1F3FF.
const QStringList &skinTones();
// The text key of a tone's label; the no-tone label for any text that is not a modifier.
QString skinToneLabelKey(const QString &tone);

// The emoji modifier sequence: the first code point of `emoji` followed by `tone`; `emoji` itself without a
// tone. A variation selector after the first code point is not carried over.
QString withSkinTone(const QString &emoji, const QString &tone);
// Whether two emoji are the same once a skin tone in second place is set aside.
bool isEffectivelySameEmoji(const QString &a, const QString &b);

} // namespace tembrel
