/*
 * Turns each QtKeychain job into an awaitable call: read, write and remove start a job of their
 * own type through runJob, suspend until it reports finished, then map its error code to a result
 * or to SecretStoreUnavailable. An absent entry is an ordinary outcome for read and remove. After
 * the suspension the operations use only their own parameters and the copied outcome, not the
 * store's fields.
 */
#include "platform/secrets/keychain_secret_store.h"

#include "platform/async/completer.h"

#include <qt6keychain/keychain.h>

namespace tembrel {

namespace {

struct JobOutcome
{
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;
};

// Starts the job and waits for it. The job deletes itself after finishing, so everything needed is copied out
// while it emits.
template <typename Job, typename Prepare> QCoro::Task<JobOutcome> runJob(QString service, QString name, Prepare prepare)
{
    auto *job = new Job(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(name);
    prepare(*job);
    Completer<JobOutcome> done;
    // Connected before start(), so the finished signal cannot be missed. Only a read job passes
    // the cast; write and delete jobs leave the text empty.
    QObject::connect(job, &QKeychain::Job::finished, job, [&done](QKeychain::Job *finished) {
        JobOutcome outcome{finished->error(), finished->errorString(), {}};
        if (auto *reader = qobject_cast<QKeychain::ReadPasswordJob *>(finished); reader && !outcome.error)
            outcome.text = reader->textData();
        done.complete(std::move(outcome));
    });
    job->start();
    co_return co_await done.future();
}

SecretStoreUnavailable unavailable(const char *operation, const QString &name, const JobOutcome &outcome)
{
    return SecretStoreUnavailable(QStringLiteral("cannot %1 the secret \"%2\": %3")
                                      .arg(QString::fromUtf8(operation), name, outcome.errorText)
                                      .toStdString());
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString name)
{
    const JobOutcome outcome = co_await runJob<QKeychain::ReadPasswordJob>(m_service, name, [](auto &) {});
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        throw unavailable("read", name, outcome);
    // An entry that holds an empty text still gives a value; only EntryNotFound gives none.
    co_return outcome.text;
}

QCoro::Task<> KeychainSecretStore::write(QString name, QString text)
{
    // The lambda may refer to text because runJob calls prepare before it first suspends, while
    // this coroutine's frame, which owns text, is alive.
    const JobOutcome outcome = co_await runJob<QKeychain::WritePasswordJob>(
        m_service, name, [&text](QKeychain::WritePasswordJob &job) { job.setTextData(text); });
    if (outcome.error != QKeychain::NoError)
        throw unavailable("write", name, outcome);
}

QCoro::Task<> KeychainSecretStore::remove(QString name)
{
    const JobOutcome outcome = co_await runJob<QKeychain::DeletePasswordJob>(m_service, name, [](auto &) {});
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        throw unavailable("remove", name, outcome);
}

} // namespace tembrel
