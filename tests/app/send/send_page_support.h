#pragma once

#include "features/send/send_view_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

#include <gtest/gtest.h>

namespace tembrel::test {

// Holds every thread of the shared worker pool until destroyed, so that work handed to a worker cannot finish
// before the test has looked at the state while it is pending.
class WorkersHeld
{
public:
    WorkersHeld() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            (void)QtConcurrent::run([this] {
                m_started.release();
                m_release.acquire();
            });
        m_started.acquire(m_threads);
    }
    ~WorkersHeld() { m_release.release(m_threads); }
    WorkersHeld(const WorkersHeld &) = delete;
    WorkersHeld &operator=(const WorkersHeld &) = delete;

private:
    int m_threads;
    QSemaphore m_started;
    QSemaphore m_release;
};

// Shows the send page over `model` in `view`, as the page factory makes it: the view model as its required
// property. Replaces what the view showed.
inline void showSendPage(QQuickView &view, SendViewModel *model)
{
    delete view.rootObject();
    QQmlComponent component(view.engine(), QUrl(QStringLiteral("qrc:/qt/qml/Tembrel/Features/Send/SendPage.qml")));
    auto *page = qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue<QObject *>(model)}}));
    ASSERT_NE(page, nullptr) << component.errorString().toStdString();
    view.setContent(QUrl(), nullptr, page);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
}

// Writes a file (and its folders) below `root` and gives its path.
inline QString writeSource(const QString &root, const QString &name, const QByteArray &content = "12345")
{
    const QString path = QDir(root).filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
    return path;
}

} // namespace tembrel::test
