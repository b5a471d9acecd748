// Session set-up of the send client against the fault-injecting receiver: PIN prompts, prepare-upload answers and
// failures, values taken from the peer's answer, cancel during set-up, and close.
#include "send_fixture.h"

#include "core/services/transfer/send/send_failure_texts.h"
#include "core/services/transfer/send/send_requests.h"
#include "core/services/transfer/send/sent_file_naming.h"
#include "tests/platform/stdout_capture.h"
#include "tests/support/worker_pool_hold.h"

#include <QElapsedTimer>

#include <algorithm>

namespace tembrel::test {
namespace {

// Adds nothing to the fixture. Each test gets its own client, receiver and directory, so request
// counts start afresh in each test but add up over the sends within one.
class SessionSetUpTest : public SendClientFixture
{
};

// A PIN kept from an earlier prompt answers the first demand without asking the user: it spends none of the five.
TEST_F(SessionSetUpTest, PinPromptsCarryTheWrongPinFlagAndStopAfterFive)
{
    const QString path = makeFile(QStringLiteral("a.txt"), 10);
    for (const bool keptFirst : {false, true}) {
        SCOPED_TRACE(keptFirst ? "a kept PIN first" : "asked every time");
        // The first request carries no PIN and five prompted ones follow, which makes 6. A kept
        // PIN adds one request that costs no prompt: 1 + 1 + 5 = 7.
        const int rounds = keptFirst ? 7 : 6;
        // Both passes talk to the same receiver, so the requests of the first pass are skipped by
        // this count when the second is examined.
        const qsizetype before = peer.count(QStringLiteral("prepare-upload"));
        peer.scriptTimes(QStringLiteral("prepare-upload"), rounds,
                         Fault{Action::Answer, 401, R"({"error":"pin_required"})"});
        QList<bool> flags;
        const SendOutcome outcome = send({fileEntry(path)}, [&flags, keptFirst](bool wrong) -> QCoro::Task<PinAnswer> {
            flags << wrong;
            // The second field tells the client whether the user was really asked. With a kept PIN
            // it is false on the first call only, when flags holds one entry, and that call is not
            // counted towards the five.
            co_return PinAnswer{QStringLiteral("1234"), !keptFirst || flags.size() > 1};
        });
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, QStringLiteral("PIN incorrecto para Peer"));
        // The prompt runs after each refusal but the last, so there is one flag fewer than
        // requests: 5 or 6. The first is false because no PIN had been tried yet; the others
        // follow a refused PIN.
        QList<bool> expected(rounds - 1, true);
        expected.front() = false;
        EXPECT_EQ(flags, expected);
        const auto prepares = peer.seen(QStringLiteral("prepare-upload")).mid(before);
        ASSERT_EQ(prepares.size(), rounds);
        // The headers are lowered first, so the PIN header is ruled out in any letter case. Even a
        // kept PIN is held back until the peer demands one.
        EXPECT_FALSE(prepares.front().headers.toLower().contains("x-tembrel-pin"));
        EXPECT_TRUE(prepares.back().headers.contains("X-Tembrel-Pin: 1234"));
    }
    // No prepare-upload was accepted, so there is no session on the peer to cancel.
    EXPECT_EQ(peer.count(QStringLiteral("cancel")), 0);
}

TEST_F(SessionSetUpTest, PinAnsweredGoesThroughAndAnEmptyAnswerGivesUp)
{
    const QString path = makeFile(QStringLiteral("a.txt"), 10);
    // The 401 has no body here: the status alone is enough to bring up the prompt.
    peer.script(QStringLiteral("prepare-upload"), Fault{Action::Answer, 401, {}});
    auto pin = [](bool) -> QCoro::Task<PinAnswer> { co_return PinAnswer{QStringLiteral("0000")}; };
    EXPECT_TRUE(send({fileEntry(path)}, pin).ok);
    // The receiver stores content under the file id, which is the first half of each announced
    // pair.
    EXPECT_EQ(peer.stored(peer.announced().front().first), contentOf(path));

    peer.script(QStringLiteral("prepare-upload"), Fault{Action::Answer, 401, {}});
    // An empty PIN means the user gave up: the send ends after this one prompt, without another
    // request, and its text says that a PIN is required, not that it was wrong.
    int prompts = 0;
    const SendOutcome empty = send({fileEntry(path)}, [&prompts](bool) -> QCoro::Task<PinAnswer> {
        ++prompts;
        co_return PinAnswer{QString()};
    });
    EXPECT_EQ(empty.error, QStringLiteral("Peer requiere un PIN"));
    EXPECT_EQ(prompts, 1);
}

// The list is measured and the body built while the peer is checked, yet every round's prepare-upload waits for
// that round's check to answer.
TEST_F(SessionSetUpTest, EachRoundsPrepareUploadWaitsForItsReachabilityCheck)
{
    // Kept below the 300ms infoProbeTimeout of fastTimings(); a longer delay would make the check
    // fail and the send would never get to prepare-upload.
    constexpr qint64 kCheckDelayMs = 150;
    const QString first = makeFile(QStringLiteral("a.txt"), 10);
    const QString second = makeFile(QStringLiteral("b.txt"), 20);
    peer.scriptTimes(QStringLiteral("info"), 2,
                     Fault{Action::Answer, 200, R"({"alias":"Peer"})", std::chrono::milliseconds(kCheckDelayMs)});
    // One refusal forces a second round, and that round needs its own check: two rounds, two
    // delayed "info" answers.
    peer.script(QStringLiteral("prepare-upload"), Fault{Action::Answer, 401, R"({"error":"pin_required"})"});
    auto pin = [](bool) -> QCoro::Task<PinAnswer> { co_return PinAnswer{QStringLiteral("0000")}; };
    ASSERT_TRUE(send({fileEntry(first), fileEntry(second)}, pin).ok);

    const auto checks = peer.seen(QStringLiteral("info"));
    const auto prepares = peer.seen(QStringLiteral("prepare-upload"));
    ASSERT_EQ(prepares.size(), 2);
    // Below any time stamp, so that the first round accepts a check made at any moment.
    qint64 previous = -1;
    for (const auto &prepare : prepares) {
        // A check counts for a round if it arrived no earlier than the previous prepare-upload and
        // its delayed answer was due before this one. With prepares at 180 and 400, the second
        // needs a check that arrived between 180 and 250; the first round's check is too old to
        // serve again.
        const bool checkedFirst = std::any_of(checks.begin(), checks.end(), [&](const auto &check) {
            return check.atMs >= previous && check.atMs + kCheckDelayMs <= prepare.atMs;
        });
        EXPECT_TRUE(checkedFirst) << prepare.atMs;
        previous = prepare.atMs;
    }
    EXPECT_EQ(peer.stored(peer.announced().at(1).first), contentOf(second));
}

// Each answer ends the send with a text chosen by the status first and by the body where it says
// more. A 503 reads as expired unless the body says server_busy, a 507 names the sizes only when
// the peer gives them, and a status without a text of its own is shown raw with its body.
TEST_F(SessionSetUpTest, PrepareAnswersGiveTheirTexts)
{
    const QString path = makeFile(QStringLiteral("a.txt"), 10);
    // The texts count in steps of 1024 although they write GB, so 3 * 1073741824 bytes must read
    // as exactly "3.0 GB".
    const qint64 gib = 1024LL * 1024 * 1024;
    const struct
    {
        int status;
        QByteArray body;
        QString text;
    } cases[] = {
        {403, R"({"error":"rejected"})", QStringLiteral("Peer rechazó la transferencia")},
        {503, {}, QStringLiteral("Peer se reinició o la solicitud expiró antes de aceptarse. Vuelve a intentarlo.")},
        {503, R"({"error":"withdrawn"})",
         QStringLiteral("Peer se reinició o la solicitud expiró antes de aceptarse. Vuelve a intentarlo.")},
        {503, R"({"error":"server_busy"})",
         QStringLiteral("Peer está ocupado atendiendo otras solicitudes. Espera un momento y vuelve a intentarlo.")},
        {507, R"({"error":"insufficient_storage"})",
         QStringLiteral("Peer no tiene espacio suficiente para recibir esto. Libera espacio en ese dispositivo y "
                        "vuelve a enviar.")},
        {507,
         QByteArray(R"({"required":)") + QByteArray::number(3 * gib) + R"(,"available":)" + QByteArray::number(gib) +
             "}",
         QStringLiteral("Peer no tiene espacio suficiente (necesita 3.0 GB, tiene 1.0 GB libres). Libera espacio en "
                        "ese dispositivo y vuelve a enviar.")},
        {500, R"({"error":"boom"})", QStringLiteral(R"(prepare-upload failed: 500 {"error":"boom"})")},
    };
    for (const auto &c : cases) {
        peer.script(QStringLiteral("prepare-upload"), Fault{Action::Answer, c.status, c.body});
        EXPECT_EQ(send({fileEntry(path)}).error, stateText(c.text)) << c.status;
    }
    // Counted over all the cases together: a refused prepare-upload is never followed by file
    // data.
    EXPECT_EQ(peer.count(QStringLiteral("upload")), 0);
}

// Only prepare-upload hangs while "info" still answers, and this decides which of the two time-out
// texts appears. The 400ms in it is the prepareTimeout of fastTimings().
TEST_F(SessionSetUpTest, PrepareTimeLimitWithdrawsTheRequest)
{
    const QString path = makeFile(QStringLiteral("a.txt"), 10);
    peer.script(QStringLiteral("prepare-upload"), Fault{Action::NeverAnswer, 0, {}, 0ms, 0});
    const SendOutcome outcome = send({fileEntry(path)});
    EXPECT_TRUE(outcome.error.startsWith(
        stateText(QStringLiteral("Timeout al preparar transferencia con Peer (127.0.0.1:%1).\n").arg(peer.port()))));
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("/info responde pero /prepare-upload colgó más de 400ms.")));
    // endedMs turns non-negative once the receiver sees the connection end. That can come after
    // the send has already failed, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return peer.seen(QStringLiteral("prepare-upload")).front().endedMs >= 0; }));
    // The connection was closed by the sender: a consent wait on the peer ends with it.
    EXPECT_GE(peer.seen(QStringLiteral("prepare-upload")).front().endedMs, 0);
}

// The help texts word for word: they are fixed Spanish texts, and the clients' tests below only pick which one.
TEST(SendHelpTexts, ReadAsWritten)
{
    // Only the text functions are called here, so the address is never contacted and may be any
    // fixed value.
    DiscoveredDevice peer;
    peer.alias = QStringLiteral("Sala");
    peer.ip = QStringLiteral("192.168.1.42");
    peer.port = 54317;
    // U+26A0 followed by U+FE0F, the selector that asks for the emoji form. The selector is
    // invisible in an editor, so the escapes keep it from being lost unnoticed.
    const QString warning = QStringLiteral("\u26A0\uFE0F");
    const QString unreachable = QStringLiteral(
        "No se pudo conectar con Sala (192.168.1.42:54317).\n"
        "\n"
        "El receptor no responde a GET /info — no pudimos confirmar que su Tembrel esté escuchando en el puerto "
        "54317.\n"
        "\n"
        "Causas probables (en orden de frecuencia):\n"
        "• La otra app está cerrada o en segundo plano con batería\n"
        "  optimizada.\n"
        "• Aislamiento de clientes (AP isolation) en tu router o AP.\n"
        "• Subred distinta: este equipo está en 192.168.1.X\n"
        "  y el receptor está en otra subred.\n"
        "• Firewall (la app de firewall del receptor bloqueó a Tembrel\n"
        "  cuando preguntó por permisos de red).\n"
        "\n"
        "Diagnóstico rápido desde este equipo:\n"
        "  curl --max-time 5 http://192.168.1.42:54317/api/tembrel/v1/info\n"
        "Si responde JSON, la red está OK y el problema es del receptor.\n"
        "Si da \"No route to host\", la red no alcanza al receptor (AP\n"
        "isolation o subred distinta).\n"
        "\n"
        "Detalle tecnico: GET /info no respondió en 2s");
    // The connection help is put together as head, an optional part for a peer that answers /info,
    // and tail. Both variants are compared, so a change to the head or the tail has to suit both.
    const QString connectionHead = QStringLiteral(
        "No se pudo conectar con Sala (192.168.1.42:54317).\n"
        "\n"
        "El dispositivo puede aparecer en el mapa por discovery, pero Tembrel necesita que el receptor acepte HTTP "
        "local en el puerto 54317 para preparar el envio.\n");
    // The comparison is exact, down to accents and line breaks: this text has "Diagnostico" where
    // the unreachable one has "Diagnóstico". The last line ends with the detail that the caller
    // passes in.
    const QString connectionTail = QStringLiteral("Revisa en el receptor:\n"
                                                  "- Tembrel abierto en primer plano.\n"
                                                  "- VPN desactivada o con acceso a red local permitido.\n"
                                                  "- Misma red Wi-Fi, sin red de invitados/AP isolation.\n"
                                                  "- Ahorro de bateria desactivado para Tembrel.\n"
                                                  "- Que la IP actual siga siendo 192.168.1.42.\n"
                                                  "\n"
                                                  "Diagnostico desde este equipo:\n"
                                                  "curl --max-time 5 http://192.168.1.42:54317/api/tembrel/v1/info\n"
                                                  "\n"
                                                  "Detalle tecnico: connection reset");
    const QString connectionInfo =
        warning + QStringLiteral(" El receptor responde a /info pero rechaza /prepare-upload.\n"
                                 "   La conexión TCP está viva pero el servidor HTTP del receptor está rechazando la "
                                 "sesión. Espera unos segundos y reintenta.\n"
                                 "\n");
    // Begins with a line break because the part before it already ends with one; together they
    // give the blank line. The 60s at the end is the limit passed by the caller, which also
    // appears in the variant for a peer that answers /info.
    const QString timeoutTail = QStringLiteral(
        "\n"
        "Causas probables:\n"
        "• Aislamiento de clientes (AP isolation) en tu router.\n"
        "• La otra app no está abierta o está en segundo plano.\n"
        "• El servidor HTTP del receptor no está escuchando en 54317.\n"
        "• Demasiados archivos: el receptor tarda en crear las carpetas.\n"
        "\n"
        "Diagnóstico: corre `curl -v --max-time 5 http://192.168.1.42:54317/api/tembrel/v1/info` desde tu terminal.\n"
        "\n"
        "Detalle tecnico: TimeoutException after 60s");
    const QString timeoutHead = QStringLiteral("Timeout al preparar transferencia con Sala (192.168.1.42:54317).\n");
    const QString refusedHead = QStringLiteral("Conexión rechazada por Sala (192.168.1.42:54317).\n");
    const QString refusedTail =
        QStringLiteral("La app receptora está cerrada o su servidor HTTP no está escuchando en 54317.\n");

    // Except for the unreachable text, each help comes in two variants, chosen by the flag that
    // says whether the peer answered /info.
    const struct
    {
        const char *name;
        QString text;
        QString expected;
    } cases[] = {
        {"unreachable", peerUnreachableHelp(peer), unreachable},
        {"connection", prepareConnectionHelp(peer, false, QStringLiteral("connection reset")),
         connectionHead + connectionTail},
        {"connection, info answers", prepareConnectionHelp(peer, true, QStringLiteral("connection reset")),
         connectionHead + connectionInfo + connectionTail},
        {"time-out", prepareTimeoutHelp(peer, false, 60s),
         timeoutHead +
             QStringLiteral("El receptor no responde a ningún puerto HTTP. Posible AP isolation o dispositivo "
                            "apagado.\n") +
             timeoutTail},
        {"time-out, info answers", prepareTimeoutHelp(peer, true, 60s),
         timeoutHead + warning +
             QStringLiteral(" /info responde pero /prepare-upload colgó más de 60s.\n"
                            "   El receptor puede estar saturado (muchos archivos/carpetas) o con poca batería. "
                            "Reintenta en unos segundos.\n") +
             timeoutTail},
        {"refused", connectionRefusedHelp(peer, false),
         refusedHead +
             QStringLiteral("El puerto 54317 no responde. La app receptora probablemente está cerrada o se está "
                            "iniciando.\n") +
             refusedTail},
        {"refused, info answers", connectionRefusedHelp(peer, true),
         refusedHead + warning +
             QStringLiteral(" El receptor responde a /info pero el puerto 54317 está cerrado.\n"
                            "   Otro proceso en el receptor está ocupando ese puerto o la app se reinició. Espera "
                            "unos segundos.\n") +
             refusedTail},
    };
    for (const auto &c : cases) {
        // Names the failing case, since the texts are long and begin alike.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST_F(SessionSetUpTest, UnreachableAndRefusedPeersGetTheirHelp)
{
    const QString path = makeFile(QStringLiteral("a.txt"), 10);
    // The peer is up and answers, but a 500 from "info" does not pass the check, so the send stops
    // before prepare-upload.
    peer.script(QStringLiteral("info"), Fault{Action::Answer, 500, {}});
    const SendOutcome unreachable = send({fileEntry(path)});
    EXPECT_EQ(unreachable.error, stateText(peerUnreachableHelp(peer.device())));
    EXPECT_EQ(peer.count(QStringLiteral("prepare-upload")), 0);

    DiscoveredDevice closed = peer.device();
    QTcpServer probe;
    // Port 0 lets the system pick a free port. It must be read before close(), after which the
    // server reports 0; once closed, a connection to that port is refused.
    probe.listen(QHostAddress::LocalHost, 0);
    closed.port = probe.serverPort();
    probe.close();
    // Sends to the same closed port through the fixture's client, which makes the real check. It
    // captures by reference and is run at the end of the test, while closed and path still exist.
    auto refused = [&]() -> QCoro::Task<TransferSendCompleted> {
        return client->sendFiles({fileEntry(path)}, closed, false, 1, std::nullopt, {}, testSender());
    };
    // The reachability check is the seam: a check that answers yes lets the refused prepare-upload through.
    TransferClient direct(
        TransferClientOptions{fastTimings(), [](QString, int, QString) -> QCoro::Task<bool> { co_return true; }});
    const SendOutcome outcome =
        runTask(outcomeOf(direct.sendFiles({fileEntry(path)}, closed, false, 1, std::nullopt, {}, testSender())), 10s);
    // The flag is false although the injected check said yes: the help does not take that answer
    // as proof that "info" responds.
    EXPECT_EQ(outcome.error, stateText(connectionRefusedHelp(closed, false)));
    // With the real check the closed port already fails at "info", so the user gets the
    // unreachable text and not the refused one.
    EXPECT_TRUE(runTask(outcomeOf(refused()), 10s).error.startsWith(stateText(QStringLiteral("No se pudo conectar"))));
}

// Lets a test watch for the end of a send while it goes on doing other things. The result is
// written through the pointer when the send ends, so the optional must outlive the returned task.
QCoro::Task<> recordOutcome(QCoro::Task<TransferSendCompleted> send, std::optional<SendOutcome> *outcome)
{
    *outcome = co_await outcomeOf(std::move(send));
}

// A single file is hashed on a worker before it is announced; a peer that does not answer is reported without
// waiting for the hash.
TEST_F(SessionSetUpTest, AnUnreachablePeerIsReportedWithoutWaitingForTheHash)
{
    const QString path = makeFile(QStringLiteral("a.bin"), 1000);
    TransferClient unreachable(
        TransferClientOptions{fastTimings(), [](QString, int, QString) -> QCoro::Task<bool> { co_return false; }});
    // Must exist before the send starts: it holds the worker pool, so that measuring and hashing
    // go ahead only when the test lets them.
    WorkerPoolHold workers;
    std::optional<SendOutcome> outcome;
    auto running = recordOutcome(
        unreachable.sendFiles({fileEntry(path)}, peer.device(), false, 1, std::nullopt, {}, testSender()), &outcome);
    workers.passOne(); // the list is measured; the hash waits for a worker
    // The outcome has to arrive while the hash is still held back. If the client waited for the
    // hash, this would run into the 3s limit.
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 3s));
    // Frees the workers before the task is awaited, so that nothing left in the pool can hold up
    // the end of the test.
    workers.release();
    runTask(std::move(running), 10s);
    EXPECT_EQ(outcome->error, stateText(peerUnreachableHelp(peer.device())));
    EXPECT_EQ(peer.count(QStringLiteral("prepare-upload")), 0);
    runUntilIdle(); // the hash that nobody waits for ends
    // This client is local to the test, so it is closed here, after the leftover hash has ended.
    runTask(unreachable.close());
}

// The logged length of the answer counts UTF-16 units of its text, not its bytes.
TEST_F(SessionSetUpTest, ThePrepareAnswerIsLoggedWithItsTextLength)
{
    const QString path = makeFile(QStringLiteral("a.txt"), 10);
    // The JSON around the characters is 12 units long in both cases: 12 + 1 + 1 + 2 = 16 for the
    // first and 12 + 2 = 14 for the second.
    const struct
    {
        QByteArray body;
        int units;
    } cases[] = {
        {QByteArray("{\"error\":\"ñ€😀\"}"), 16},      // 21 bytes: characters of 2, 3 and 4 bytes are 1, 1 and 2 units
        {QByteArray("{\"error\":\"\xff\xf0\"}"), 14}, // each byte that is no UTF-8 reads as one replacement
    };
    for (const auto &c : cases) {
        peer.script(QStringLiteral("prepare-upload"), Fault{Action::Answer, 500, c.body});
        const std::string log = captureStdout([&] { send({fileEntry(path)}); });
        // The line says OK even for a 500: it records that an answer came, whatever its status.
        // "bytes" is the fixed wording of the log, though the number counts units.
        const std::string line = "[Tembrel/transfer] prepare-upload OK ← 500 (" + std::to_string(c.units) + " bytes)";
        // Searched for within the whole capture, because the send may print other lines as well.
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
}

// Failures of prepare-upload by what went wrong: a connection that broke gets the connection help (the peer answers
// "info", so the help says so); an answer that is no HTTP, or is larger than any announcement, gets its own text.
TEST_F(SessionSetUpTest, PrepareFailuresAreToldByTheirKind)
{
    const QString path = makeFile(QStringLiteral("a.txt"), 10);
    // The last case declares one byte more than the cap but sends only "{}", so it is the
    // Content-Length that gets the answer refused, not the amount of data received.
    const struct
    {
        const char *name;
        Fault fault;
        QString expected;
    } cases[] = {
        {"connection closed unanswered", Fault{Action::CloseAfter, 0, {}, 0ms, 0},
         prepareConnectionHelp(peer.device(), true, QStringLiteral("connection closed"))},
        {"no HTTP answer", Fault{Action::Raw, 0, QByteArrayLiteral("SSH-2.0-OpenSSH_9.2\r\n")},
         QStringLiteral("Peer respondió con algo que no es una respuesta HTTP válida; puede que otro programa use su "
                        "puerto 54317. Detalle técnico: protocol error")},
        {"answer beyond the cap",
         Fault{Action::Raw, 0,
               "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                   QByteArray::number(answerCap(SendCall::prepareUpload) + 1) + "\r\n\r\n{}"},
         QStringLiteral("La respuesta de Peer para preparar el envío es demasiado grande y se descartó.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        peer.script(QStringLiteral("prepare-upload"), c.fault);
        const QString error = send({fileEntry(path)}).error;
        // The technical detail ends each text; what the client adds to it is its own.
        EXPECT_TRUE(error.startsWith(stateText(c.expected))) << error.toStdString();
    }
    EXPECT_EQ(peer.count(QStringLiteral("upload")), 0);
    // None of these answers gave the client a session id, so it has no session to withdraw.
    EXPECT_EQ(peer.count(QStringLiteral("cancel")), 0);
}

// The token is missing for one file only, yet the whole send fails: the tokens are checked before
// the first upload, so the file that did get one is not sent either.
TEST_F(SessionSetUpTest, AnAnswerWithoutATokenForAnAnnouncedFileFailsTheSend)
{
    const QString a = makeFile(QStringLiteral("a.txt"), 10);
    const QString b = makeFile(QStringLiteral("b.txt"), 10);
    // The index counts from 0, so this leaves out the token of b.txt, the file whose id the error
    // must name.
    peer.omitTokenOf = 1;
    const SendOutcome outcome = send({fileEntry(a), fileEntry(b)});
    // Stops the test here if fewer files were announced; index 1 is read next.
    ASSERT_EQ(peer.announced().size(), 2u);
    EXPECT_EQ(outcome.error, stateText(QStringLiteral("prepare-upload response missing token for fileId=") +
                                       peer.announced()[1].first));
    EXPECT_EQ(peer.count(QStringLiteral("upload")), 0);
    // The event arrives after the task has already failed, so it needs its own wait. It carries
    // the same text as the thrown error.
    ASSERT_TRUE(waitUntil([&] { return !events.failed.isEmpty(); }));
    EXPECT_EQ(events.failed.front().message, outcome.error);
}

// The session id and the token come from the peer and end up in the query of each upload. Values
// that cannot be used are refused; odd but usable ones must be encoded so that they stay within
// their own parameter.
TEST_F(SessionSetUpTest, PeerValuesAreCheckedAndEncoded)
{
    const QString path = makeFile(QStringLiteral("a.txt"), 10);
    // Three ways to be unusable: empty, containing a control character, and too long at 300
    // characters.
    for (const QString &bad : {QString(), QStringLiteral("a\nb"), QString(300, QLatin1Char('a'))}) {
        peer.sessionId = bad;
        EXPECT_EQ(send({fileEntry(path)}).error,
                  stateText(QStringLiteral("prepare-upload response has an unusable sessionId")));
    }
    peer.sessionId = QStringLiteral("s 1&x=y");
    // Without encoding, the & would end the token and add a second offset parameter to the
    // request.
    peer.tokenOverride = QStringLiteral("t&offset=999");
    ASSERT_TRUE(send({fileEntry(path)}).ok);
    // The sends with a bad session id never uploaded anything, so this is the upload of the send
    // that just succeeded.
    const auto upload = peer.seen(QStringLiteral("upload")).back();
    EXPECT_TRUE(upload.headers.contains("token=t%26offset%3D999"));
    // Full decoding turns %26 and %3D back into & and =, so the value can be compared with what
    // the peer handed out.
    EXPECT_EQ(upload.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), *peer.tokenOverride);
    EXPECT_EQ(upload.query.queryItemValue(QStringLiteral("sessionId"), QUrl::FullyDecoded), peer.sessionId);
    EXPECT_EQ(upload.query.queryItemValue(QStringLiteral("offset")), QStringLiteral("0"));

    peer.tokenOverride = QStringLiteral("tok\x01");
    EXPECT_TRUE(
        send({fileEntry(path)})
            .error.startsWith(stateText(QStringLiteral("prepare-upload response has an unusable token for fileId="))));
}

TEST_F(SessionSetUpTest, CancelDuringPrepareCancelsTheLateSession)
{
    const QString path = makeFile(QStringLiteral("a.txt"), 10);
    // The 200ms leave time to cancel while the request is open, yet stay below the 400ms
    // prepareTimeout, which would otherwise end the send with a different error.
    peer.script(QStringLiteral("prepare-upload"), Fault{Action::Answer, 0, {}, 200ms});
    auto running = start({fileEntry(path)});
    const QString id = lastSendId();
    // Cancelling before the peer has seen the request would test another path, in which no session
    // ever opens on the peer.
    EXPECT_TRUE(waitUntil([&] { return peer.count(QStringLiteral("prepare-upload")) != 0; }));
    client->cancel(id);
    const SendOutcome outcome = runTask(outcomeOf(std::move(running)), 10s);
    EXPECT_EQ(outcome.error, QStringLiteral("Bad state: cancelled"));
    // The session id is known only from the late answer, so the cancel request can reach the peer
    // after the send has already failed for its caller.
    EXPECT_TRUE(waitUntil([&] { return peer.count(QStringLiteral("cancel")) != 0; }));
    const auto cancels = peer.seen(QStringLiteral("cancel"));
    ASSERT_EQ(cancels.size(), 1);
    EXPECT_EQ(cancels.front().query.queryItemValue(QStringLiteral("sessionId")), peer.sessionId);
    EXPECT_EQ(peer.count(QStringLiteral("upload")), 0);
    // One failed event, although the send was cancelled first and its answer came in afterwards.
    EXPECT_EQ(events.failed.size(), 1);
}

// The counterpart of the cancel test above: the same late answer, but after close() the client no
// longer tells the peer.
TEST_F(SessionSetUpTest, CloseDuringPrepareLeavesNoLateNotification)
{
    const QString path = makeFile(QStringLiteral("a.txt"), 10);
    peer.script(QStringLiteral("prepare-upload"), Fault{Action::Answer, 0, {}, 200ms});
    bool prompted = false;
    auto running = start({fileEntry(path)}, [&prompted](bool) -> QCoro::Task<PinAnswer> {
        prompted = true;
        co_return PinAnswer{QStringLiteral("1")};
    });
    EXPECT_TRUE(waitUntil([&] { return peer.count(QStringLiteral("prepare-upload")) != 0; }));
    runTask(client->close(), 5s);
    EXPECT_EQ(runTask(outcomeOf(std::move(running)), 5s).error, QStringLiteral("Bad state: cancelled"));
    // Twice the 200ms delay of the answer, so the late answer has had time to arrive before the
    // checks that nothing followed it.
    spin(400ms);
    EXPECT_EQ(peer.count(QStringLiteral("cancel")), 0);
    EXPECT_FALSE(prompted);
}

TEST_F(SessionSetUpTest, AnnouncementOfFoldersAndThePreHash)
{
    // A folder is announced with a type of its own and has no content, so the send succeeds
    // without a single upload.
    const QString folder = dir.filePath(QStringLiteral("empty"));
    QDir().mkpath(folder);
    ASSERT_TRUE(send({SendFile{folder, QStringLiteral("empty"), true}}).ok);
    ASSERT_EQ(peer.announced().size(), 1u);
    EXPECT_EQ(peer.announced()[0].second.fileType, QStringLiteral("application/x-tembrel-directory"));
    EXPECT_EQ(peer.count(QStringLiteral("upload")), 0);

    const QString one = makeFile(QStringLiteral("one.pdf"), 100);
    ASSERT_TRUE(send({fileEntry(one)}).ok);
    EXPECT_EQ(peer.announced()[0].second.fileType, QStringLiteral("application/pdf"));
    // A file sent alone is announced with its SHA-256: 32 bytes written as 64 hex digits.
    EXPECT_EQ(peer.announced()[0].second.sha256.size(), 64);

    const QString two = makeFile(QStringLiteral("two.bin"), 100);
    ASSERT_TRUE(send({fileEntry(one), fileEntry(two, QStringLiteral("d/two.bin"))}).ok);
    // With two files the announcement leaves the hash empty, even for the same file that had one
    // when it was sent alone.
    EXPECT_TRUE(peer.announced()[0].second.sha256.isEmpty());
    EXPECT_EQ(peer.announced()[1].second.relativePath, QStringLiteral("d/two.bin"));
    EXPECT_EQ(peer.announced()[1].second.fileType, QStringLiteral("application/octet-stream"));
}

TEST_F(SessionSetUpTest, CloseEndsAStuckSendWithinItsWaitAndSilencesTheClient)
{
    const QString path = makeFile(QStringLiteral("a.txt"), 5000);
    // The receiver takes the upload and stays silent, so without close() the client would go on
    // waiting for an answer.
    peer.script(QStringLiteral("upload"), Fault{Action::NeverAnswer, 0, {}, 0ms, 0});
    auto running = start({fileEntry(path)});
    EXPECT_TRUE(waitUntil([&] { return peer.count(QStringLiteral("upload")) != 0; }));
    QElapsedTimer clock;
    clock.start();
    runTask(client->close(), 10s);
    // The closeWait is 500ms, while answerWaitAfterBody is 5s. The 2s limit leaves room for a slow
    // machine and still shows that close() does not sit out the wait for the answer.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(runTask(outcomeOf(std::move(running)), 10s).error, QStringLiteral("Bad state: cancelled"));
    spin(100ms);
    EXPECT_EQ(peer.count(QStringLiteral("cancel")), 0);
    // A closed client stays usable without harm: a new send fails through its task, cancelling an
    // unknown id does nothing, and asking for its state gives the default one.
    EXPECT_FALSE(runTask(outcomeOf(start({fileEntry(path)})), 5s).ok);
    client->cancel(QStringLiteral("out-x-0"));
    EXPECT_EQ(client->controlState(QStringLiteral("out-x-0")), SendControlState{});
}

TEST(SendTextsTest, BytesAndTypes)
{
    EXPECT_EQ(formatSendBytes(512), QStringLiteral("512 B"));
    EXPECT_EQ(formatSendBytes(1536), QStringLiteral("1.5 KB"));
    // TB is the largest unit, so 5 * 1024^5 bytes are not carried further: 5 * 1024 = 5120.0 TB.
    // Below 1024 the number has no decimals, as in "512 B".
    EXPECT_EQ(formatSendBytes(5.0 * 1024 * 1024 * 1024 * 1024 * 1024), QStringLiteral("5120.0 TB"));
    EXPECT_EQ(guessMimeType(QStringLiteral("/x/Photo.JPEG")), QStringLiteral("image/jpeg"));
    // The dot belongs to the folder: only the file name is searched for a suffix, and a name
    // without one gets the generic type. Letter case is ignored, and of several suffixes the last
    // one counts.
    EXPECT_EQ(guessMimeType(QStringLiteral("/x.d/README")), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(guessMimeType(QStringLiteral("a.tar.gz")), QStringLiteral("application/gzip"));
}

} // namespace
} // namespace tembrel::test
