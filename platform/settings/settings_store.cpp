/*
 * Keeps settings as one JSON object in memory and saves it in batches. Getters check the stored
 * kind and convert from memory; setters change m_values, then join the batch in m_nextBatch, whose
 * completer every caller of that batch waits on. A single writeBatches coroutine takes the batches
 * one after another, snapshots the whole object on the event-loop thread and lets a worker write
 * the bytes. The worker sees only copies, so m_values needs no lock. Whatever is still pending at
 * destruction is written by the destructor itself.
 */
#include "platform/settings/settings_store.h"

#include "platform/async/guard.h"
#include "platform/async/next_turn.h"
#include "platform/log/log.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent>

#include <limits>

namespace tembrel {

namespace {

const QString logArea = QStringLiteral("settings");

QString kindName(SettingKind kind)
{
    switch (kind) {
    case SettingKind::Bool:
        return QStringLiteral("a boolean");
    case SettingKind::Int:
        return QStringLiteral("an integer");
    case SettingKind::String:
        return QStringLiteral("a text");
    case SettingKind::StringList:
        return QStringLiteral("a list of texts");
    case SettingKind::Other:
        break;
    }
    return QStringLiteral("another kind of value");
}

// Floats, null, objects and arrays with a non-text item are Other; an empty array counts as a list
// of texts. 9223372036854775807 is Int but 9223372036854775808 is Other, so getInt never meets a
// number it would have to truncate.
SettingKind kindOfJson(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::boolean:
        return SettingKind::Bool;
    case nlohmann::json::value_t::number_integer:
        return SettingKind::Int;
    case nlohmann::json::value_t::number_unsigned:
        // The parser gives every non-negative integer as unsigned; only those that fit an int64 are integers here.
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())
                   ? SettingKind::Int
                   : SettingKind::Other;
    case nlohmann::json::value_t::string:
        return SettingKind::String;
    case nlohmann::json::value_t::array:
        for (const auto &item : value)
            if (!item.is_string())
                return SettingKind::Other;
        return SettingKind::StringList;
    default:
        return SettingKind::Other;
    }
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// Runs on a worker. Returns the error text, empty on success.
QString writeAtomically(const QString &path, const QByteArray &bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create the folder %1").arg(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A short write must not be committed: cancelling drops the temporary file and leaves the
    // previous settings file in place. The error text is copied first, before cancelling can
    // change it.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

SettingsFileError writeFailure(const QString &path, const QString &error)
{
    return SettingsFileError(QStringLiteral("cannot write the settings file %1: %2").arg(path, error).toStdString());
}

} // namespace

SettingKindError::SettingKindError(const QString &key, SettingKind stored, SettingKind wanted)
    : std::runtime_error(QStringLiteral("settings key \"%1\" holds %2, not %3")
                             .arg(key, kindName(stored), kindName(wanted))
                             .toStdString())
{
}

SettingsStore::SettingsStore(QString filePath, QObject *parent) : QObject(parent), m_filePath(std::move(filePath))
{
    // If this throws, the object was never constructed, so the destructor and its final write do
    // not run and the unreadable file stays untouched.
    load();
}

// Blocks the calling thread for up to two file writes. The writeBatches coroutine may still be
// suspended here; when it resumes it finds its QPointer null and ends, having settled the batch it
// had already taken. The batch it had not taken is settled below.
SettingsStore::~SettingsStore()
{
    // A write still on the worker must land before the final one, or it could replace newer values.
    m_inFlight.waitForFinished();
    if (m_nextBatch) {
        const QString error = writeAtomically(m_filePath, serialized());
        if (error.isEmpty())
            m_nextBatch->complete();
        else
            m_nextBatch->fail(writeFailure(m_filePath, error));
    }
}

void SettingsStore::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Starting empty here would overwrite the user's settings with the next write.
        throw SettingsFileError(
            QStringLiteral("cannot read the settings file %1: %2").arg(m_filePath, file.errorString()).toStdString());
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // With exceptions off, a syntax error gives a discarded value, which is not an object. So
    // broken text and valid JSON of another shape, such as [1, 2], both go to the move-aside path
    // below.
    Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_object()) {
        m_values = std::move(parsed);
        return;
    }
    const QString aside = m_filePath + QStringLiteral(".corrupt");
    // QFile::rename does not replace an existing file, so an older .corrupt copy has to go first.
    QFile::remove(aside);
    const bool kept = QFile::rename(m_filePath, aside);
    logLine(
        logArea,
        kept
            ? QStringLiteral("settings file %1 is not a JSON object; kept as %2, starting empty").arg(m_filePath, aside)
            : QStringLiteral("settings file %1 is not a JSON object and could not be moved aside; "
                             "starting empty")
                  .arg(m_filePath));
}

const SettingsStore::Json *SettingsStore::find(const QString &key) const
{
    const auto it = m_values.find(utf8(key));
    return it == m_values.end() ? nullptr : &*it;
}

bool SettingsStore::contains(const QString &key) const
{
    return find(key) != nullptr;
}

std::optional<SettingKind> SettingsStore::kindOf(const QString &key) const
{
    const Json *value = find(key);
    return value ? std::optional(kindOfJson(*value)) : std::nullopt;
}

// The key must exist, because the result of find is dereferenced unchecked; the getters test
// contains() before calling. Asking for an integer where "3" is stored as text throws with the
// message that the key holds a text, not an integer.
const SettingsStore::Json &SettingsStore::expect(const QString &key, SettingKind wanted) const
{
    const Json &value = *find(key);
    const SettingKind stored = kindOfJson(value);
    if (stored != wanted)
        throw SettingKindError(key, stored, wanted);
    return value;
}

std::optional<bool> SettingsStore::getBool(const QString &key) const
{
    if (!contains(key))
        return std::nullopt;
    return expect(key, SettingKind::Bool).get<bool>();
}

std::optional<qint64> SettingsStore::getInt(const QString &key) const
{
    if (!contains(key))
        return std::nullopt;
    return expect(key, SettingKind::Int).get<qint64>();
}

std::optional<QString> SettingsStore::getString(const QString &key) const
{
    if (!contains(key))
        return std::nullopt;
    return fromUtf8(expect(key, SettingKind::String).get<std::string>());
}

std::optional<QStringList> SettingsStore::getStringList(const QString &key) const
{
    if (!contains(key))
        return std::nullopt;
    QStringList list;
    for (const auto &item : expect(key, SettingKind::StringList))
        list.append(fromUtf8(item.get<std::string>()));
    return list;
}

QCoro::Task<> SettingsStore::setBool(const QString &key, bool value)
{
    return store(key, Json(value));
}

QCoro::Task<> SettingsStore::setInt(const QString &key, qint64 value)
{
    return store(key, Json(static_cast<std::int64_t>(value)));
}

QCoro::Task<> SettingsStore::setString(const QString &key, const QString &value)
{
    return store(key, Json(utf8(value)));
}

QCoro::Task<> SettingsStore::setStringList(const QString &key, const QStringList &value)
{
    Json list = Json::array();
    for (const QString &item : value)
        list.push_back(utf8(item));
    return store(key, std::move(list));
}

QCoro::Task<> SettingsStore::remove(const QString &key)
{
    // Erasing an absent key does nothing, but a write is still scheduled and the caller gets its
    // task.
    m_values.erase(utf8(key));
    return scheduleWrite();
}

QCoro::Task<> SettingsStore::store(const QString &key, Json value)
{
    // The ordered object keeps a replaced key at its place and appends a new one at the end, so
    // the file's order stays stable across changes.
    m_values[utf8(key)] = std::move(value);
    return scheduleWrite();
}

// The change must already be in m_values when this is called. Two sets in one turn share a batch
// and one file write; a third made while that file is being written opens a new batch but starts
// no second coroutine, because m_writing is still true and the running loop will pick the batch
// up.
QCoro::Task<> SettingsStore::scheduleWrite()
{
    if (!m_nextBatch) {
        m_nextBatch = std::make_shared<Completer<>>();
        if (!m_writing)
            spawn(logArea, writeBatches());
    }
    return m_nextBatch->future();
}

QByteArray SettingsStore::serialized() const
{
    // QString never yields invalid UTF-8; `replace` only keeps dump() from ever throwing.
    return QByteArray::fromStdString(m_values.dump(2, ' ', false, Json::error_handler_t::replace));
}

QCoro::Task<> SettingsStore::writeBatches()
{
    m_writing = true;
    QPointer<SettingsStore> self(this);
    // Let the other writes of this turn join the batch.
    co_await nextTurn();
    while (self && self->m_nextBatch) {
        // The batch is taken and the values are serialized without a suspension between, so the
        // bytes hold exactly the changes whose callers wait on this batch or earlier ones. Changes
        // made from here on open a new batch.
        const auto batch = std::exchange(self->m_nextBatch, nullptr);
        const QString path = self->m_filePath;
        const QByteArray bytes = self->serialized();
        // Kept in a member so that the destructor can wait for it.
        self->m_inFlight = QtConcurrent::run(writeAtomically, path, bytes);
        // Awaits a copy of the future, and afterwards uses only the local batch and path, because
        // the store may be destroyed during the wait.
        const QString error = co_await QFuture<QString>(self->m_inFlight);
        if (error.isEmpty())
            batch->complete();
        else
            batch->fail(writeFailure(path, error));
    }
    // Nothing suspends between the loop's last check and this line, so no batch can be added in
    // between and left without a writer.
    if (self)
        self->m_writing = false;
}

} // namespace tembrel
