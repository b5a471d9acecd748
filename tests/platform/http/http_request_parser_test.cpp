#include "platform/http/http_request.h"
#include "platform/http/http_request_parser.h"

#include <gtest/gtest.h>

#include <string>

using namespace tembrel;
using namespace std::string_literals;

namespace {

struct ParseCase
{
    const char *name;
    std::string bytes;
    ParseStatus status;
    int errorStatus = 0;
    std::string body = {};
};

std::string head(const std::string &fields, const std::string &line = "POST /u HTTP/1.1")
{
    return line + "\r\nHost: h\r\n" + fields + "\r\n";
}

const ParseCase kCases[] = {
    {"plain get", head("", "GET /a?b=c HTTP/1.1"), ParseStatus::Complete},
    {"head not ended", "GET / HTTP/1.1\r\nHost: h\r\n", ParseStatus::Incomplete},
    {"request line only", "GET / HT", ParseStatus::Incomplete},
    {"head method", head("", "HEAD /f HTTP/1.1"), ParseStatus::Complete},
    {"no length means no body", head("") + "junk", ParseStatus::Complete},
    {"content length", head("Content-Length: 5\r\n") + "hello", ParseStatus::Complete, 0, "hello"},
    {"content length short", head("Content-Length: 5\r\n") + "hel", ParseStatus::Incomplete},
    {"duplicate equal lengths", head("Content-Length: 5\r\nContent-Length: 5\r\n") + "hello", ParseStatus::Complete, 0,
     "hello"},
    {"conflicting lengths", head("Content-Length: 5\r\nContent-Length: 6\r\n") + "hello!", ParseStatus::Error, 400},
    {"length list that conflicts", head("Content-Length: 5, 6\r\n") + "hello!", ParseStatus::Error, 400},
    {"negative length", head("Content-Length: -1\r\n"), ParseStatus::Error, 400},
    {"length not a number", head("Content-Length: 5x\r\n"), ParseStatus::Error, 400},
    {"chunked then length", head("Transfer-Encoding: chunked\r\nContent-Length: 5\r\n") + "5\r\nhello\r\n0\r\n\r\n",
     ParseStatus::Error, 400},
    {"length then chunked", head("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n") + "5\r\nhello\r\n0\r\n\r\n",
     ParseStatus::Error, 400},
    {"unknown coding alone", head("Transfer-Encoding: gzip\r\n") + "hello", ParseStatus::Error, 400},
    {"unsupported coding before chunked", head("Transfer-Encoding: gzip, chunked\r\n"), ParseStatus::Error, 501},
    {"chunked in HTTP/1.0", head("Transfer-Encoding: chunked\r\n", "POST /u HTTP/1.0"), ParseStatus::Error, 400},
    {"pipelined junk after a bodiless request", head("", "GET / HTTP/1.1") + "junk\nmore\n", ParseStatus::Complete},
    {"chunked", head("Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
     ParseStatus::Complete, 0, "hello world"},
    {"chunk extensions", head("Transfer-Encoding: chunked\r\n") + "5;a=b;c=\"d e\"\r\nhello\r\n0;z\r\n\r\n",
     ParseStatus::Complete, 0, "hello"},
    {"broken chunk extension", head("Transfer-Encoding: chunked\r\n") + "5;=\r\nhello\r\n0\r\n\r\n", ParseStatus::Error,
     400},
    {"chunk size not hex", head("Transfer-Encoding: chunked\r\n") + "5g\r\nhello\r\n0\r\n\r\n", ParseStatus::Error,
     400},
    {"chunked with trailer", head("Transfer-Encoding: chunked\r\n") + "2\r\nhi\r\n0\r\nX-T: 1\r\n\r\n",
     ParseStatus::Complete, 0, "hi"},
    {"empty chunked body with trailer", head("Transfer-Encoding: chunked\r\n") + "0\r\nX-T: 1\r\n\r\n",
     ParseStatus::Complete},
    {"chunked unfinished", head("Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n", ParseStatus::Incomplete},
    {"NUL in a field value", head("X-A: a\0b\r\n"s), ParseStatus::Error, 400},
    {"NUL in the target", head("", "GET /a\0b HTTP/1.1"s), ParseStatus::Error, 400},
    {"NUL in a field name", head("X-\0A: b\r\n"s), ParseStatus::Error, 400},
    {"bare LF everywhere", "GET / HTTP/1.1\nHost: h\n\n", ParseStatus::Error, 400},
    {"bare LF in the fields", "GET / HTTP/1.1\r\nHost: h\n\r\n", ParseStatus::Error, 400},
    {"space before colon", head("X-A : b\r\n"), ParseStatus::Error, 400},
    {"unknown version", head("", "GET / HTTP/2.0"), ParseStatus::Error, 400},
    {"oversized head", head("X-Big: " + std::string(20000, 'a') + "\r\n"), ParseStatus::Error, 431},
    {"oversized head in two parts",
     "GET /" + std::string(10000, 'a') + " HTTP/1.1\r\nX-Big: " + std::string(10000, 'b') + "\r\n\r\n",
     ParseStatus::Error, 431},
    {"oversized head still arriving", "GET / HTTP/1.1\r\nX-Big: " + std::string(20000, 'a'), ParseStatus::Error, 431},
};

class RequestParserTable : public testing::TestWithParam<ParseCase>
{
};

TEST_P(RequestParserTable, GivesTheExpectedOutcome)
{
    const ParseCase &c = GetParam();
    const RequestParseResult result = parseRequest(c.bytes);
    EXPECT_EQ(result.status, c.status) << result.errorText;
    EXPECT_EQ(result.errorStatus, c.errorStatus);
    if (c.status == ParseStatus::Complete) {
        EXPECT_EQ(result.body, c.body);
    }
}

// The connection feeds whatever has arrived and keeps what was not used; byte by byte must give the same outcome.
TEST_P(RequestParserTable, GivesTheSameOutcomeFedByteByByte)
{
    const ParseCase &c = GetParam();
    const RequestParseResult whole = parseRequest(c.bytes);
    HttpRequestParser parser;
    std::string pending;
    std::string body;
    std::size_t consumed = 0;
    for (char byte : c.bytes) {
        if (parser.failed() || parser.messageComplete())
            break;
        pending.push_back(byte);
        const std::size_t used = parser.feed(pending, [&body](std::string_view piece) { body.append(piece); });
        pending.erase(0, used);
        consumed += used;
    }
    if (whole.status == ParseStatus::Error) {
        EXPECT_TRUE(parser.failed());
        EXPECT_EQ(parser.errorStatus(), whole.errorStatus);
    } else if (whole.status == ParseStatus::Complete) {
        ASSERT_TRUE(parser.messageComplete());
        EXPECT_EQ(body, whole.body);
        EXPECT_EQ(consumed, whole.consumed);
    } else {
        EXPECT_FALSE(parser.failed());
        EXPECT_FALSE(parser.messageComplete());
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestParserTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ParseCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                             return name;
                         });

TEST(RequestParser, SplitsPathAndDecodesTheQuery)
{
    const RequestParseResult result =
        parseRequest(head("", "GET /api/x%20y?a=1+2&b=%41%42&c&d=&e=%zz&f=%E2%82%AC&&a=last&=v HTTP/1.1"));
    ASSERT_EQ(result.status, ParseStatus::Complete);
    const HttpRequest request = HttpRequest::fromHead(result.head, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(request.method(), u"GET");
    EXPECT_EQ(request.path(), u"/api/x%20y");
    EXPECT_EQ(request.query(QStringLiteral("a")), u"last");
    EXPECT_EQ(request.queryValues(QStringLiteral("a")), (QStringList{QStringLiteral("1 2"), QStringLiteral("last")}));
    EXPECT_EQ(request.query(QStringLiteral("b")), u"AB");
    EXPECT_EQ(request.query(QStringLiteral("c")), u"");
    EXPECT_EQ(request.query(QStringLiteral("d")), u"");
    EXPECT_EQ(request.query(QStringLiteral("e")), u"%zz");
    EXPECT_EQ(request.query(QStringLiteral("f")), QString(QChar(0x20AC)));
    EXPECT_EQ(request.query(QStringLiteral("")), u"v");
    EXPECT_FALSE(request.query(QStringLiteral("absent")).has_value());
    EXPECT_EQ(request.remoteAddress(), u"127.0.0.1");
}

TEST(RequestParser, KeepsRepeatedHeadersAndReadsFraming)
{
    const RequestParseResult result = parseRequest(
        head("x-pin: 1\r\nX-PIN: 2\r\nExpect: 100-continue\r\nContent-Length: 3\r\nConnection: close\r\n") + "abc");
    ASSERT_EQ(result.status, ParseStatus::Complete);
    EXPECT_TRUE(result.head.expectsContinue);
    EXPECT_FALSE(result.head.keepAlive);
    const HttpRequest request = HttpRequest::fromHead(result.head, {});
    EXPECT_EQ(request.headers().count("X-Pin"), 2);
    EXPECT_EQ(request.headers().value("x-pin"), QByteArray("1"));
    EXPECT_EQ(request.headers().values("X-PIN"), (QList<QByteArray>{"1", "2"}));
    EXPECT_EQ(request.contentLength(), 3);
    EXPECT_FALSE(request.isChunked());
}

TEST(RequestParser, StopsAtTheEndOfAPipelinedRequest)
{
    const std::string first = head("Content-Length: 2\r\n") + "ok";
    const RequestParseResult result = parseRequest(first + head("", "GET /next HTTP/1.1"));
    ASSERT_EQ(result.status, ParseStatus::Complete);
    EXPECT_EQ(result.consumed, first.size());
    EXPECT_EQ(result.body, "ok");
}

TEST(RequestParser, HttpOneZeroIsNotPersistentUnlessAsked)
{
    EXPECT_FALSE(parseRequest(head("", "GET / HTTP/1.0")).head.keepAlive);
    EXPECT_TRUE(parseRequest(head("Connection: keep-alive\r\n", "GET / HTTP/1.0")).head.keepAlive);
    EXPECT_TRUE(parseRequest(head("", "GET / HTTP/1.1")).head.keepAlive);
}

} // namespace
