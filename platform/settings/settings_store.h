#pragma once

#include "platform/async/completer.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tembrel {

enum class SettingKind { Bool, Int, String, StringList, Other };

// A stored value was read as a kind it is not.
class SettingKindError : public std::runtime_error
{
public:
    SettingKindError(const QString &key, SettingKind stored, SettingKind wanted);
};

// The settings file could not be read or written.
class SettingsFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Typed key/value settings (booleans, 64-bit integers, texts, lists of texts) kept in one JSON file.
//
// The file is read once, synchronously, when the store is made (it is small); every read after that is
// immediate and answers from memory. A missing file is an empty store; a file that is not a JSON object is
// kept beside it as "<file>.corrupt" and the store starts empty; a file that exists but cannot be read makes
// the constructor throw SettingsFileError rather than start empty and overwrite it.
//
// A write changes the value in memory at once and reaches the file later: the writes of one turn are written
// together, on a worker, with QSaveFile (a complete new file replaces the old one, so a crash leaves the last
// complete file). Files are written one at a time and each holds every change made before it started, so a
// later write is never lost behind an earlier one. The task of a write finishes when a file holding it has been
// committed, or fails with SettingsFileError; the value stays set in memory and goes out with the next write.
// Destroying the store waits for the file write in progress and writes what is still pending.
//
// Reads give none for an absent key and throw SettingKindError for a value stored as another kind: the caller
// decides whether that is an error or the same as absent. Event-loop thread only.
class SettingsStore : public QObject
{
public:
    explicit SettingsStore(QString filePath, QObject *parent = nullptr);
    ~SettingsStore() override;

    const QString &filePath() const { return m_filePath; }

    bool contains(const QString &key) const;
    std::optional<SettingKind> kindOf(const QString &key) const;

    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    QCoro::Task<> setBool(const QString &key, bool value);
    QCoro::Task<> setInt(const QString &key, qint64 value);
    QCoro::Task<> setString(const QString &key, const QString &value);
    QCoro::Task<> setStringList(const QString &key, const QStringList &value);
    QCoro::Task<> remove(const QString &key);

private:
    using Json = nlohmann::ordered_json;

    const Json *find(const QString &key) const;
    const Json &expect(const QString &key, SettingKind wanted) const;
    QCoro::Task<> store(const QString &key, Json value);
    QCoro::Task<> scheduleWrite();
    QCoro::Task<> writeBatches();
    QByteArray serialized() const;
    void load();

    QString m_filePath;
    Json m_values = Json::object();
    std::shared_ptr<Completer<>> m_nextBatch; // the writes not yet in a file write that has started
    bool m_writing = false;
    QFuture<QString> m_inFlight;
};

} // namespace tembrel
