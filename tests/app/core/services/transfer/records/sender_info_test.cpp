/*
 * Checks how a sender's identity is written to JSON and read back by two readers. fromRegisterJson
 * takes the full set of identity keys plus an address given by the caller, while
 * fromPrepareUploadJson leaves avatar, emoji, colour and address empty. Both replace missing or
 * unacceptable values with defaults or cut them to a limit, but throw on a wrong JSON type.
 * SenderInfo::of builds the same record from a discovered peer, and its bytes must survive a round
 * trip.
 */
#include "core/services/transfer/records/sender_info.h"
#include "tests/app/qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using tembrel::Json;
using tembrel::SenderInfo;
namespace json = tembrel::json;

namespace {

// The address is set so that the tests can show it missing from the JSON; deviceModel is left
// unset.
SenderInfo sender()
{
    SenderInfo s;
    s.alias = QStringLiteral("Sala");
    s.deviceType = tembrel::TemDeviceType::desktop;
    s.fingerprint = QStringLiteral("0123456789abcdef0123456789abcdef");
    s.port = 54317;
    s.protocol = QStringLiteral("http");
    s.ip = QStringLiteral("192.168.1.5");
    return s;
}

// The result is dereferenced unchecked, so the text must be valid JSON.
Json object(const char *text)
{
    return *json::parse(std::string_view(text));
}

} // namespace

TEST(SenderInfo, WritesOptionalKeysOnlyWhenNotEmptyAndNeverTheAddress)
{
    SenderInfo s = sender();
    // An unset deviceModel is written as null, whereas an empty avatar, emoji or colour leaves its
    // key out.
    EXPECT_EQ(json::dumpBytes(s.toJson()),
              QByteArray(R"({"alias":"Sala","version":"1.0","deviceModel":null,"deviceType":"desktop",)"
                         R"("fingerprint":"0123456789abcdef0123456789abcdef","port":54317,"protocol":"http"})"));
    s.emoji = QStringLiteral("🦊");
    s.deviceModel = QStringLiteral("Debian 12");
    EXPECT_EQ(json::dumpBytes(s.toJson()),
              QByteArray(R"({"alias":"Sala","version":"1.0","deviceModel":"Debian 12","deviceType":"desktop",)"
                         R"("fingerprint":"0123456789abcdef0123456789abcdef","port":54317,"protocol":"http",)"
                         R"("emoji":"🦊"})"));
    s.avatarHash = QStringLiteral("abc");
    s.colorTag = QStringLiteral("0686D4");
    // Only the tail from "protocol" on is compared. It shows the fixed order of the optional keys,
    // whatever order they were set in.
    EXPECT_EQ(json::dump(s.toJson()).substr(json::dump(s.toJson()).find("\"protocol\"")),
              R"("protocol":"http","avatarHash":"abc","emoji":"🦊","colorTag":"0686D4"})");
}

TEST(SenderInfo, RegisterBodyDefaults)
{
    // A missing key and a null one must give the same defaults.
    for (const char *body : {"{}", R"({"alias":null,"deviceModel":null,"deviceType":null,"fingerprint":null,)"
                                   R"("port":null,"protocol":null,"avatarHash":null,"emoji":null,"colorTag":null})"}) {
        const SenderInfo s = SenderInfo::fromRegisterJson(object(body), std::nullopt);
        EXPECT_EQ(s.alias, QStringLiteral("Unknown"));
        EXPECT_EQ(s.deviceModel, std::nullopt);
        EXPECT_EQ(s.deviceType, tembrel::TemDeviceType::desktop);
        EXPECT_EQ(s.fingerprint, QString());
        EXPECT_EQ(s.port, 54317);
        EXPECT_EQ(s.protocol, QStringLiteral("http"));
        EXPECT_EQ(s.ip, std::nullopt);
        EXPECT_TRUE(s.avatarHash.isEmpty() && s.emoji.isEmpty() && s.colorTag.isEmpty());
    }
}

TEST(SenderInfo, RegisterBodyReadsEveryIdentityKeyAndTheAddress)
{
    // A number under "version" does not fail the read, unlike a wrong type under the identity
    // keys.
    const SenderInfo s = SenderInfo::fromRegisterJson(
        object(R"({"alias":"Cocina","fingerprint":"fp","deviceModel":"Pixel","deviceType":"mobile","port":5000,)"
               R"("protocol":"https","emoji":"🍳","colorTag":"#10B981","avatarHash":"a1","version":5})"),
        QStringLiteral("10.0.0.9"));
    EXPECT_EQ(s.alias, QStringLiteral("Cocina"));
    EXPECT_EQ(s.fingerprint, QStringLiteral("fp"));
    EXPECT_EQ(s.deviceModel, QStringLiteral("Pixel"));
    EXPECT_EQ(s.deviceType, tembrel::TemDeviceType::mobile);
    EXPECT_EQ(s.port, 5000);
    EXPECT_EQ(s.protocol, QStringLiteral("https"));
    EXPECT_EQ(s.ip, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(s.emoji, QStringLiteral("🍳"));
    // The leading "#" is dropped, so the colour is kept as bare hex digits.
    EXPECT_EQ(s.colorTag, QStringLiteral("10B981"));
    EXPECT_EQ(s.avatarHash, QStringLiteral("a1"));
}

// A peer's identity reaches screens, logs and the stored history: it is bounded like discovery's.
TEST(SenderInfo, IdentityPassesThroughThePeerFieldLimits)
{
    const std::string hugeAlias(1 << 20, 'A');
    Json body = Json::object();
    // The escape character makes this a terminal colour sequence, which must not reach a log
    // intact.
    body["alias"] = "\x1b[31m" + hugeAlias;
    body["deviceModel"] = std::string(100, 'm') + "\n";
    body["fingerprint"] = std::string(300, 'f');
    body["deviceType"] = "toaster";
    body["port"] = 70000;
    body["protocol"] = "javascript";
    body["avatarHash"] = "../../etc";
    body["emoji"] = std::string(40, 'e');
    body["colorTag"] = "red";
    // The same limits have to hold in both readers.
    for (const SenderInfo &s :
         {SenderInfo::fromRegisterJson(body, std::nullopt), SenderInfo::fromPrepareUploadJson(body)}) {
        // The escape character is dropped and the rest cut to 64 characters: the 4 of "[31m" plus
        // 60 of the million or so that follow.
        EXPECT_EQ(s.alias, QStringLiteral("[31m") + QString(60, u'A'));
        // 100 characters are cut to 64, and the line break is gone.
        EXPECT_EQ(s.deviceModel, QString(64, u'm'));
        EXPECT_EQ(s.fingerprint, QString(128, u'f'));
        EXPECT_EQ(s.deviceType, tembrel::TemDeviceType::unknown) << "as a datagram reads it";
        // 70000 is above 65535, the highest port, so the default takes its place instead of an
        // error.
        EXPECT_EQ(s.port, 54317);
        EXPECT_EQ(s.protocol, QStringLiteral("http"));
        // A path, an overlong text and a colour name are emptied rather than cut. The
        // prepare-upload reader leaves these fields empty in any case.
        EXPECT_TRUE(s.avatarHash.isEmpty() && s.emoji.isEmpty() && s.colorTag.isEmpty());
        // The unknown kind is kept in memory but goes out as "desktop".
        EXPECT_EQ(s.toJson()["deviceType"], "desktop");
    }
}

TEST(SenderInfo, PrepareUploadIdentityLeavesAvatarEmojiAndColourEmpty)
{
    const SenderInfo s = SenderInfo::fromPrepareUploadJson(
        object(R"({"alias":"Sala","avatarHash":"abc","emoji":"🦊","colorTag":"0686D4","port":8080})"));
    EXPECT_EQ(s.alias, QStringLiteral("Sala"));
    EXPECT_EQ(s.port, 8080);
    EXPECT_TRUE(s.avatarHash.isEmpty() && s.emoji.isEmpty() && s.colorTag.isEmpty());
    // This reader takes no address, so the field stays unset.
    EXPECT_EQ(s.ip, std::nullopt);
}

TEST(SenderInfo, WrongTypesFailTheRead)
{
    // A value of the right type but out of range falls back to a default, but a wrong type throws.
    // For the port, 8080.0 is a wrong type too, because a float is not accepted even when it is
    // whole.
    for (const char *body :
         {R"({"alias":1})", R"({"deviceModel":true})", R"({"deviceType":[]})", R"({"fingerprint":{}})",
          R"({"port":"8080"})", R"({"port":8080.0})", R"({"port":1e30})", R"({"protocol":1})", R"({"emoji":1})"}) {
        EXPECT_THROW(SenderInfo::fromRegisterJson(object(body), std::nullopt), std::runtime_error) << body;
    }
    // The body itself must be an object.
    EXPECT_THROW(SenderInfo::fromRegisterJson(Json::array(), std::nullopt), std::runtime_error);
    // Keys the prepare-upload reader ignores cannot fail it.
    EXPECT_NO_THROW(SenderInfo::fromPrepareUploadJson(object(R"({"emoji":1,"version":2})")));
}

// A sender built from a peer as discovery knows it (a found peer, a probe result) goes out as one that reads it
// back would have it: version 1.0 whatever the peer announced, and the unknown kind as "desktop".
TEST(SenderInfo, BuiltFromAPeerWritesTheSameBytesItReadsBackTo)
{
    using tembrel::TemDeviceType;
    tembrel::PeerIdentity peer;
    peer.alias = QStringLiteral("Sala");
    // Differs from the "1.0" that is sent, so copying the peer's version would show up.
    peer.version = QStringLiteral("2.1");
    peer.fingerprint = QStringLiteral("fp");
    peer.port = 5000;
    peer.protocol = QStringLiteral("https");
    peer.emoji = QStringLiteral("🦊");
    // The expected text is cut around the device type, the only part that changes between the
    // kinds.
    const QByteArray head = R"({"alias":"Sala","version":"1.0","deviceModel":null,"deviceType":")";
    const QByteArray tail = R"(","fingerprint":"fp","port":5000,"protocol":"https","emoji":"🦊"})";
    const std::pair<TemDeviceType, const char *> kinds[] = {
        {TemDeviceType::mobile, "mobile"}, {TemDeviceType::desktop, "desktop"},
        {TemDeviceType::web, "web"},       {TemDeviceType::headless, "headless"},
        {TemDeviceType::server, "server"}, {TemDeviceType::unknown, "desktop"}};
    for (const auto &[kind, wire] : kinds) {
        peer.deviceType = kind;
        const SenderInfo s = SenderInfo::of(peer, QStringLiteral("10.0.0.9"));
        EXPECT_EQ(s.version, QStringLiteral("1.0")) << wire;
        EXPECT_EQ(s.ip, QStringLiteral("10.0.0.9")) << wire;
        const QByteArray bytes = json::dumpBytes(s.toJson());
        EXPECT_EQ(bytes, head + wire + tail);
        // The address is not in the bytes, so it has to be handed in again for the two records to
        // be equal.
        SenderInfo again = SenderInfo::fromRegisterJson(*json::parse(bytes), s.ip);
        EXPECT_EQ(again, s) << wire;
        // Writing what was read gives the same bytes, so repeated trips do not alter the identity.
        EXPECT_EQ(json::dumpBytes(again.toJson()), bytes);
    }
}
