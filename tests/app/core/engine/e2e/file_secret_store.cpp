/*
 * Keeps named secrets in a hash and mirrors them to one file holding a JSON object. The
 * constructor fills the hash once; read() then answers from memory alone, while write() and
 * remove() change the hash and have save() rewrite the file before they suspend. A failed save
 * reaches the caller as an exception through the awaited task.
 */
#include "tests/app/core/engine/e2e/file_secret_store.h"

#include "platform/async/next_turn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <stdexcept>

namespace tembrel::test {

FileSecretStore::FileSecretStore(QString path) : m_path(std::move(path))
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(m_path, file.errorString()).toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw std::runtime_error(QStringLiteral("%1 is not a JSON object").arg(m_path).toStdString());
    const QJsonObject entries = document.object();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // Values that are not strings are skipped, so the next save() drops them from the file.
        if (it.value().isString())
            m_entries.insert(it.key(), it.value().toString());
    }
}

// Every operation takes effect before its first suspension, so nothing touches the store afterwards.

QCoro::Task<std::optional<QString>> FileSecretStore::read(const QString &name)
{
    const auto it = m_entries.constFind(name);
    // Copied before the suspension, so a write() that runs meanwhile does not change this result.
    std::optional<QString> text = it == m_entries.constEnd() ? std::nullopt : std::optional(*it);
    co_await nextTurn();
    co_return text;
}

QCoro::Task<> FileSecretStore::write(const QString &name, const QString &text)
{
    m_entries.insert(name, text);
    save();
    co_await nextTurn();
}

QCoro::Task<> FileSecretStore::remove(const QString &name)
{
    m_entries.remove(name);
    save();
    co_await nextTurn();
}

void FileSecretStore::save() const
{
    QJsonObject entries;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        entries.insert(it.key(), it.value());
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    // QSaveFile writes to a temporary file and replaces the real one only in commit(), so a
    // failure at an earlier step leaves the old contents in place. The permissions are narrowed
    // before the secrets are written.
    const bool saved = file.open(QIODevice::WriteOnly) &&
                       file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                       file.write(QJsonDocument(entries).toJson(QJsonDocument::Compact)) >= 0 && file.commit();
    if (!saved)
        throw SecretStoreUnavailable(
            QStringLiteral("cannot write the secret file %1: %2").arg(m_path, file.errorString()).toStdString());
}

} // namespace tembrel::test
