/*
 * Pins the JSON datagram that devices exchange to find each other, in both directions. Encoding is
 * compared byte for byte, key order included, while decoding is checked for defaults, field limits
 * and rejection. Two kinds of bad input are kept apart: a value of the right type but out of
 * bounds is repaired or emptied, whereas a wrong type makes the whole datagram unreadable, except
 * for the port, which falls back to its default. The tests start from sample() or from literal
 * text passed through decode().
 */
#include "core/services/discovery/records/announce_message.h"

#include "tests/app/qt_printers.h"

#include <gtest/gtest.h>

using tembrel::AnnounceMessage;
using tembrel::TemDeviceType;
namespace TemDeviceTypeX = tembrel::TemDeviceTypeX;

namespace {

// Leaves download and announce at their defaults, which the encoding test shows to be false and
// true. Tests change fields on their own copy.
AnnounceMessage sample()
{
    AnnounceMessage m;
    m.alias = QStringLiteral("Sala");
    m.deviceModel = QStringLiteral("Debian 12");
    m.deviceType = TemDeviceType::desktop;
    m.fingerprint = QStringLiteral("0123456789abcdef0123456789abcdef");
    m.port = 54317;
    m.protocol = QStringLiteral("https");
    m.version = QStringLiteral("1.0");
    m.emoji = QStringLiteral("🦊");
    m.colorTag = QStringLiteral("0686D4");
    m.avatarHash = QStringLiteral("abc123");
    return m;
}

// QByteArray measures the text up to its first NUL, so this helper can't carry input with an
// embedded zero byte.
std::optional<AnnounceMessage> decode(const char *text)
{
    return AnnounceMessage::tryDecode(QByteArray(text));
}

} // namespace

TEST(TemDeviceType, WireNames)
{
    EXPECT_EQ(TemDeviceTypeX::fromWire(QStringLiteral("mobile")), TemDeviceType::mobile);
    EXPECT_EQ(TemDeviceTypeX::fromWire(QStringLiteral("server")), TemDeviceType::server);
    // Wire names are case-sensitive: "Mobile" is not "mobile" and falls to unknown.
    EXPECT_EQ(TemDeviceTypeX::fromWire(QStringLiteral("Mobile")), TemDeviceType::unknown);
    EXPECT_EQ(TemDeviceTypeX::fromWire(QStringLiteral("unknown")), TemDeviceType::unknown);
    EXPECT_EQ(TemDeviceTypeX::fromWire(std::nullopt), TemDeviceType::unknown);
    EXPECT_EQ(TemDeviceTypeX::toWire(TemDeviceType::headless), QStringLiteral("headless"));
    // unknown is written as "desktop", so it doesn't survive a round trip: a message sent with
    // unknown is read back as desktop.
    EXPECT_EQ(TemDeviceTypeX::toWire(TemDeviceType::unknown), QStringLiteral("desktop"));
}

TEST(AnnounceMessage, EncodesKeysInDatagramOrder)
{
    EXPECT_EQ(
        sample().encode(),
        QByteArray(R"({"alias":"Sala","version":"1.0","deviceModel":"Debian 12","deviceType":"desktop",)"
                   R"("fingerprint":"0123456789abcdef0123456789abcdef","port":54317,"protocol":"https",)"
                   R"("download":false,"announce":true,"avatarHash":"abc123","emoji":"🦊","colorTag":"0686D4"})"));

    // Clearing the three look fields drops their keys, leaving 12 - 3 = 9. An absent deviceModel
    // behaves differently: its key stays and carries null.
    AnnounceMessage bare = sample();
    bare.deviceModel.reset();
    bare.deviceType = TemDeviceType::unknown;
    bare.emoji.clear();
    bare.colorTag.clear();
    bare.avatarHash.clear();
    const AnnounceMessage answer = bare.asAnswer();
    EXPECT_EQ(answer.toJson().size(), 9u);
    EXPECT_EQ(answer.encode(),
              QByteArray(R"({"alias":"Sala","version":"1.0","deviceModel":null,"deviceType":"desktop",)"
                         R"("fingerprint":"0123456789abcdef0123456789abcdef","port":54317,)"
                         R"("protocol":"https","download":false,"announce":false})"));
    // asAnswer() works on a copy, so the source message still announces.
    EXPECT_TRUE(bare.announce);
}

TEST(AnnounceMessage, WritesEachLookKeyOnlyWhenItHasAValue)
{
    struct Case
    {
        QString avatarHash, emoji, colorTag;
        const char *tail;
    };
    // Each tail starts at "announce", where the output begins to vary. Matching up to the closing
    // brace also proves that no empty look key slipped in, and the last case shows that a gap in
    // the middle leaves the order of the others intact.
    const Case cases[] = {
        {{}, {}, {}, R"("announce":true})"},
        {QStringLiteral("abc123"), {}, {}, R"("announce":true,"avatarHash":"abc123"})"},
        {{}, QStringLiteral("🦊"), {}, R"("announce":true,"emoji":"🦊"})"},
        {{}, {}, QStringLiteral("0686D4"), R"("announce":true,"colorTag":"0686D4"})"},
        {QStringLiteral("abc123"),
         {},
         QStringLiteral("0686D4"),
         R"("announce":true,"avatarHash":"abc123","colorTag":"0686D4"})"},
    };
    for (const Case &c : cases) {
        AnnounceMessage m = sample();
        m.avatarHash = c.avatarHash;
        m.emoji = c.emoji;
        m.colorTag = c.colorTag;
        const QByteArray bytes = m.encode();
        EXPECT_TRUE(bytes.startsWith(R"({"alias":"Sala","version":"1.0","deviceModel":"Debian 12",)"))
            << bytes.toStdString();
        EXPECT_TRUE(bytes.endsWith(R"("protocol":"https","download":false,)" + QByteArray(c.tail)))
            << bytes.toStdString();
        // Keys left out come back as empty strings, so the decoded message equals the one encoded.
        EXPECT_EQ(AnnounceMessage::tryDecode(bytes), m);
    }
}

TEST(AnnounceMessage, RoundTrips)
{
    EXPECT_EQ(AnnounceMessage::tryDecode(sample().encode()), sample());
}

TEST(AnnounceMessage, DefaultsForAbsentAndNullKeys)
{
    // The first text has no keys and the second sets each known key to null; both must give the
    // same defaults. The extra "other" key shows that unknown keys are ignored.
    for (const char *text : {"{}", R"({"alias":null,"version":null,"deviceModel":null,"deviceType":null,)"
                                   R"("fingerprint":null,"port":null,"protocol":null,"download":null,)"
                                   R"("announce":null,"avatarHash":null,"emoji":null,"colorTag":null,"other":[1]})"}) {
        const auto m = decode(text);
        ASSERT_TRUE(m) << text;
        EXPECT_EQ(m->alias, QStringLiteral("Unknown"));
        EXPECT_EQ(m->version, QStringLiteral("1.0"));
        EXPECT_EQ(m->deviceModel, std::nullopt);
        EXPECT_EQ(m->deviceType, TemDeviceType::unknown);
        EXPECT_EQ(m->fingerprint, QString());
        EXPECT_EQ(m->port, 54317);
        EXPECT_EQ(m->protocol, QStringLiteral("http"));
        EXPECT_FALSE(m->download);
        EXPECT_TRUE(m->announce);
        EXPECT_TRUE(m->avatarHash.isEmpty() && m->emoji.isEmpty() && m->colorTag.isEmpty());
    }
}

TEST(AnnounceMessage, ReadsThroughTheFieldLimits)
{
    // Traces the limits through one datagram. The alias loses its control character and outer
    // spaces, the 17-character version is cut to 16 and so ends in a dot, and the 17-unit emoji is
    // emptied rather than cut. The avatar hash with a leading space is emptied, not trimmed, and
    // the colour loses its "#".
    const auto m = decode(R"({"alias":"  Sa\u0007la  ","version":"1.0.0.0.0.0.0.0.0","deviceType":"Mobile",)"
                          R"("fingerprint":" fp ","port":"8080","protocol":"HTTPS ","avatarHash":" abc",)"
                          R"("emoji":"12345678901234567","colorTag":"#abcdef"})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->alias, QStringLiteral("Sala"));
    EXPECT_EQ(m->version, QStringLiteral("1.0.0.0.0.0.0.0."));
    EXPECT_EQ(m->deviceType, TemDeviceType::unknown);
    EXPECT_EQ(m->fingerprint, QStringLiteral("fp"));
    EXPECT_EQ(m->port, 8080);
    EXPECT_EQ(m->protocol, QStringLiteral("https"));
    EXPECT_EQ(m->avatarHash, QString());
    EXPECT_EQ(m->emoji, QString());
    EXPECT_EQ(m->colorTag, QStringLiteral("abcdef"));

    EXPECT_EQ(decode(R"({"port":8080.0})")->port, 8080);
    // A fractional, zero, too large or boolean port gives the default and leaves the rest of the
    // message readable.
    for (const char *port : {R"({"port":8080.5})", R"({"port":0})", R"({"port":70000})", R"({"port":true})"})
        EXPECT_EQ(decode(port)->port, 54317) << port;
}

TEST(AnnounceMessage, WrongTypesMakeTheDatagramUnreadable)
{
    // One wrong type per text, so each field is proved to reject on its own. Port is missing here
    // because it tolerates wrong types.
    for (const char *text : {R"({"alias":5})", R"({"version":1.0})", R"({"deviceModel":{}})", R"({"deviceType":1})",
                             R"({"fingerprint":[]})", R"({"protocol":false})", R"({"download":"true"})",
                             R"({"announce":1})", R"({"avatarHash":1})", R"({"emoji":1})", R"({"colorTag":1})"}) {
        EXPECT_EQ(decode(text), std::nullopt) << text;
        // The same input makes fromJson throw, while tryDecode reports it as nullopt. Code that
        // calls fromJson directly has to catch.
        EXPECT_THROW(AnnounceMessage::fromJson(*tembrel::json::parse(std::string_view(text))), std::runtime_error)
            << text;
    }
}

TEST(AnnounceMessage, TryDecodeNeverThrows)
{
    // Covers valid JSON that isn't an object, cut-off text, a second value after the first, and
    // bytes that aren't UTF-8.
    for (const char *text : {"", "[]", "\"text\"", "42", "null", "{", "{\"alias\":\"a\"} {}", "\xff\xfe"})
        EXPECT_EQ(decode(text), std::nullopt) << text;
    // A hundred thousand open brackets must end in nullopt too; a parser recursing once per level
    // could exhaust the stack here.
    EXPECT_EQ(AnnounceMessage::tryDecode(QByteArray(100'000, '[')), std::nullopt);
}
