#include "tests/windows/app/windows_app.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <utility>

namespace tembrel::test {

namespace {

constexpr std::chrono::seconds kAnswerWait{10};
constexpr std::chrono::milliseconds kPollPause{300};

bool pointAt(const QPoint &at, const QStringList &then)
{
    // The pointer goes to `at` and is seen there before anything else happens; xdotool's wait for the move would
    // last long when the pointer is already there, so it first steps aside by one pixel.
    return QProcess::execute(QStringLiteral("xdotool"),
                             QStringList{QStringLiteral("mousemove"), QString::number(at.x() + 1),
                                         QString::number(at.y()), QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                         QString::number(at.x()), QString::number(at.y())} +
                                 then) == 0;
}

} // namespace

WindowsApp::WindowsApp(const NetnsLab &lab, const QString &host, const QString &layout, const WinePrefix &prefix,
                       const QStringList &arguments)
    : m_prefix(prefix)
{
    // The driver is loaded into the program as a Qt plug-in.
    m_process =
        std::make_unique<EngineProcess>(lab, host, prefix.home(), prefix.name(), WinePrefix::wine(),
                                        prefix.environment({QStringLiteral("QPA_GENERIC_PLUGINS=tembrel_ui_driver")}),
                                        QStringList{layout + QStringLiteral("/tembrel.exe")} + arguments);
}

WindowsApp::~WindowsApp()
{
    if (m_process)
        quit();
}

bool WindowsApp::started(std::chrono::milliseconds timeout)
{
    return m_process && m_process->next(QStringLiteral("driver"), timeout).has_value();
}

std::optional<QPoint> WindowsApp::where(const QString &name, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    do {
        m_process->command(QStringLiteral("where ") + name);
        const std::optional<QString> answer = m_process->next(QStringLiteral("where"), kAnswerWait);
        if (!answer)
            return std::nullopt;
        const QStringList fields = answer->split(QLatin1Char(' '));
        const bool hidden = fields.value(1) == QLatin1String("hidden");
        bool xValid = false;
        bool yValid = false;
        const QPoint at(fields.value(hidden ? 2 : 1).toInt(&xValid), fields.value(hidden ? 3 : 2).toInt(&yValid));
        if (xValid && yValid && !hidden)
            return at;
        // Scrolled away: the wheel brings it in. Under something (a sheet still closing) it waits instead.
        if (xValid && yValid && fields.value(4) != QLatin1String("under"))
            scrollTowards(at);
        QTest::qWait(int(kPollPause.count()));
    } while (!deadline.hasExpired());
    return std::nullopt;
}

void WindowsApp::scrollTowards(const QPoint &target)
{
    const std::optional<QRect> frame = window();
    if (!frame)
        return;
    // One notch of the wheel over the middle of the window, up or down towards the target (buttons 4 and 5).
    const QPoint middle = frame->center();
    pointAt(middle, {QStringLiteral("click"), target.y() > middle.y() ? QStringLiteral("5") : QStringLiteral("4")});
}

bool WindowsApp::click(const QString &name, std::chrono::milliseconds timeout)
{
    // A control that is still sliding in (a sheet opening) is clicked where it comes to rest, not where it was
    // first seen: the pointer would land on what lies behind it.
    const QDeadlineTimer deadline(timeout);
    std::optional<QPoint> at = where(name, timeout);
    for (std::optional<QPoint> before; at && at != before && !deadline.hasExpired();) {
        before = at;
        QTest::qWait(int(kPollPause.count()));
        at = where(name, std::chrono::milliseconds(deadline.remainingTime()));
    }
    if (!at)
        return false;
    // The X server's own pointer, through Wine's X11 driver to the program, as a person clicks.
    return pointAt(*at, {QStringLiteral("click"), QStringLiteral("1")});
}

bool WindowsApp::checked(const QString &name, std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor(
        [&] {
            m_process->command(QStringLiteral("checked ") + name);
            return m_process->next(QStringLiteral("checked"), kAnswerWait) == QLatin1String("checked 1");
        },
        int(timeout.count()));
}

QStringList WindowsApp::names()
{
    m_process->command(QStringLiteral("names"));
    const std::optional<QString> answer = m_process->next(QStringLiteral("names"), kAnswerWait);
    return answer ? answer->section(QLatin1Char(' '), 1).split(QLatin1Char('|')) : QStringList();
}

std::optional<QRect> WindowsApp::window()
{
    m_process->command(QStringLiteral("window"));
    const std::optional<QString> answer = m_process->next(QStringLiteral("window"), kAnswerWait);
    const QStringList fields = answer.value_or(QString()).split(QLatin1Char(' '));
    if (fields.size() != 5)
        return std::nullopt;
    return QRect(fields[1].toInt(), fields[2].toInt(), fields[3].toInt(), fields[4].toInt());
}

bool WindowsApp::resize(const QSize &size)
{
    m_process->command(QStringLiteral("resize %1 %2").arg(size.width()).arg(size.height()));
    return m_process->next(QStringLiteral("resize"), kAnswerWait) == QStringLiteral("resize ok");
}

std::optional<WindowsApp::View> WindowsApp::view()
{
    m_process->command(QStringLiteral("view"));
    const QStringList fields =
        m_process->next(QStringLiteral("view"), kAnswerWait).value_or(QString()).split(QLatin1Char(' '));
    if (fields.size() != 5)
        return std::nullopt;
    return View{QSize(fields[1].toInt(), fields[2].toInt()), QSize(fields[3].toInt(), fields[4].toInt())};
}

std::optional<WindowsApp::Translations> WindowsApp::translations()
{
    m_process->command(QStringLiteral("translations"));
    const QStringList fields =
        m_process->next(QStringLiteral("translations"), kAnswerWait).value_or(QString()).split(QLatin1Char(' '));
    if (fields.size() < 3)
        return std::nullopt;
    return Translations{fields.mid(1, fields.size() - 2).join(QLatin1Char(' ')), fields.last() == QLatin1String("1")};
}

bool WindowsApp::drop(const QString &path)
{
    m_process->command(QStringLiteral("drop ") + WinePrefix::windowsPath(path));
    return m_process->next(QStringLiteral("drop"), kAnswerWait) == QStringLiteral("drop ok");
}

std::optional<int> WindowsApp::focusedLength(const QString &field)
{
    m_process->command(QStringLiteral("focus"));
    const std::optional<QString> answer = m_process->next(QStringLiteral("focus"), kAnswerWait);
    if (!answer || answer->section(QLatin1Char(' '), 2) != field)
        return std::nullopt;
    return answer->section(QLatin1Char(' '), 1, 1).toInt();
}

bool WindowsApp::type(const QString &field, const QString &text, std::chrono::milliseconds timeout)
{
    // Keys pressed before the field has the focus (a dialog still opening) would go elsewhere, and Wine now and
    // then loses a key that comes in quick succession: each key waits for the one before it to have arrived.
    const QDeadlineTimer deadline(timeout);
    std::optional<int> length;
    while (!(length = focusedLength(field))) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(int(kPollPause.count()));
    }
    constexpr int kTries = 3;
    constexpr std::chrono::seconds kKeyWait{3};
    for (qsizetype typed = 0; typed < text.size(); ++typed) {
        const int before = *length;
        for (int attempt = 0; attempt < kTries && length == before; ++attempt) {
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QString(text[typed])});
            const QDeadlineTimer arrival(kKeyWait);
            while ((length = focusedLength(field)) == before && !arrival.hasExpired())
                QTest::qWait(int(kPollPause.count()));
            // Gone from the field, or a key that arrived twice.
            if (!length || *length < before || *length > before + 1)
                return false;
        }
        if (length == before)
            return false;
    }
    return true;
}

bool WindowsApp::press(const QString &key)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}) == 0;
}

std::optional<QString> WindowsApp::focused()
{
    m_process->command(QStringLiteral("focus"));
    const std::optional<QString> answer = m_process->next(QStringLiteral("focus"), kAnswerWait);
    if (!answer)
        return std::nullopt;
    return answer->section(QLatin1Char(' '), 2);
}

bool WindowsApp::dialogShows()
{
    m_process->command(QStringLiteral("dialog"));
    const std::optional<QString> answer = m_process->next(QStringLiteral("dialog"), kAnswerWait);
    return answer && answer != QLatin1String("dialog none");
}

bool WindowsApp::point(const QPoint &at)
{
    return pointAt(at, {});
}

bool WindowsApp::startDrag(const QString &path)
{
    m_process->command(QStringLiteral("drag ") + WinePrefix::windowsPath(path));
    return m_process->next(QStringLiteral("drag"), kAnswerWait) == QLatin1String("drag started");
}

bool WindowsApp::dragTo(const QPoint &at)
{
    m_process->command(QStringLiteral("drag to %1 %2").arg(at.x()).arg(at.y()));
    return m_process->next(QStringLiteral("drag"), kAnswerWait) == QLatin1String("drag to ok");
}

QString WindowsApp::dragEffect()
{
    m_process->command(QStringLiteral("drag effect"));
    return m_process->next(QStringLiteral("drag"), kAnswerWait).value_or(QString()).section(QLatin1Char(' '), 2);
}

bool WindowsApp::dragAnswers(const QString &effect, std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor([&] { return dragEffect() == effect; }, int(timeout.count()));
}

QString WindowsApp::endDrag(bool drop)
{
    m_process->command(drop ? QStringLiteral("drag drop") : QStringLiteral("drag cancel"));
    return m_process->next(QStringLiteral("drag ended"), kAnswerWait).value_or(QString()).section(QLatin1Char(' '), 2);
}

std::optional<int> WindowsApp::quit()
{
    const std::optional<int> code = m_process->quit();
    m_endedTranscript = m_process->transcript();
    m_process.reset();
    m_prefix.waitForServer();
    return code;
}

QImage saveScreenshot(const QRect &area, const QString &name)
{
    const auto grab = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage();
    };
    // A screen still moving (a page sliding in) is taken once it rests, or as it is after a short while: some
    // screens never rest (the network map's rings).
    constexpr int kRestWaitMs = 2000;
    QImage picture = grab();
    (void)QTest::qWaitFor(
        [&] {
            QTest::qWait(int(kPollPause.count()));
            const QImage before = std::exchange(picture, grab());
            return before == picture;
        },
        kRestWaitMs);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts/windows");
    QDir().mkpath(folder);
    picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    return picture;
}

} // namespace tembrel::test
