/*
 * Turns the failures of a send into the text a user reads. The help builders assemble a list of
 * lines from the target device and the outcome of an info probe, then join them into one string.
 * The error builders read the peer's answer body through one tolerant JSON helper and choose a
 * translated message from what they find. Errors are returned, not thrown, so the caller decides
 * when to raise them. Nothing is kept between calls; the one side effect is the log line for a
 * changed file.
 */
#include "core/services/transfer/send/send_failure_texts.h"

#include "core/i18n/locale_settings.h"
#include "i18n/translations.h"
#include "platform/json/json.h"
#include "platform/log/log.h"

#include <QStringList>

namespace tembrel {
namespace {

// The second code unit is a variation selector that asks for the emoji form of the sign; without
// it some fonts draw a plain monochrome glyph.
const QString kWarning = QStringLiteral("\u26A0\uFE0F");

QString peerLine(const QString &lead, const DiscoveredDevice &target)
{
    return QStringLiteral("%1 %2 (%3:%4).").arg(lead, target.displayName(), target.ip).arg(target.port);
}

// An empty body, malformed JSON and valid JSON of another type, such as an array, all end as an
// empty object. Callers can therefore look up keys without checking the parse first, and a missing
// key leads to their general message.
Json objectOf(const QByteArray &body)
{
    auto parsed = json::parse(body);
    if (parsed && parsed->is_object()) {
        return std::move(*parsed);
    }
    return Json::object();
}

} // namespace

QString peerUnreachableHelp(const DiscoveredDevice &target)
{
    // Keeps the first three dot-separated parts, so a.b.c.d gives a.b.c, which the text shows as
    // a.b.c.X. An address without dots comes through whole, because mid() takes what there is.
    const QString subnet = target.ip.split(QLatin1Char('.')).mid(0, 3).join(QLatin1Char('.'));
    const QString address = target.ip;
    // Each entry becomes one line of the text and an empty QString a blank one. Long bullets are
    // wrapped by hand into a second entry indented by two spaces, so rewording one means moving
    // the break too.
    return QStringList{
        peerLine(QStringLiteral("No se pudo conectar con"), target),
        QString(),
        QStringLiteral("El receptor no responde a GET /info — no pudimos confirmar que su Tembrel esté escuchando "
                       "en el puerto 54317."),
        QString(),
        QStringLiteral("Causas probables (en orden de frecuencia):"),
        QStringLiteral("• La otra app está cerrada o en segundo plano con batería"),
        QStringLiteral("  optimizada."),
        QStringLiteral("• Aislamiento de clientes (AP isolation) en tu router o AP."),
        QStringLiteral("• Subred distinta: este equipo está en %1.X").arg(subnet),
        QStringLiteral("  y el receptor está en otra subred."),
        QStringLiteral("• Firewall (la app de firewall del receptor bloqueó a Tembrel"),
        QStringLiteral("  cuando preguntó por permisos de red)."),
        QString(),
        QStringLiteral("Diagnóstico rápido desde este equipo:"),
        QStringLiteral("  curl --max-time 5 http://%1:54317/api/tembrel/v1/info").arg(address),
        QStringLiteral("Si responde JSON, la red está OK y el problema es del receptor."),
        QStringLiteral("Si da \"No route to host\", la red no alcanza al receptor (AP"),
        QStringLiteral("isolation o subred distinta)."),
        QString(),
        QStringLiteral("Detalle tecnico: GET /info no respondió en 2s"),
    }
        .join(QLatin1Char('\n'));
}

QString prepareConnectionHelp(const DiscoveredDevice &target, bool infoAnswered, const QString &detail)
{
    QStringList lines{
        peerLine(QStringLiteral("No se pudo conectar con"), target),
        QString(),
        QStringLiteral("El dispositivo puede aparecer en el mapa por discovery, pero Tembrel necesita que el "
                       "receptor acepte HTTP local en el puerto 54317 para preparar el envio."),
    };
    // The closing empty entry separates this paragraph from the checklist below. When the probe
    // got no answer, the blank line already in the list does that job.
    if (infoAnswered) {
        lines << kWarning + QStringLiteral(" El receptor responde a /info pero rechaza /prepare-upload.")
              << QStringLiteral("   La conexión TCP está viva pero el servidor HTTP del receptor está rechazando "
                                "la sesión. Espera unos segundos y reintenta.")
              << QString();
    }
    // The detail is appended with + rather than arg(), so a percent sign in it stays as written.
    // The + binds tighter than <<, which keeps label and detail on one line.
    lines << QStringLiteral("Revisa en el receptor:") << QStringLiteral("- Tembrel abierto en primer plano.")
          << QStringLiteral("- VPN desactivada o con acceso a red local permitido.")
          << QStringLiteral("- Misma red Wi-Fi, sin red de invitados/AP isolation.")
          << QStringLiteral("- Ahorro de bateria desactivado para Tembrel.")
          << QStringLiteral("- Que la IP actual siga siendo %1.").arg(target.ip) << QString()
          << QStringLiteral("Diagnostico desde este equipo:")
          << QStringLiteral("curl --max-time 5 http://%1:54317/api/tembrel/v1/info").arg(target.ip) << QString()
          << QStringLiteral("Detalle tecnico: ") + detail;
    return lines.join(QLatin1Char('\n'));
}

QString timeLimitText(std::chrono::milliseconds limit)
{
    // The remainder is taken in milliseconds: 60000 leaves 0 and gives "60s", while 1500 leaves
    // 500 and gives "1500ms". Zero counts as whole seconds and gives "0s". After this test the
    // cast to seconds drops nothing.
    if (limit % std::chrono::seconds(1) == std::chrono::milliseconds::zero())
        return QStringLiteral("%1s").arg(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
    return QStringLiteral("%1ms").arg(limit.count());
}

QString prepareTimeoutHelp(const DiscoveredDevice &target, bool infoAnswered, std::chrono::milliseconds limit)
{
    QStringList lines{peerLine(QStringLiteral("Timeout al preparar transferencia con"), target)};
    // The probe result only picks the paragraph under the headline; the causes and the diagnosis
    // that follow are the same for both outcomes.
    if (infoAnswered) {
        lines << kWarning +
                     QStringLiteral(" /info responde pero /prepare-upload colgó más de %1.").arg(timeLimitText(limit))
              << QStringLiteral("   El receptor puede estar saturado (muchos archivos/carpetas) o con poca "
                                "batería. Reintenta en unos segundos.");
    } else {
        lines << QStringLiteral(
            "El receptor no responde a ningún puerto HTTP. Posible AP isolation o dispositivo apagado.");
    }
    lines << QString() << QStringLiteral("Causas probables:")
          << QStringLiteral("• Aislamiento de clientes (AP isolation) en tu router.")
          << QStringLiteral("• La otra app no está abierta o está en segundo plano.")
          << QStringLiteral("• El servidor HTTP del receptor no está escuchando en 54317.")
          << QStringLiteral("• Demasiados archivos: el receptor tarda en crear las carpetas.") << QString()
          << QStringLiteral("Diagnóstico: corre `curl -v --max-time 5 http://%1:54317/api/tembrel/v1/info` desde "
                            "tu terminal.")
                 .arg(target.ip)
          << QString() << QStringLiteral("Detalle tecnico: TimeoutException after %1").arg(timeLimitText(limit));
    return lines.join(QLatin1Char('\n'));
}

QString connectionRefusedHelp(const DiscoveredDevice &target, bool infoAnswered)
{
    QStringList lines{peerLine(QStringLiteral("Conexión rechazada por"), target)};
    if (infoAnswered) {
        lines << kWarning + QStringLiteral(" El receptor responde a /info pero el puerto 54317 está cerrado.")
              << QStringLiteral("   Otro proceso en el receptor está ocupando ese puerto o la app se reinició. "
                                "Espera unos segundos.");
    } else {
        lines << QStringLiteral(
            "El puerto 54317 no responde. La app receptora probablemente está cerrada o se está iniciando.");
    }
    lines << QStringLiteral("La app receptora está cerrada o su servidor HTTP no está escuchando en 54317.");
    // This text ends with a line break, unlike the other three help texts, so anything appended to
    // it starts on a new line.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool isConnectionFailure(const HttpClientError &error)
{
    // The three kinds listed are failures on a connection that was made, and prepareAnswerFailure
    // has the words for them. Every other kind lands in the default, so a kind added to the enum
    // counts as a network failure until it is listed here.
    switch (error.kind) {
    case HttpClientErrorKind::Tls:
    case HttpClientErrorKind::Protocol:
    case HttpClientErrorKind::BodyTooLarge:
        return false;
    default:
        return true;
    }
}

// The order of the tests decides the message. An oversized answer is reported as such whatever the
// scheme, and a scheme mismatch comes before the TLS test because talking TLS to a plain HTTP port
// also shows up as a TLS failure, where the mismatch is the more useful explanation.
QString prepareAnswerFailure(const DiscoveredDevice &target, const HttpClientError &error, bool servesOtherScheme)
{
    const QString peer = target.displayName();
    if (error.kind == HttpClientErrorKind::BodyTooLarge) {
        return t().transfer_errors.answer_too_large(peer);
    }
    if (servesOtherScheme) {
        // Only the exact text "https" counts as HTTPS; any other announced value is described as
        // HTTP. The announced scheme goes in first and the one that answered last.
        const bool https = target.protocol == u"https";
        return t().transfer_errors.scheme_mismatch(https ? QStringLiteral("HTTPS") : QStringLiteral("HTTP"), peer,
                                                   https ? QStringLiteral("HTTP") : QStringLiteral("HTTPS"));
    }
    if (error.kind == HttpClientErrorKind::Tls) {
        return t().transfer_errors.tls_failed(error.describe(), peer);
    }
    return t().transfer_errors.bad_answer(error.describe(), peer);
}

QString formatSendBytes(double bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    int divisions = 0;
    // 1536 is divided once and gives "1.5 KB"; 1023 is not divided and gives "1023 B". The bound
    // of 4 is the last index of the unit table, so larger values stay in TB instead of reading
    // past its end.
    while (bytes >= 1024 && divisions < 4) {
        bytes /= 1024;
        ++divisions;
    }
    const QString number = divisions == 0 ? QString::number(bytes, 'f', 0) : QString::number(bytes, 'f', 1);
    return number + QLatin1Char(' ') + QLatin1String(units[divisions]);
}

StateError noSpaceError(const QByteArray &body, const QString &peer)
{
    const Json object = objectOf(body);
    const auto required = object.find("required");
    const auto available = object.find("available");
    // Both values must be JSON numbers: a size sent as a string, or only one of the two, falls
    // back to the message without sizes. The message takes the available size first, then the
    // required one.
    if (required != object.end() && required->is_number() && available != object.end() && available->is_number()) {
        return StateError(t().transfer_errors.no_space_detail(formatSendBytes(available->get<double>()),
                                                              formatSendBytes(required->get<double>()), peer));
    }
    return StateError(t().transfer_errors.no_space(peer));
}

StateError unavailableError(const QByteArray &body, const QString &peer)
{
    // A missing "error" compares unequal, so a body that is empty or not JSON gives the restarted
    // message.
    if (json::looseText(objectOf(body), "error") == u"server_busy") {
        return StateError(t().transfer_errors.peer_busy(peer));
    }
    return StateError(t().transfer_errors.peer_restarted(peer));
}

std::optional<StateError> sessionOverError(int status, const QByteArray &body, const QString &peer)
{
    const Json object = objectOf(body);
    // A missing key reads as an empty string, which matches none of the reasons below and so falls
    // through to each case's general result.
    const auto text = [&object](const char *key) { return json::looseText(object, key).value_or(QString()); };
    switch (status) {
    case 410: {
        const QString reason = text("reason");
        if (reason == u"server_stopped") {
            return StateError(t().transfer_errors.peer_stopped(peer));
        }
        if (reason == u"timeout" || reason == u"timed_out" || reason == u"expired") {
            return StateError(t().transfer_errors.peer_timeout(peer));
        }
        // Any reason not recognised above, or none at all, is taken as a cancellation by the peer.
        return StateError(t().queue.cancelled_by_peer(peer));
    }
    case 404:
        return StateError(t().queue.summary_failed_sent(peer));
    case 409:
        if (text("error") == u"session_ended") {
            return StateError(t().queue.summary_failed_sent(peer));
        }
        // Other conflicts do not end the session; the empty result leaves their handling to the
        // caller.
        return std::nullopt;
    case 507:
        return noSpaceError(body, peer);
    default:
        return std::nullopt;
    }
}

// The two sizes go only to the log, while the returned error names just the file. Each call writes
// a log line, so build the error once per failure.
StateError fileChangedError(const QString &name, qint64 expected, qint64 now)
{
    logLine(QStringLiteral("transfer"),
            QStringLiteral("\"%1\" changed while sending (expected %2 B, now %3 B)").arg(name).arg(expected).arg(now));
    return StateError(t().transfer_errors.file_changed(name));
}

} // namespace tembrel
