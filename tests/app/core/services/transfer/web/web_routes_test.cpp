/*
 * Drives the web receiver's HTTP routes over real sockets: the page and its fonts, listing,
 * download, the one-shot upload and the chunked upload that can resume. The fixture starts a
 * server with the routes installed, and the tests compare the answers with the files in the
 * receive folder. A chunked upload gathers its slices in a part file named after its id and gets
 * its final name with the last byte, while a one-shot upload keeps its part beside the final name.
 * Several tests send half a body or hold the worker pool to catch a request midway.
 */
#include "core/services/transfer/web/web_receiver_routes.h"

#include "core/services/transfer/web/web_page.h"
#include "tests/app/core/services/transfer/receive/server_fixture.h"
#include "tests/support/worker_pool_hold.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <limits>

namespace tembrel::test {
namespace {

using namespace std::chrono_literals;

const QByteArray kApi = "/api/tembrel/v1/";

// The waits and limits at the end of the class are copied into the config by startWeb(), so a test
// that needs other values has to set them before that call.
class WebRoutesTest : public ServerFixture
{
protected:
    // The routes are installed even with `enabled` false. The switch belongs to the server, so a
    // test can turn it later without installing anything again.
    void startWeb(bool enabled = true)
    {
        startServer();
        WebReceiverConfig config;
        config.assetsDir = home.path() + QStringLiteral("/assets");
        config.supersedeWait = supersedeWait;
        config.pinFailureDelayStep = pinDelayStep;
        // Asks the member at each call instead of copying it, so a test may replace freeSpace
        // while the server is running.
        config.freeSpace = [this](const QString &) { return freeSpace(); };
        config.discardLimit = discardLimit;
        config.discardTimeLimit = discardTimeLimit;
        installWebReceiverRoutes(*server, config);
        server->setWebReceiverEnabled(enabled);
    }

    // Makes the folders on the way, so a nested path can be given directly. The file is closed on
    // return, which puts its bytes on disk before a request asks for them.
    void writeFile(const QString &relative, const QByteArray &bytes)
    {
        const QString path = receiveDir + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened gives a marker text, so a comparison can tell a missing file
    // from an empty one.
    QByteArray readFile(const QString &relative)
    {
        QFile file(receiveDir + u'/' + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The query goes out as given, so the caller has to percent-encode it. Refusals are parsed as
    // well, since they carry JSON too, often with the number of bytes the server holds.
    Json chunk(const QByteArray &query, const QByteArray &body, int expectedStatus)
    {
        const std::optional<RawResponse> reply = call("POST", kApi + "web-upload-chunk?" + query, body);
        EXPECT_TRUE(reply);
        if (!reply)
            return {};
        EXPECT_EQ(reply->status, expectedStatus) << query.constData() << " " << reply->body;
        return Json::parse(reply->body);
    }

    // Sends `count` listings with a wrong PIN at once from `local`; each must be answered with the same 401. Returns
    // how long each answer took, shortest first.
    std::vector<qint64> wrongPinsAtOnce(int count, const QHostAddress &local)
    {
        struct Pending
        {
            std::unique_ptr<RawHttpClient> client;
            QElapsedTimer clock;
            // Stays at -1 until the first bytes of the answer are seen, which also marks the
            // request as still waiting.
            qint64 elapsed = -1;
        };
        std::vector<Pending> pending(static_cast<std::size_t>(count));
        for (Pending &request : pending) {
            request.client = std::make_unique<RawHttpClient>(port, false, local);
            request.clock.start();
            // All requests go out before any answer is awaited, so the failures pile up on the
            // server instead of following one another.
            request.client->send("GET " + kApi + "web-list?pin=0000 HTTP/1.1\r\nHost: h\r\n\r\n");
        }
        EXPECT_TRUE(waitUntil(
            [&] {
                bool all = true;
                // Goes through all requests in each round, without stopping at the first that
                // still waits. Stopping there would read the clocks of later ones too late and
                // make their answers look slower than they were.
                for (Pending &request : pending) {
                    if (request.elapsed < 0 && request.client->socket().bytesAvailable() > 0)
                        request.elapsed = request.clock.elapsed();
                    all = all && request.elapsed >= 0;
                }
                return all;
            },
            30s));
        std::vector<qint64> times;
        for (Pending &request : pending) {
            const std::optional<RawResponse> reply = request.client->read();
            EXPECT_TRUE(reply);
            if (!reply)
                continue;
            EXPECT_EQ(reply->status, 401);
            EXPECT_EQ(reply->header("Content-Type"), "application/json; charset=utf-8");
            EXPECT_EQ(reply->body, R"({"error":"pin_required"})");
            times.push_back(request.elapsed);
        }
        // The server may take the requests in another order than they were sent. Sorted, the nth
        // time belongs to the nth delay whichever connection it came from.
        std::sort(times.begin(), times.end());
        return times;
    }

    // With no value given uploads go through, so only tests about space have to set this.
    std::function<std::optional<qint64>()> freeSpace = [] { return std::optional<qint64>(); };
    std::chrono::milliseconds supersedeWait = std::chrono::seconds(5);
    // A step of zero answers wrong PINs without delay, so the tests that send one in passing are
    // not slowed down.
    std::chrono::milliseconds pinDelayStep{0};
    // The longest refused body that is read to its end before the answer. It lies above the 4 MB
    // slices of the test that expects this, so those are waited for.
    qint64 discardLimit = 16 * 1024 * 1024;
    std::chrono::milliseconds discardTimeLimit = std::chrono::seconds(30);
};

// A chunk head announcing `length` body bytes and the first `first` of them, on a connection kept open.
std::unique_ptr<RawHttpClient> startChunk(quint16 port, const QByteArray &query, qint64 length, qint64 first)
{
    auto client = std::make_unique<RawHttpClient>(port, false);
    client->send("POST " + kApi + "web-upload-chunk?" + query + " HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                 QByteArray::number(length) + "\r\n\r\n" + QByteArray(first, 'b'));
    return client;
}

TEST_F(WebRoutesTest, SwitchedOffTheRoutesAnswerThePlain404ButThePreflightStill204)
{
    // The file exists, so the 404 for its download below comes from the switch and not from a
    // missing file.
    writeFile(QStringLiteral("a.txt"), "x");
    startWeb(false);
    for (const QByteArray &target :
         {QByteArray("/"), QByteArray("/web"), QByteArray("/assets/allura.ttf"), kApi + "web-list",
          kApi + "web-download?path=a.txt", kApi + "web-upload-status?uploadId=x"}) {
        SCOPED_TRACE(target.constData());
        const std::optional<RawResponse> reply = call("GET", target);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404);
        EXPECT_EQ(reply->body, R"({"error":"not_found"})");
    }
    EXPECT_TRUE(exchange("OPTIONS /web HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n")
                    .startsWith("HTTP/1.1 204 No Content\r\n"));

    // Turned on while the server runs: the same address now gives the page, without a restart or a
    // new installation of the routes.
    server->setWebReceiverEnabled(true);
    const std::optional<RawResponse> page = call("GET", "/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->header("Cache-Control"), "no-store");
    EXPECT_EQ(QByteArray::fromStdString(page->body), webPageHtml());
}

TEST_F(WebRoutesTest, FontsAreServedFromTheAssetFolderOr404)
{
    startWeb();
    const WebPageFont &asset = webPageFonts().front();
    const QByteArray target = QString(asset.requestPath).toUtf8();
    // The path is in the font table but the folder does not exist yet. The 404 then has an empty
    // body, unlike the JSON of the other routes.
    const std::optional<RawResponse> missing = call("GET", target);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "");

    QDir().mkpath(home.path() + QStringLiteral("/assets/fonts"));
    QFile font(home.path() + QStringLiteral("/assets/fonts/") + QString(asset.fileName));
    ASSERT_TRUE(font.open(QIODevice::WriteOnly));
    font.write("font bytes");
    // Closed before the request, because QFile buffers what is written and the server would
    // otherwise find an empty file.
    font.close();
    // The same request succeeds once the file is there, so the earlier miss must not have been
    // remembered.
    const std::optional<RawResponse> served = call("GET", target);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->header("Content-Type"), "font/ttf");
    EXPECT_EQ(served->header("Cache-Control"), "public, max-age=31536000, immutable");
    EXPECT_EQ(served->body, "font bytes");
}

TEST_F(WebRoutesTest, PinFromTheQueryElseTheHeader)
{
    startWeb();
    server->setActivePin(QStringLiteral("1234"));
    // In the fourth case the header holds the right PIN but the query a wrong one: the query
    // decides whenever it has a PIN. The last case begins with the right PIN and goes on, so the
    // whole text has to match and not just its start.
    const struct
    {
        QByteArray query;
        QByteArray header;
        int status;
    } cases[] = {
        {"", "", 401},
        {"?pin=1234", "", 200},
        {"", "x-tembrel-pin: 1234\r\n", 200},
        {"?pin=9999", "x-tembrel-pin: 1234\r\n", 401},
        {"?pin=12345", "", 401},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.query + c.header).constData());
        const std::optional<RawResponse> reply = call("GET", kApi + "web-list" + c.query, {}, c.header);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        if (c.status == 401) {
            EXPECT_EQ(reply->body, R"({"error":"pin_required"})");
        }
    }
}

TEST_F(WebRoutesTest, ChunkRouteRefusesBadRanges)
{
    startWeb();
    // In turn: an id of which nothing is left once the slash is dropped, an id of 129 characters,
    // an offset below zero, an offset past the total, no offset at all, and one that is not a
    // number.
    for (const QByteArray &query :
         {QByteArray("uploadId=%2F&offset=0&total=1"), "uploadId=" + QByteArray(129, 'a') + "&offset=0&total=1",
          QByteArray("uploadId=u&offset=-1&total=1"), QByteArray("uploadId=u&offset=2&total=1"),
          QByteArray("uploadId=u&total=1"), QByteArray("uploadId=u&offset=x&total=1")}) {
        EXPECT_EQ(chunk(query, "abc", 400), Json::parse(R"({"error":"bad_range"})"));
    }
    // The status route turns down the same id, but with an error of its own, as it has no range to
    // speak of.
    const std::optional<RawResponse> status = call("GET", kApi + "web-upload-status?uploadId=%2F");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 400);
    EXPECT_EQ(status->body, R"({"error":"bad_id"})");
}

// A chunk refused before its body is read is answered only once the body is in, however long: a browser still
// sending its slice then reads the answer instead of meeting a closed connection, and the connection stays usable.
TEST_F(WebRoutesTest, ChunkRefusedBeforeItsBodyIsAnsweredAfterTheBody)
{
    struct Case
    {
        const char *what;
        QByteArray query;
        int status;
        std::string answer;
    };
    // With a total of 9000000 a slice of 4 MB fits the announced size, so each of the last three
    // cases is refused for the reason named and not for its length.
    const Case cases[] = {
        {"bad range", "uploadId=%2F&offset=0&total=1&pin=1234", 400, R"({"error":"bad_range"})"},
        {"offset mismatch", "uploadId=m&offset=5&total=9000000&pin=1234", 409,
         R"({"error":"offset_mismatch","received":0})"},
        {"no space", "uploadId=s&offset=0&total=9000000&pin=1234", 507,
         R"({"error":"insufficient_storage","received":0})"},
        {"wrong PIN", "uploadId=p&offset=0&total=9000000&pin=0", 401, R"({"error":"pin_required"})"},
    };
    // So little space holds for all the cases. The mismatch and the wrong PIN still get their own
    // answers, which shows that those checks come before the one for space.
    freeSpace = [] { return std::optional<qint64>(1024); };
    startWeb();
    server->setActivePin(QStringLiteral("1234"));
    const qint64 length = 4 * 1024 * 1024;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Only half of the slice goes out. An answer or a closed connection during the 300 ms that
        // follow would mean the server had not waited for the rest.
        const auto client = startChunk(port, c.query, length, length / 2);
        spin(300ms);
        EXPECT_EQ(client->socket().bytesAvailable(), 0);
        ASSERT_EQ(client->socket().state(), QAbstractSocket::ConnectedState);
        client->send(QByteArray(length - length / 2, 'b'));
        const std::optional<RawResponse> answer = client->read();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        EXPECT_EQ(answer->body, c.answer);
        EXPECT_TRUE(answer->keepAlive);
        // Sent on the same connection. If bytes of the refused slice were left unread, the server
        // would take them for the start of this request.
        client->send("GET " + kApi + "web-upload-status?uploadId=m&pin=1234 HTTP/1.1\r\nHost: h\r\n\r\n");
        const std::optional<RawResponse> next = client->read();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->body, R"({"received":0})");
    }
}

// A refused slice too long or too slow to wait for is cut off with its answer.
TEST_F(WebRoutesTest, RefusedChunkThatCannotBeWaitedForIsCutOff)
{
    discardLimit = 1024 * 1024;
    discardTimeLimit = 300ms;
    startWeb();
    // One byte over the limit is too long to be waited for. Exactly the limit is still allowed,
    // but just 1024 bytes of it ever arrive, so the 300 ms run out.
    for (const qint64 length : {discardLimit + 1, discardLimit}) {
        SCOPED_TRACE(length);
        const auto client = startChunk(port, "uploadId=m&offset=5&total=9000000", length, 1024);
        const std::optional<RawResponse> answer = client->read();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 409);
        // The rest of the body is not read, so the connection cannot carry another request and has
        // to be closed.
        EXPECT_FALSE(answer->keepAlive);
        EXPECT_TRUE(client->waitClosed());
    }
}

TEST_F(WebRoutesTest, ChunkedUploadResumesRefusesMismatchesAndCompletesKeepingFolders)
{
    startWeb();
    const auto completed = collect(server->completed());
    const QByteArray name = "&name=docs%2Fa%3Ab.txt";
    // The id decodes to "ab/c d". The slash and the blank are dropped, so the upload is known as
    // abcd and the requests below reach the same part under that name.
    EXPECT_EQ(chunk("uploadId=ab%2Fc%20d&offset=0&total=6" + name, "abc", 200),
              Json::parse(R"({"received":3,"done":false})"));
    const std::optional<RawResponse> status = call("GET", kApi + "web-upload-status?uploadId=abcd");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->body, R"({"received":3})");

    // The part holds 3 bytes, so a slice from 5 would leave a gap. The answer names the 3, from
    // which the client can go on.
    EXPECT_EQ(chunk("uploadId=abcd&offset=5&total=6" + name, "f", 409),
              Json::parse(R"({"error":"offset_mismatch","received":3})"));
    // 3 bytes held and 5 more make 8, over the total of 6. The slice is refused as a whole, and
    // the part still holds just "abc".
    EXPECT_EQ(chunk("uploadId=abcd&offset=3&total=6" + name, "defgh", 413),
              Json::parse(R"({"error":"size_exceeded","received":3})"));
    EXPECT_EQ(readFile(QStringLiteral(".tembrel-web-parts/abcd.part")), "abc");

    // This slice reaches the total, so the part becomes the file. The folder in the name is kept,
    // and the colon turns into an underscore.
    EXPECT_EQ(chunk("uploadId=abcd&offset=3&total=6" + name, "def", 200), Json::parse(R"({"received":6,"done":true})"));
    EXPECT_EQ(readFile(QStringLiteral("docs/a_b.txt")), "abcdef");
    EXPECT_FALSE(QFile::exists(receiveDir + QStringLiteral("/.tembrel-web-parts/abcd.part")));
    // The part is gone, so the repeated last slice no longer fits.
    EXPECT_EQ(chunk("uploadId=abcd&offset=3&total=6" + name, "def", 409),
              Json::parse(R"({"error":"offset_mismatch","received":0})"));

    // The name is taken by now, so the newcomer gets a number before its extension and the first
    // file stays as it was.
    EXPECT_EQ(chunk("uploadId=other&offset=0&total=2" + name, "xy", 200), Json::parse(R"({"received":2,"done":true})"));
    EXPECT_EQ(readFile(QStringLiteral("docs/a_b (1).txt")), "xy");
    // A total of 0 is complete with its first, empty slice. It gives no name either, so the file
    // gets the default one.
    EXPECT_EQ(chunk("uploadId=empty&offset=0&total=0", "", 200), Json::parse(R"({"received":0,"done":true})"));
    EXPECT_EQ(readFile(QStringLiteral("archivo")), "");

    // One event for each finished upload; the refused slices add none.
    ASSERT_EQ(completed->size(), 3u);
    EXPECT_TRUE(completed->front().sessionId.startsWith(QStringLiteral("web-")));
    const QList<TransferHistoryEntry> history = server->history();
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history.last().senderAlias, QStringLiteral("Web"));
    EXPECT_EQ(history.last().senderDeviceType, QStringLiteral("web"));
    // The history has the newest entry first, so its last one is the upload of 6 bytes, which is
    // also the first of the completed events.
    EXPECT_EQ(history.last().totalBytes, 6);
    EXPECT_EQ(history.last().sessionId, completed->front().sessionId);
}

TEST_F(WebRoutesTest, OneShotUploadDropsFoldersAndRefusesWhatCannotFit)
{
    startWeb();
    // Unlike the chunked route this one keeps only the last piece of the name: docs/a:b.txt lands
    // as a_b.txt at the top of the receive folder.
    const std::optional<RawResponse> stored = call("POST", kApi + "web-upload?name=docs%2Fa%3Ab.txt", "hello");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->body, R"({"ok":true,"received":5})");
    EXPECT_EQ(readFile(QStringLiteral("a_b.txt")), "hello");

    // Beyond the margin 4 bytes are left and the body has 5, so both upload routes have to refuse
    // it.
    freeSpace = [] { return std::optional<qint64>(kFreeSpaceMargin + 4); };
    const std::optional<RawResponse> refused = call("POST", kApi + "web-upload?name=big", "hello");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 507);
    EXPECT_EQ(refused->body, R"({"error":"insufficient_storage"})");
    EXPECT_FALSE(QFile::exists(receiveDir + QStringLiteral("/big")));
    EXPECT_EQ(chunk("uploadId=big&offset=0&total=5&name=big", "hello", 507),
              Json::parse(R"({"error":"insufficient_storage","received":0})"));
}

// A declared size near the 64-bit limit plus the free-space margin must not wrap around to a size that fits.
TEST_F(WebRoutesTest, SizesNearTheInt64LimitAreRefusedAsNotFitting)
{
    // A terabyte is free, so only the declared size can be the reason for a refusal.
    freeSpace = [] { return std::optional<qint64>(qint64(1) << 40); };
    startWeb();
    const qint64 max = std::numeric_limits<qint64>::max();
    // The second size is the smallest that goes wrong: with the margin added it is one above the
    // limit. Wrapped around it would be negative, and so look smaller than the free space.
    for (const qint64 size : {max, max - kFreeSpaceMargin + 1}) {
        SCOPED_TRACE(size);
        const QByteArray declared = QByteArray::number(size);
        RawHttpClient client(port, false);
        // Just 4 bytes of the announced body are ever sent, so the answer has to come from the
        // declared length alone.
        client.send("POST " + kApi + "web-upload?name=huge HTTP/1.1\r\nHost: h\r\nContent-Length: " + declared +
                    "\r\n\r\nabcd");
        const std::optional<RawResponse> oneShot = client.read();
        ASSERT_TRUE(oneShot);
        EXPECT_EQ(oneShot->status, 507);
        EXPECT_EQ(oneShot->body, R"({"error":"insufficient_storage"})");

        EXPECT_EQ(chunk("uploadId=huge&offset=0&total=" + declared + "&name=huge", "abcd", 507),
                  Json::parse(R"({"error":"insufficient_storage","received":0})"));
    }
    // Hidden files are counted too, so a part left behind in the receive folder would show up
    // here.
    EXPECT_EQ(QDir(receiveDir).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(readFile(QStringLiteral(".tembrel-web-parts/huge.part")), "<missing>");
}

TEST_F(WebRoutesTest, FreeSpaceIsCheckedAgainWhileTheBodyArrives)
{
    startWeb();
    // Counts the questions: the first finds plenty of room, and from the second on nothing is
    // left.
    int asked = 0;
    // Plenty at the start, then the disk fills up from elsewhere.
    freeSpace = [&asked] { return std::optional<qint64>(asked++ == 0 ? qint64(1) << 40 : 0); };
    // Long enough that the space is looked at again before its end. A server that asked only once
    // would store all 20 MB and answer 200.
    const QByteArray body(20 * 1024 * 1024, 'z');
    const Json answer = chunk("uploadId=full&offset=0&total=" + QByteArray::number(body.size()), body, 507);
    EXPECT_EQ(answer["error"], "insufficient_storage");
    // Fewer bytes than the body has were kept, so the upload stopped on the way and not after the
    // last byte.
    EXPECT_LT(answer["received"].get<qint64>(), body.size());
    EXPECT_GE(asked, 2);
}

TEST_F(WebRoutesTest, ListingHidesDotNamesAndPartsAndNeverLooksInsideHiddenFolders)
{
    writeFile(QStringLiteral("b.txt"), "12");
    writeFile(QStringLiteral("A.txt"), "1");
    writeFile(QStringLiteral("x/inner.txt"), "1");
    writeFile(QStringLiteral("z/keep"), "1");
    // From here on the files must stay out of sight: a name with a leading dot, a name ending in
    // .part, and files inside dot folders whose own names may look harmless.
    writeFile(QStringLiteral(".secret"), "1");
    writeFile(QStringLiteral("c.txt.part"), "1");
    writeFile(QStringLiteral(".tembrel-web-parts/u.part"), "1");
    writeFile(QStringLiteral(".hidden/visible.txt"), "1");
    startWeb();

    const std::optional<RawResponse> root = call("GET", kApi + "web-list");
    ASSERT_TRUE(root);
    const Json listing = Json::parse(root->body);
    EXPECT_EQ(listing["path"], "");
    std::vector<std::string> names;
    for (const Json &entry : listing["entries"])
        names.push_back(entry["name"].get<std::string>() + (entry["dir"].get<bool>() ? "/" : ""));
    // Folders come before files, each group in the order of its names.
    EXPECT_EQ(names, (std::vector<std::string>{"x/", "z/", "A.txt", "b.txt"}));
    EXPECT_EQ(listing["entries"][3]["size"], 2);

    // The path decodes to "../x". It must not climb out of the receive folder, and the answer
    // names the folder it really listed.
    const std::optional<RawResponse> inner = call("GET", kApi + "web-list?path=..%2Fx");
    ASSERT_TRUE(inner);
    EXPECT_EQ(Json::parse(inner->body)["path"], "x");
    EXPECT_EQ(Json::parse(inner->body)["entries"].size(), 1u);
    // A hidden folder answers with an empty list even though it has a file in it. The third path
    // goes by way of a visible folder and back, and has to be caught as well.
    for (const QByteArray &path :
         {QByteArray(".hidden"), QByteArray(".tembrel-web-parts"), QByteArray("x%2F..%2F.hidden")}) {
        const std::optional<RawResponse> hidden = call("GET", kApi + "web-list?path=" + path);
        ASSERT_TRUE(hidden);
        EXPECT_EQ(Json::parse(hidden->body)["entries"], Json::array()) << path.constData();
    }
}

TEST_F(WebRoutesTest, DownloadStreamsTheFileWithBothFileNameForms)
{
    // The 7 extra bytes make the length uneven, so a body sent in round blocks ends with a short
    // one.
    const QByteArray big(3 * 1024 * 1024 + 7, 'q');
    writeFile(QStringLiteral("docs/résumé (1).pdf"), big);
    writeFile(QStringLiteral("c.txt.part"), "1");
    writeFile(QStringLiteral(".tembrel-web-parts/u.part"), "1");
    writeFile(QStringLiteral(".hidden/visible.txt"), "1");
    startWeb();

    const std::optional<RawResponse> file = call("GET", kApi + "web-download?path=docs%2Fr%C3%A9sum%C3%A9%20(1).pdf");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->header("Content-Type"), "application/octet-stream");
    // The plain form has an underscore for each letter outside ASCII. The second form carries the
    // real name as percent-encoded UTF-8, where é becomes %C3%A9.
    EXPECT_EQ(file->header("Content-Disposition"),
              "attachment; filename=\"r_sum_ (1).pdf\"; filename*=UTF-8''r%C3%A9sum%C3%A9%20(1).pdf");
    EXPECT_EQ(file->body.size(), size_t(big.size()));
    EXPECT_TRUE(QByteArray::fromStdString(file->body) == big);

    // No path, a folder, a part, a file in a hidden folder and a missing file all get the same
    // answer, so it does not give away whether something hidden exists.
    for (const QByteArray &path :
         {QByteArray(""), QByteArray("docs"), QByteArray("c.txt.part"), QByteArray(".tembrel-web-parts%2Fu.part"),
          QByteArray(".hidden%2Fvisible.txt"), QByteArray("missing.txt")}) {
        const std::optional<RawResponse> refused = call("GET", kApi + "web-download?path=" + path);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 404) << path.constData();
        EXPECT_EQ(refused->body, R"({"error":"not_found"})");
    }
}

// Links inside the receive folder lead anywhere on the disk: nothing is listed, served, created or moved through one.
TEST_F(WebRoutesTest, LinksInTheReceiveFolderAreNeverFollowed)
{
    // Lies beside the receive folder, so whatever turns up in it or comes out of it has gone
    // through a link.
    const QString outside = home.path() + QStringLiteral("/outside");
    QDir().mkpath(outside + QStringLiteral("/inner"));
    QFile secret(outside + QStringLiteral("/secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("private");
    secret.close();
    writeFile(QStringLiteral("real/kept.txt"), "1");
    // Three kinds of link: a folder at the top, a folder inside a real one, and a single file.
    ASSERT_TRUE(QFile::link(outside, receiveDir + QStringLiteral("/linked")));
    ASSERT_TRUE(QFile::link(outside, receiveDir + QStringLiteral("/real/nested")));
    ASSERT_TRUE(QFile::link(secret.fileName(), receiveDir + QStringLiteral("/secret-link.txt")));
    startWeb();

    const Json root = Json::parse(call("GET", kApi + "web-list")->body);
    std::vector<std::string> names;
    for (const Json &entry : root["entries"])
        names.push_back(entry["name"].get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string>{"real"}));
    // The real folder can still be listed, but only kept.txt counts; the link beside it is left
    // out.
    EXPECT_EQ(Json::parse(call("GET", kApi + "web-list?path=real")->body)["entries"].size(), 1u);
    // The link stands at the end of the first two paths and in the middle of the third, so every
    // step of a path has to be looked at and not just the last.
    for (const QByteArray &path : {QByteArray("linked"), QByteArray("real%2Fnested"), QByteArray("linked%2Finner")}) {
        SCOPED_TRACE(path.constData());
        const std::optional<RawResponse> listing = call("GET", kApi + "web-list?path=" + path);
        ASSERT_TRUE(listing);
        EXPECT_EQ(listing->status, 400);
        EXPECT_EQ(listing->body, R"({"error":"bad_path"})");
    }
    for (const QByteArray &path :
         {QByteArray("secret-link.txt"), QByteArray("linked%2Fsecret.txt"), QByteArray("real%2Fnested%2Fsecret.txt")}) {
        SCOPED_TRACE(path.constData());
        const std::optional<RawResponse> download = call("GET", kApi + "web-download?path=" + path);
        ASSERT_TRUE(download);
        EXPECT_EQ(download->status, 404);
        EXPECT_EQ(download->body, R"({"error":"not_found"})");
    }
    // The second name also asks for a new folder behind the link; even that must not be created.
    for (const QByteArray &name : {QByteArray("linked%2Fnew.txt"), QByteArray("real%2Fnested%2Fdeeper%2Fnew.txt")}) {
        SCOPED_TRACE(name.constData());
        const Json refused =
            chunk("uploadId=l" + QByteArray::number(qHash(name)) + "&offset=0&total=3&name=" + name, "abc", 500);
        // The slice itself arrived whole, as the 3 shows. The refusal came when the finished
        // upload was to get its name, hence the 500.
        EXPECT_EQ(refused["received"], 3);
    }
    // Only what the test put there itself is left.
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("inner"), QStringLiteral("secret.txt")}));
}

TEST_F(WebRoutesTest, NewerSliceSupersedesTheRunningOneAndContinuesFromItsBytes)
{
    startWeb();
    RawHttpClient first(port, false);
    // Announces 6 bytes and stops after 3, so this request stays open in the middle of its body.
    first.send("POST " + kApi +
               "web-upload-chunk?uploadId=s&offset=0&total=6&name=s.bin HTTP/1.1\r\nHost: h\r\n"
               "Content-Length: 6\r\n\r\nabc");
    const QString part = receiveDir + QStringLiteral("/.tembrel-web-parts/s.part");
    // The second slice starts at 3 and fits only once these bytes are in the part, so it must not
    // be sent earlier.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(part).size() == 3; }, 5s));
    EXPECT_EQ(chunk("uploadId=s&offset=3&total=6&name=s.bin", "def", 200),
              Json::parse(R"({"received":6,"done":true})"));
    EXPECT_EQ(readFile(QStringLiteral("s.bin")), "abcdef");
    // The older request gets its answer although its body never came to an end, so its client is
    // not left waiting.
    const std::optional<RawResponse> firstAnswer = first.read();
    ASSERT_TRUE(firstAnswer);
    EXPECT_EQ(firstAnswer->status, 409);
    EXPECT_EQ(firstAnswer->body, R"({"error":"superseded"})");
}

// With the part folder on another volume the completed part is copied beside its final name, on a worker: the loop
// answers other requests meanwhile, and the final name appears only once the copy is whole.
TEST_F(WebRoutesTest, LastSliceFromAnotherVolumeIsCopiedOnAWorkerWhileTheLoopAnswers)
{
    if (!webPartsOnAnotherVolume())
        GTEST_SKIP() << "no second volume at hand";
    startWeb();
    QByteArray bytes;
    // Counted numbers make each stretch of the content different, so a block that was lost,
    // repeated or swapped in the copy would show.
    for (int i = 0; bytes.size() < 256 * 1024; ++i)
        bytes += QByteArray::number(i) + ' ';
    const QByteArray length = QByteArray::number(bytes.size());
    const QString part = receiveDir + QStringLiteral("/.tembrel-web-parts/far.part");
    const QString finalPath = receiveDir + QStringLiteral("/far.bin");

    // Keeps work given to the pool from running until it is let through, so the test can stop
    // between two steps of the upload.
    WorkerPoolHold workers;
    RawHttpClient last(port, false);
    last.send("POST " + kApi + "web-upload-chunk?uploadId=far&offset=0&total=" + length +
              "&name=far.bin HTTP/1.1\r\nHost: h\r\nContent-Length: " + length + "\r\n\r\n" + bytes);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(part).size() == bytes.size(); }));
    // Lets the loop hand over its next piece of work, so that passOne() has exactly that one to
    // let through.
    runUntilIdle();
    workers.passOne(); // the look at the final name
    // The final name is reserved before the copy begins, so another upload cannot pick it in the
    // meantime. The reservation also tells the test that this step is done.
    ASSERT_TRUE(waitUntil([&] { return server->sessions()->reservations().isReserved(finalPath); }));
    runUntilIdle();

    // Gets its answer while the copy is still held back. If the loop did the copying itself or
    // waited for it, this request would be stuck.
    const std::optional<RawResponse> status = call("GET", kApi + "web-upload-status?uploadId=other");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->body, R"({"received":0})");
    EXPECT_EQ(last.socket().bytesAvailable(), 0) << "the copy waits for a worker";
    EXPECT_FALSE(QFile::exists(finalPath));

    workers.release();
    const std::optional<RawResponse> answer = last.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(Json::parse(answer->body), Json::parse(R"({"received":)" + length.toStdString() + R"(,"done":true})"));
    EXPECT_EQ(readFile(QStringLiteral("far.bin")), bytes);
    // Neither the temporary name beside the final one nor the part in the other folder may be left
    // over.
    EXPECT_FALSE(QFile::exists(finalPath + QStringLiteral(".part")));
    EXPECT_FALSE(QFile::exists(part));
}

TEST_F(WebRoutesTest, SliceWaitingForARequestThatNeverEndsGivesUpWithUploadInProgress)
{
    supersedeWait = std::chrono::milliseconds(300);
    startWeb();
    const auto completed = collect(server->completed());
    // Both requests send the same slice of the same upload, as a client does that tries again
    // after losing its connection.
    const QByteArray query = "uploadId=w&offset=0&total=3&name=w.bin";
    const QString part = receiveDir + QStringLiteral("/.tembrel-web-parts/w.part");
    // Has to be held before the first request is sent, or that one could finish and there would be
    // nothing to wait for.
    WorkerPoolHold workers;
    // The first request holds its whole slice and waits for a worker to find its file a free name.
    RawHttpClient first(port, false);
    first.send("POST " + kApi + "web-upload-chunk?" + query + " HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc");
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(part).size() == 3; }, 5s));
    // The bytes are in the part by now; the short pause lets the first request get as far as
    // waiting for its worker.
    spin(std::chrono::milliseconds(50));

    RawHttpClient second(port, false);
    QElapsedTimer clock;
    clock.start();
    second.send("POST " + kApi + "web-upload-chunk?" + query + " HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc");
    // The first client is told straight away, but the request's work is not over. Its upload id
    // therefore stays busy, and the second slice goes on waiting.
    const std::optional<RawResponse> superseded = first.read();
    ASSERT_TRUE(superseded);
    EXPECT_EQ(superseded->status, 409);
    EXPECT_EQ(superseded->body, R"({"error":"superseded"})");
    EXPECT_FALSE(superseded->keepAlive);
    const std::optional<RawResponse> gaveUp = second.read();
    ASSERT_TRUE(gaveUp);
    EXPECT_GE(clock.elapsed(), supersedeWait.count() * 9 / 10); // the loop's timers may fire a little early
    EXPECT_EQ(gaveUp->status, 409);
    // The 3 bytes are those of the first request, so the client learns that its slice is already
    // there.
    EXPECT_EQ(Json::parse(gaveUp->body), Json::parse(R"({"error":"upload_in_progress","received":3})"));
    // Needed on refusals too: without it a browser keeps the answer from a page of another origin.
    EXPECT_EQ(gaveUp->header("Access-Control-Allow-Origin"), "*");
    // Its slice was never read, and the connection still serves the next request.
    second.send("GET " + kApi + "web-upload-status?uploadId=w HTTP/1.1\r\nHost: h\r\n\r\n");
    const std::optional<RawResponse> status = second.read();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->body, R"({"received":3})");
    EXPECT_EQ(readFile(QStringLiteral("w.bin")), "<missing>");

    // The first request, given its worker at last, completes the file it holds whole; the id is free again.
    workers.release();
    ASSERT_TRUE(waitUntil([&] { return completed->size() == 1; }, 5s));
    EXPECT_EQ(readFile(QStringLiteral("w.bin")), "abc");
    EXPECT_FALSE(QFile::exists(part));
    // The part is gone after the completion, so the same slice starts a new upload from 0 and gets
    // a numbered name beside the first file.
    EXPECT_EQ(chunk(query, "abc", 200), Json::parse(R"({"received":3,"done":true})"));
    EXPECT_EQ(readFile(QStringLiteral("w (1).bin")), "abc");
}

TEST_F(WebRoutesTest, WrongPinsFromOneAddressAreAnsweredLaterUntilARightPinOrTenQuietMinutes)
{
    // Set before startWeb(), which copies it. 200 ms is long enough to tell one step from the
    // next.
    pinDelayStep = std::chrono::milliseconds(200);
    startWeb();
    server->setActivePin(QStringLiteral("1234"));
    const qint64 step = pinDelayStep.count();
    // The loop's timers may fire a little early.
    const auto steps = [step](qint64 count) { return count * step * 9 / 10; };
    const QHostAddress address(QStringLiteral("127.0.0.1"));
    // Three failures are answered at once, each further one a step later than the one before, ten steps at most.
    const std::vector<qint64> times = wrongPinsAtOnce(20, address);
    ASSERT_EQ(times.size(), 20u);
    // At index 2 the sum gives 0, so no wait is asked for. Index 3 must take one step, at least
    // 180 ms with the tolerance, and from index 12 on it stays at ten steps.
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_GE(times[i], steps(std::clamp<qint64>(qint64(i) - 2, 0, 10))) << i;
    // The upper bounds matter as well: the third answer may not be held back a full two steps, and
    // the last one shows that the delay stops growing.
    EXPECT_LT(times[2], 2 * step);
    EXPECT_LT(times.back(), 13 * step);

    // Another address keeps its own count.
    const std::vector<qint64> elsewhere = wrongPinsAtOnce(4, QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_EQ(elsewhere.size(), 4u);
    EXPECT_LT(elsewhere[2], 2 * step);
    EXPECT_GE(elsewhere[3], steps(1));

    // A right PIN forgets the failures.
    const std::optional<RawResponse> right = call("GET", kApi + "web-list?pin=1234");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->status, 200);
    // Counted from zero again: three prompt answers and a delay at the fourth. Had the old count
    // stayed, the very first would wait ten steps.
    const std::vector<qint64> afterRight = wrongPinsAtOnce(4, address);
    ASSERT_EQ(afterRight.size(), 4u);
    EXPECT_LT(afterRight[2], 2 * step);
    EXPECT_GE(afterRight[3], steps(1));

    // So do ten minutes without a failure, and not fewer.
    now = now + std::chrono::minutes(9);
    // The four failures still count after nine minutes, so this is the fifth and waits two steps.
    const std::vector<qint64> fifth = wrongPinsAtOnce(1, address);
    ASSERT_EQ(fifth.size(), 1u);
    EXPECT_GE(fifth[0], steps(2));
    // The test moves the fixture's clock by hand. The ten minutes run from the fifth failure, the
    // latest one, and are passed by a single millisecond.
    now = now + std::chrono::minutes(10) + std::chrono::milliseconds(1);
    const std::vector<qint64> afterQuiet = wrongPinsAtOnce(4, address);
    ASSERT_EQ(afterQuiet.size(), 4u);
    EXPECT_LT(afterQuiet[2], 2 * step);
    EXPECT_GE(afterQuiet[3], steps(1));
}

TEST_F(WebRoutesTest, SwitchingTheReceiverOffEndsUploadsInFlightAndLeavesNothingUnderTheFinalName)
{
    startWeb();
    const auto completed = collect(server->completed());
    // The two routes keep their unfinished bytes in different places and treat them differently
    // when they are stopped.
    const struct
    {
        QByteArray target;
        QString part;
        bool partStays; // a chunked upload resumes from its part once the receiver is back on
    } cases[] = {
        {kApi + "web-upload-chunk?uploadId=off&offset=0&total=6&name=off.bin",
         QStringLiteral(".tembrel-web-parts/off.part"), true},
        {kApi + "web-upload?name=off.bin", QStringLiteral("off.bin.part"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.constData());
        // Needed for the second case, since the first one leaves the receiver off.
        server->setWebReceiverEnabled(true);
        RawHttpClient client(port, false);
        client.send("POST " + c.target + " HTTP/1.1\r\nHost: h\r\nContent-Length: 6\r\n\r\nabc");
        ASSERT_TRUE(waitUntil([&] { return QFileInfo(receiveDir + u'/' + c.part).size() == 3; }, 5s));
        server->setWebReceiverEnabled(false);
        // These are the bytes that would complete the upload. They come after the switch, so they
        // must not lead to a finished file.
        client.send("def");
        const std::optional<RawResponse> stopped = client.read();
        ASSERT_TRUE(stopped);
        EXPECT_EQ(stopped->status, 404);
        EXPECT_EQ(stopped->body, R"({"error":"not_found"})");
        EXPECT_FALSE(stopped->keepAlive);
        EXPECT_EQ(readFile(QStringLiteral("off.bin")), "<missing>");
        // The chunked part keeps exactly the bytes from before the switch, and the one-shot part
        // is removed, as nothing could resume it.
        EXPECT_EQ(readFile(c.part), c.partStays ? QByteArray("abc") : QByteArray("<missing>"));

        // A complete upload is turned down as well while the receiver is off, and leaves no file
        // behind.
        const std::optional<RawResponse> next = call("POST", c.target, "abcdef");
        ASSERT_TRUE(next);
        EXPECT_EQ(next->status, 404);
        EXPECT_EQ(next->body, R"({"error":"not_found"})");
        EXPECT_EQ(readFile(QStringLiteral("off.bin")), "<missing>");
    }
    EXPECT_TRUE(completed->empty());
    EXPECT_TRUE(server->history().isEmpty());

    server->setWebReceiverEnabled(true);
    // The kept part counts again once the receiver is on: the status names its 3 bytes, and the
    // slice from offset 3 finishes the file.
    const std::optional<RawResponse> status = call("GET", kApi + "web-upload-status?uploadId=off");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->body, R"({"received":3})");
    EXPECT_EQ(chunk("uploadId=off&offset=3&total=6&name=off.bin", "def", 200),
              Json::parse(R"({"received":6,"done":true})"));
    EXPECT_EQ(readFile(QStringLiteral("off.bin")), "abcdef");
}

} // namespace
} // namespace tembrel::test
