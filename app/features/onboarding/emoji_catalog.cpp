/*
 * Provides the emoji categories and the skin tones to choose from, and the text operations that go
 * with them. The tables are built on first use and then handed out by reference. Emoji are handled
 * as lists of code points, because both setting a tone and comparing two emoji depend on which
 * code point comes first and whether a tone follows it.
 */
#include "features/onboarding/emoji_catalog.h"

namespace tembrel {
namespace {

// Both ends belong to the range, which covers the same five tones that skinTones() lists.
constexpr char32_t kFirstModifier = 0x1F3FB;
constexpr char32_t kLastModifier = 0x1F3FF;

bool isSkinModifier(uint codePoint)
{
    return codePoint >= kFirstModifier && codePoint <= kLastModifier;
}

QString fromCodePoints(std::initializer_list<char32_t> codePoints)
{
    // QString holds UTF-16, so a code point above 0xFFFF takes two units: 0x1F4BB alone gives a
    // string of size 2. Character positions in the string are therefore not code point positions.
    return QString::fromUcs4(codePoints.begin(), qsizetype(codePoints.size()));
}

// Each emoji given as its code points; a trailing 0xFE0F is its variation selector.
QStringList emojiList(std::initializer_list<std::initializer_list<char32_t>> items)
{
    QStringList list;
    for (const auto &item : items)
        list.append(fromCodePoints(item));
    return list;
}

QList<EmojiCategory> makeCategories()
{
    // The first field of each entry is the id that emojiOfCategory() looks for. The order of the
    // entries is also the order in which their emoji appear under "all".
    QList<EmojiCategory> named{
        {QStringLiteral("tech"), QStringLiteral("onboarding.emoji.category_tech"),
         emojiList({{0x1F4BB},
                    {0x1F5A5, 0xFE0F},
                    {0x1F4F1},
                    {0x2328, 0xFE0F},
                    {0x1F5B1, 0xFE0F},
                    {0x1F3A7},
                    {0x1F4F7},
                    {0x1F3AE},
                    {0x1F4FA},
                    {0x1F6DC},
                    {0x1F4E1}})},
        {QStringLiteral("cool"), QStringLiteral("onboarding.emoji.category_cool"),
         emojiList({{0x1F680},
                    {0x26A1},
                    {0x1FA90},
                    {0x1F31F},
                    {0x1F525},
                    {0x1F48E},
                    {0x1F6F0, 0xFE0F},
                    {0x1F916},
                    {0x1F47E}})},
        {QStringLiteral("animals"), QStringLiteral("onboarding.emoji.category_animals"),
         emojiList({{0x1F431},
                    {0x1F436},
                    {0x1F98A},
                    {0x1F43C},
                    {0x1F981},
                    {0x1F42F},
                    {0x1F438},
                    {0x1F984},
                    {0x1F435},
                    {0x1F428},
                    {0x1F427},
                    {0x1F989}})},
        {QStringLiteral("nature"), QStringLiteral("onboarding.emoji.category_nature"),
         emojiList({{0x1F332},
                    {0x1F338},
                    {0x1F33A},
                    {0x1F33B},
                    {0x1F337},
                    {0x1F339},
                    {0x1F340},
                    {0x1F335},
                    {0x1F334},
                    {0x1F341}})},
        {QStringLiteral("fun"), QStringLiteral("onboarding.emoji.category_fun"),
         emojiList({{0x1F4DA},
                    {0x1F3A8},
                    {0x1F3AD},
                    {0x1F3AA},
                    {0x1F355},
                    {0x1F369},
                    {0x2615},
                    {0x1F382},
                    {0x1F381},
                    {0x26BD}})},
        {QStringLiteral("travel"), QStringLiteral("onboarding.emoji.category_travel"),
         emojiList({{0x2708, 0xFE0F}, {0x1F697}, {0x1F3E0}, {0x1F30E}, {0x1F3D4, 0xFE0F}, {0x1F3D6, 0xFE0F}})},
        {QStringLiteral("human"), QStringLiteral("onboarding.emoji.category_human"),
         emojiList({{0x1F463},
                    {0x1F9B6},
                    {0x1F44B},
                    {0x1F91A},
                    {0x270B},
                    {0x1F590, 0xFE0F},
                    {0x1F44D},
                    {0x270C, 0xFE0F},
                    {0x1F918}})},
    };
    // "all" is collected from the named categories, so an emoji added to one of them turns up here
    // without further work. It has to be filled before it is prepended, while the list holds just
    // the named ones. Duplicates are not removed, so an emoji listed in two categories would
    // appear twice.
    EmojiCategory all{QStringLiteral("all"), QStringLiteral("onboarding.emoji.category_all"), {}};
    for (const EmojiCategory &category : named)
        all.emoji += category.emoji;
    named.prepend(std::move(all));
    return named;
}

// The text with a skin tone in second place set aside.
QList<uint> reduced(const QString &emoji)
{
    QList<uint> codePoints = emoji.toUcs4();
    // The size test must come first, as it keeps index 1 in range for empty and single code point
    // text. resize(1) then leaves the first code point alone: 0x1F44B 0x1F3FD becomes 0x1F44B. A
    // second code point that is not a tone stays.
    if (codePoints.size() >= 2 && isSkinModifier(codePoints[1]))
        codePoints.resize(1);
    return codePoints;
}

} // namespace

const QList<EmojiCategory> &emojiCategories()
{
    // Initialised once, on the first call, and kept until the program ends, so the returned
    // reference stays valid for callers.
    static const QList<EmojiCategory> categories = makeCategories();
    return categories;
}

QStringList emojiOfCategory(const QString &id)
{
    // Ids are compared exactly, including case; an unknown one gives an empty list.
    for (const EmojiCategory &category : emojiCategories()) {
        if (category.id == id)
            return category.emoji;
    }
    return {};
}

const QStringList &skinTones()
{
    // The empty string in first place means no tone. The position of each tone is its index into
    // the keys of skinToneLabelKey(), so the two lists must change together.
    static const QStringList tones{QString(),
                                   fromCodePoints({0x1F3FB}),
                                   fromCodePoints({0x1F3FC}),
                                   fromCodePoints({0x1F3FD}),
                                   fromCodePoints({0x1F3FE}),
                                   fromCodePoints({0x1F3FF})};
    return tones;
}

QString skinToneLabelKey(const QString &tone)
{
    static const QStringList keys{
        QStringLiteral("onboarding.skin_tone.tone_default"), QStringLiteral("onboarding.skin_tone.light"),
        QStringLiteral("onboarding.skin_tone.medium_light"), QStringLiteral("onboarding.skin_tone.medium"),
        QStringLiteral("onboarding.skin_tone.medium_dark"),  QStringLiteral("onboarding.skin_tone.dark")};
    // 0x1F3FD is at index 3 and gives the "medium" key. indexOf() returns -1 for a text that is
    // not in the list, and that falls back to the default key.
    const qsizetype index = skinTones().indexOf(tone);
    return keys[index < 0 ? 0 : index];
}

QString withSkinTone(const QString &emoji, const QString &tone)
{
    const QList<uint> codePoints = emoji.toUcs4();
    // Without a tone the emoji is returned unchanged, so a tone it already carries stays.
    if (tone.isEmpty() || codePoints.isEmpty())
        return emoji;
    // Just the first code point is kept, which drops a variation selector or an earlier tone:
    // 0x1F590 0xFE0F with the tone 0x1F3FD gives 0x1F590 0x1F3FD. The cast is there because
    // toUcs4() yields uint while fromUcs4() takes char32_t.
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), 1) + tone;
}

bool isEffectivelySameEmoji(const QString &a, const QString &b)
{
    // 0x1F44D with 0x1F3FB and 0x1F44D with 0x1F3FF both reduce to 0x1F44D and so compare equal.
    return reduced(a) == reduced(b);
}

} // namespace tembrel
