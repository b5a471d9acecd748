/*
 * Holds the picker's category, tone and opening emoji, and works out the shown list from them on
 * each read, so there is no cached list to keep in step. Each setter returns early on an unchanged
 * value; otherwise it stores the value and emits the one shared `changed`, after which bindings
 * read the derived properties again.
 */
#include "features/onboarding/emoji_picker_model.h"

#include "features/onboarding/emoji_catalog.h"

namespace tembrel {

EmojiPickerModel::EmojiPickerModel(QObject *parent) : QObject(parent)
{
}

void EmojiPickerModel::setCategory(const QString &id)
{
    if (id == m_category || !categoryIds().contains(id))
        return;
    m_category = id;
    Q_EMIT changed();
}

void EmojiPickerModel::setTone(const QString &tone)
{
    // The empty tone is itself an entry of the list, so clearing the tone passes this check.
    if (tone == m_tone || !skinTones().contains(tone))
        return;
    m_tone = tone;
    Q_EMIT changed();
}

void EmojiPickerModel::setCurrentEmoji(const QString &emoji)
{
    if (emoji == m_currentEmoji)
        return;
    m_currentEmoji = emoji;
    Q_EMIT changed();
}

QStringList EmojiPickerModel::visible() const
{
    QStringList shown = emojiOfCategory(m_category);
    // Toning in place alters only this local copy; the catalog keeps its plain emoji.
    for (QString &emoji : shown)
        emoji = withSkinTone(emoji, m_tone);
    return shown;
}

QString EmojiPickerModel::toneLabelKey() const
{
    return skinToneLabelKey(m_tone);
}

QStringList EmojiPickerModel::categoryIds() const
{
    QStringList ids;
    for (const EmojiCategory &category : emojiCategories())
        ids.append(category.id);
    return ids;
}

QStringList EmojiPickerModel::tones() const
{
    return skinTones();
}

QString EmojiPickerModel::categoryLabelKey(const QString &id) const
{
    for (const EmojiCategory &category : emojiCategories()) {
        if (category.id == id)
            return category.labelKey;
    }
    return {};
}

QString EmojiPickerModel::labelKeyOfTone(const QString &tone) const
{
    return skinToneLabelKey(tone);
}

bool EmojiPickerModel::isCurrent(const QString &emoji) const
{
    // Both sides may carry different tones, so the highlight stays on its cell when the tone
    // changes.
    return isEffectivelySameEmoji(emoji, m_currentEmoji);
}

} // namespace tembrel
