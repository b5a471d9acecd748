#include "core/services/native_channels/native_picker.h"

#include "core/i18n/locale_settings.h"
#include "core/services/native_channels/native_channel.h"
#include "i18n/translations.h"
#include "platform/async/completer.h"
#include "platform/async/next_turn.h"
#include "platform/image/image_bytes.h"

namespace tembrel {

namespace {

// Waits for the answer to one request of a picker channel: the channel's `answered` is declared by the host, so
// it is connected by its signature. A channel destroyed first counts as a cancel.
class PickAnswer : public QObject
{
    Q_OBJECT

public:
    explicit PickAnswer(QObject &channel)
    {
        connect(&channel, SIGNAL(answered(quint64, QStringList)), this, SLOT(onAnswered(quint64, QStringList)));
        connect(&channel, &QObject::destroyed, this, [this] { m_answer.complete(QStringList()); });
    }

    void expect(quint64 request) { m_request = request; }
    QCoro::Task<QStringList> answer() const { return m_answer.future(); }

private Q_SLOTS:
    void onAnswered(quint64 request, const QStringList &paths)
    {
        if (request == m_request)
            m_answer.complete(paths);
    }

private:
    quint64 m_request = 0;
    Completer<QStringList> m_answer;
};

// Photos and videos are sent as they are, so the media filter offers what cameras and phones make; a single image
// is decoded here (an avatar), so its filter offers only what this build reads.
const QStringList kPhotoPatterns = {QStringLiteral("*.png"),  QStringLiteral("*.jpg"),  QStringLiteral("*.jpeg"),
                                    QStringLiteral("*.gif"),  QStringLiteral("*.webp"), QStringLiteral("*.bmp"),
                                    QStringLiteral("*.heic"), QStringLiteral("*.heif")};
const QStringList kVideoPatterns = {QStringLiteral("*.mp4"), QStringLiteral("*.mov"),  QStringLiteral("*.m4v"),
                                    QStringLiteral("*.mkv"), QStringLiteral("*.webm"), QStringLiteral("*.avi"),
                                    QStringLiteral("*.wmv")};

} // namespace

PickFilter pickFilterOf(PickKind kind)
{
    switch (kind) {
    case PickKind::Media:
        return {t().common.picker_filter_media, kPhotoPatterns + kVideoPatterns};
    case PickKind::Image:
        return {t().common.picker_filter_images, readableImagePatterns()};
    case PickKind::Files:
    case PickKind::Folder:
        break;
    }
    return {};
}

NativePicker NativePicker::onEngine(const QObject *engine)
{
    return NativePicker(findNativeChannel(engine, TEMBREL_PICKER_PLUGIN_NAME));
}

QCoro::Task<QStringList> NativePicker::pick(PickKind kind) const
{
    QPointer<QObject> channel = m_channel;
    if (channel) {
        // Listening before the request is made, so no answer can pass unseen.
        PickAnswer answer(*channel);
        const PickFilter filter = pickFilterOf(kind);
        quint64 request = 0;
        if (QMetaObject::invokeMethod(channel, "open", Q_RETURN_ARG(quint64, request),
                                      Q_ARG(int, static_cast<int>(kind)), Q_ARG(QString, filter.label),
                                      Q_ARG(QStringList, filter.patterns))) {
            answer.expect(request);
            co_return co_await answer.answer();
        }
    }
    // Nothing to ask: no answer either, but never inside the caller's own call.
    co_await nextTurn();
    co_return QStringList();
}

} // namespace tembrel

#include "native_picker.moc"
