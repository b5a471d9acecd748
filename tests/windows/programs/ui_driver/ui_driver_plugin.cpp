// The Wine tests' hands on the Windows application: a Qt generic plug-in, loaded into the real program only in the
// tests' layout (QT_QPA_GENERIC_PLUGINS=tembrel_ui_driver). It reads commands from standard input and answers on
// standard output, one line each, from the application's event loop:
//   where <name>   the centre, in screen pixels, of the visible accessible node named <name>: "where <x> <y>",
//                  "where hidden <x> <y> <why>" while a click there would not reach it (scrolled away, under a
//                  bar), or
//                  "where absent"; the test then clicks there with the X server's pointer, as a person would
//   names          "names <name>|<name>|..." for every visible node, for failure messages
//   focus          what has the keyboard focus: "focus <characters it holds> <accessible name>"
//   checked <name> whether the switch or check box named <name> is on: "checked 1", "checked 0", "checked absent"
//   window         the main window's rectangle in screen pixels: "window <x> <y> <width> <height>"
//   resize <w> <h> gives the main window that size, as dragging its frame does: "resize ok"
//   view           the size of the application's view and of its root item: "view <w> <h> <root w> <root h>"
//   drop <path>    drops the file on the window through the host's drop receiver (WM_DROPFILES): "drop ok"
//   drag <path>    starts dragging the file (or folder) as the desktop's file manager does, with OLE (DoDragDrop
//                  with a CF_HDROP data object that allows a copy), from where the pointer is: "drag started";
//                  while it goes on, the driver still answers, and
//   drag to <x> <y>  moves it to that screen point: "drag to ok"
//   drag effect    what the window under it answers: "drag effect <copy|move|link|none>"
//   drag drop      drops it there, and
//   drag cancel    ends it as Escape does: either is answered once the drag has ended,
//                  "drag ended <dropped|cancelled> <effect>"
//   dialog         a window of the program shown beside its main window (the host's file dialog):
//                  "dialog <class> <title>", or "dialog none"
//   translations   where Qt looks for its own texts, and whether its Spanish ones are there:
//                  "translations <folder> <1|0>"
//   quit           closes the main window, as its close button does
// It starts with the line "driver ready".
#include "tests/support/accessibility_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

// windows.h first: the shell headers build on its types.
#include <windows.h>

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace tembrel::test {
namespace {

void report(const QString &line)
{
    std::fputs((line.toUtf8() + '\n').constData(), stdout);
    std::fflush(stdout);
}

QList<AccessibleNode> visibleNodes()
{
    QList<AccessibleNode> nodes;
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (qobject_cast<QQuickWindow *>(window) != nullptr && window->isVisible())
            nodes += accessibleNodes(window);
    }
    return nodes;
}

void translations()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    report(QStringLiteral("translations %1 %2")
               .arg(QDir::fromNativeSeparators(folder))
               .arg(QFileInfo::exists(folder + QStringLiteral("/qtbase_es.qm")) ? 1 : 0));
}

// The topmost item under `point` (scene coordinates) that takes a press: where a click there lands. The popups'
// overlay itself is left out, as it fills the window whenever a popup shows.
const QQuickItem *pressedAt(const QQuickItem *item, QPointF point)
{
    if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0.01)
        return nullptr;
    const QPointF local = item->mapFromScene(point);
    if (item->clip() && !item->contains(local))
        return nullptr;
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if (const QQuickItem *found = pressedAt(*child, point))
            return found;
    }
    const bool takesPresses = (item->acceptedMouseButtons() & Qt::LeftButton) != 0 && !item->inherits("QQuickOverlay");
    return takesPresses && item->contains(local) ? item : nullptr;
}

// What an item is, for a person reading a failure: its class and object name.
QString describe(const QQuickItem *item)
{
    return QStringLiteral("%1'%2'").arg(QString::fromLatin1(item->metaObject()->className()), item->objectName());
}

// Why a click at the centre of the node would not reach it ("" when it would): the centre lies outside the window
// or outside an ancestor that clips, or something else that takes presses lies above it there.
QString unreachable(const AccessibleNode &node)
{
    const auto *item = qobject_cast<const QQuickItem *>(node.node->object());
    if (item == nullptr || item->window() == nullptr)
        return QString();
    const QPointF centre = item->mapToScene(item->boundingRect().center());
    if (!QRectF(QPointF(0, 0), item->window()->size()).contains(centre))
        return QStringLiteral("outside the window");
    for (const QQuickItem *at = item->parentItem(); at != nullptr; at = at->parentItem()) {
        if (at->clip() && !at->contains(at->mapFromScene(centre)))
            return QStringLiteral("clipped by ") + describe(at);
    }
    const QQuickItem *pressed = pressedAt(item->window()->contentItem(), centre);
    if (pressed == nullptr || pressed == item || pressed->isAncestorOf(item))
        return QString();
    // The control itself, or what its own row lays over it (a row's tap area over its switch), within a few levels
    // of it: a bar, a sheet or a scrim lies much further away.
    constexpr int kOwnLevels = 3;
    const QQuickItem *own = item;
    for (int level = 0; own != nullptr && level <= kOwnLevels; ++level, own = own->parentItem()) {
        if (own->isAncestorOf(pressed))
            return QString();
    }
    return QStringLiteral("under ") + describe(pressed);
}

// A control that a person presses comes before a text of the same name (a screen's title and its button); one
// that a click cannot reach now (scrolled away, under a bar) is "hidden", with where its centre lies and why.
void where(const QString &name)
{
    struct Found
    {
        QRect rect;
        QString unreachable;
        bool pressable = false;
        int rank() const { return int(unreachable.isEmpty()) * 2 + int(pressable); }
    };
    std::optional<Found> found;
    for (const AccessibleNode &node : visibleNodes()) {
        const QRect rect = node.node->rect();
        if (node.name != name || rect.isEmpty())
            continue;
        const QAccessibleActionInterface *actions = node.node->actionInterface();
        const Found candidate{rect, unreachable(node),
                              actions != nullptr &&
                                  actions->actionNames().contains(QAccessibleActionInterface::pressAction())};
        if (!found || candidate.rank() > found->rank())
            found = candidate;
    }
    if (!found)
        report(QStringLiteral("where absent"));
    else if (found->unreachable.isEmpty())
        report(QStringLiteral("where %1 %2").arg(found->rect.center().x()).arg(found->rect.center().y()));
    else
        report(QStringLiteral("where hidden %1 %2 %3")
                   .arg(found->rect.center().x())
                   .arg(found->rect.center().y())
                   .arg(found->unreachable));
}

// What has the keyboard focus: how many characters it holds (0 for what holds no text) and its accessible name,
// "focus <length> <name>".
void focus()
{
    QString name;
    int length = 0;
    if (QObject *focused = QGuiApplication::focusObject()) {
        if (QAccessibleInterface *node = QAccessible::queryAccessibleInterface(focused))
            name = node->text(QAccessible::Name);
        length = focused->property("length").toInt();
    }
    report(QStringLiteral("focus %1 %2").arg(length).arg(name));
}

// Whether the node named <name> that can be checked (a switch, a check box) is: "checked 1", "checked 0", or
// "checked absent".
void checked(const QString &name)
{
    for (const AccessibleNode &node : visibleNodes()) {
        const QObject *control = node.node->object();
        if (node.name != name || control == nullptr || !control->property("checkable").isValid())
            continue;
        report(QStringLiteral("checked %1").arg(node.node->state().checked ? 1 : 0));
        return;
    }
    report(QStringLiteral("checked absent"));
}

void names()
{
    QStringList all;
    for (const AccessibleNode &node : visibleNodes()) {
        if (!node.name.isEmpty())
            all.append(node.name);
    }
    report(QStringLiteral("names ") + all.join(QLatin1Char('|')));
}

// "<module>+<offset>" of a code address, the way a symbol table of that module finds it.
QString placeOf(DWORD64 address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(address), &module))
        return QStringLiteral("0x%1").arg(address, 0, 16);
    wchar_t name[MAX_PATH] = {};
    GetModuleFileNameW(module, name, MAX_PATH);
    return QStringLiteral("%1+0x%2")
        .arg(QFileInfo(QString::fromWCharArray(name)).fileName())
        .arg(address - DWORD64(module), 0, 16);
}

// A crash under Wine leaves no trace of its own: the faulting thread's frames go to standard output first.
LONG WINAPI reportCrash(EXCEPTION_POINTERS *exception)
{
    CONTEXT context = *exception->ContextRecord;
    report(QStringLiteral("crash 0x%1 at %2")
               .arg(exception->ExceptionRecord->ExceptionCode, 0, 16)
               .arg(placeOf(context.Rip)));
    for (int frame = 0; frame < 32 && context.Rip != 0; ++frame) {
        DWORD64 base = 0;
        RUNTIME_FUNCTION *function = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
        if (function == nullptr) {
            // A leaf function: its return address is on top of the stack.
            context.Rip = *reinterpret_cast<DWORD64 *>(context.Rsp);
            context.Rsp += sizeof(DWORD64);
        } else {
            void *handlerData = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, function, &context, &handlerData, &establisher,
                             nullptr);
        }
        if (context.Rip != 0)
            report(QStringLiteral("crash frame %1").arg(placeOf(context.Rip)));
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// The host's main window, the root of the application's own.
HWND mainWindow()
{
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (qobject_cast<QQuickWindow *>(window) != nullptr)
            return GetAncestor(HWND(window->winId()), GA_ROOT);
    }
    return nullptr;
}

void window()
{
    RECT rect{};
    if (const HWND main = mainWindow(); main == nullptr || !GetWindowRect(main, &rect)) {
        report(QStringLiteral("window absent"));
        return;
    }
    report(QStringLiteral("window %1 %2 %3 %4")
               .arg(rect.left)
               .arg(rect.top)
               .arg(rect.right - rect.left)
               .arg(rect.bottom - rect.top));
}

void resize(const QString &size)
{
    const int width = size.section(QLatin1Char(' '), 0, 0).toInt();
    const int height = size.section(QLatin1Char(' '), 1, 1).toInt();
    if (SetWindowPos(mainWindow(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER) == 0)
        report(QStringLiteral("resize failed: error %1").arg(GetLastError()));
    else
        report(QStringLiteral("resize ok"));
}

void view()
{
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (auto *quick = qobject_cast<QQuickWindow *>(window)) {
            const QQuickItem *root = quick->contentItem()->childItems().value(0);
            report(QStringLiteral("view %1 %2 %3 %4")
                       .arg(quick->width())
                       .arg(quick->height())
                       .arg(root != nullptr ? root->width() : 0)
                       .arg(root != nullptr ? root->height() : 0));
            return;
        }
    }
    report(QStringLiteral("view absent"));
}

// One file as the shell hands it over: DROPFILES, then the wide path and the list's closing empty entry. The
// receiver frees it.
HGLOBAL droppedFile(const QString &path, POINT at)
{
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    const SIZE_T bytes = sizeof(DROPFILES) + (file.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    if (memory == nullptr)
        return nullptr;
    auto *header = static_cast<DROPFILES *>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->pt = at;
    header->fWide = TRUE;
    std::copy(file.begin(), file.end(),
              reinterpret_cast<wchar_t *>(reinterpret_cast<char *>(header) + sizeof(DROPFILES)));
    GlobalUnlock(memory);
    return memory;
}

// What a file manager offers for a dragged file: the file list (CF_HDROP) and nothing else.
class FileDataObject : public IDataObject
{
public:
    explicit FileDataObject(QString path) : m_path(std::move(path)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override
    {
        if (id == IID_IUnknown || id == IID_IDataObject) {
            *object = static_cast<IDataObject *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC *format, STGMEDIUM *medium) override
    {
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = droppedFile(m_path, POINT{0, 0});
        medium->pUnkForRelease = nullptr;
        return medium->hGlobal != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC *format) override
    {
        return format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) != 0 ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) override
    {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC **formats) override
    {
        FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        return direction == DATADIR_GET ? SHCreateStdEnumFmtEtc(1, &files, formats) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA **) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    QString m_path;
    ULONG m_references = 1;
};

// The hand that drags: it goes on until the test drops or cancels, and keeps what the window under it answered.
class CommandedDropSource : public IDropSource
{
public:
    enum class Ending { none, drop, cancel };

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override
    {
        if (id == IID_IUnknown || id == IID_IDropSource) {
            *object = static_cast<IDropSource *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the stack of the drag.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override
    {
        switch (ending) {
        case Ending::drop:
            return DRAGDROP_S_DROP;
        case Ending::cancel:
            return DRAGDROP_S_CANCEL;
        case Ending::none:
            break;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override
    {
        lastEffect = effect;
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }

    Ending ending = Ending::none;
    DWORD lastEffect = DROPEFFECT_NONE;
};

CommandedDropSource *currentDrag = nullptr;

QString effectName(DWORD effect)
{
    if ((effect & DROPEFFECT_COPY) != 0)
        return QStringLiteral("copy");
    if ((effect & DROPEFFECT_MOVE) != 0)
        return QStringLiteral("move");
    if ((effect & DROPEFFECT_LINK) != 0)
        return QStringLiteral("link");
    return QStringLiteral("none");
}

void drag(const QString &command)
{
    const QString verb = command.section(QLatin1Char(' '), 0, 0);
    if (currentDrag == nullptr) {
        if (verb == QLatin1String("to") || verb == QLatin1String("effect") || verb == QLatin1String("drop") ||
            verb == QLatin1String("cancel")) {
            report(QStringLiteral("drag failed: no drag goes on"));
            return;
        }
        // The drag runs its own loop, in which the application and this driver go on as before, until it ends.
        CommandedDropSource source;
        auto *data = new FileDataObject(command);
        currentDrag = &source;
        report(QStringLiteral("drag started"));
        DWORD effect = DROPEFFECT_NONE;
        const HRESULT result = DoDragDrop(data, &source, DROPEFFECT_COPY, &effect);
        currentDrag = nullptr;
        data->Release();
        report(QStringLiteral("drag ended %1 %2")
                   .arg(result == DRAGDROP_S_DROP ? QStringLiteral("dropped") : QStringLiteral("cancelled"),
                        effectName(effect)));
        return;
    }
    if (verb == QLatin1String("to")) {
        SetCursorPos(command.section(QLatin1Char(' '), 1, 1).toInt(), command.section(QLatin1Char(' '), 2, 2).toInt());
        report(QStringLiteral("drag to ok"));
    } else if (verb == QLatin1String("effect")) {
        report(QStringLiteral("drag effect ") + effectName(currentDrag->lastEffect));
    } else if (verb == QLatin1String("drop")) {
        currentDrag->ending = CommandedDropSource::Ending::drop;
    } else if (verb == QLatin1String("cancel")) {
        currentDrag->ending = CommandedDropSource::Ending::cancel;
    } else {
        report(QStringLiteral("drag failed: one drag at a time"));
    }
}

void dialog()
{
    // A shown window of the program's own beside its main window.
    struct Search
    {
        HWND main;
        HWND found = nullptr;
    } search{mainWindow()};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto *search = reinterpret_cast<Search *>(context);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process != GetCurrentProcessId() || !IsWindowVisible(window) || window == search->main)
                return TRUE;
            search->found = window;
            return FALSE;
        },
        LPARAM(&search));
    if (search.found == nullptr) {
        report(QStringLiteral("dialog none"));
        return;
    }
    wchar_t title[256] = {};
    GetWindowTextW(search.found, title, 256);
    wchar_t name[64] = {};
    GetClassNameW(search.found, name, 64);
    report(QStringLiteral("dialog %1 %2").arg(QString::fromWCharArray(name), QString::fromWCharArray(title)));
}

// The nearest window, from the application's own upwards, that takes dropped files.
HWND dropTarget()
{
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (qobject_cast<QQuickWindow *>(window) == nullptr)
            continue;
        for (HWND handle = HWND(window->winId()); handle != nullptr; handle = GetParent(handle)) {
            if ((GetWindowLongPtrW(handle, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0)
                return handle;
        }
    }
    return nullptr;
}

void drop(const QString &path)
{
    const HWND target = dropTarget();
    HGLOBAL memory = target != nullptr ? droppedFile(path, POINT{100, 100}) : nullptr;
    if (memory == nullptr) {
        report(QStringLiteral("drop failed: no window takes dropped files"));
        return;
    }
    // The receiver frees it (DragFinish).
    if (!PostMessageW(target, WM_DROPFILES, WPARAM(memory), 0)) {
        GlobalFree(memory);
        report(QStringLiteral("drop failed: the message was not posted"));
        return;
    }
    report(QStringLiteral("drop ok"));
}

class UiDriver : public QObject
{
public:
    UiDriver()
    {
        // Standard input blocks: it is read on a thread of its own, and every command runs on the event loop (of
        // the application, which lives as long as the process, as the thread does).
        std::thread([] {
            std::string line;
            while (std::getline(std::cin, line)) {
                const QString command = QString::fromUtf8(line).trimmed();
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [command] { run(command); }, Qt::QueuedConnection);
            }
        }).detach();
        SetUnhandledExceptionFilter(&reportCrash);
        report(QStringLiteral("driver ready"));
    }

private:
    static void run(const QString &command)
    {
        const QString verb = command.section(QLatin1Char(' '), 0, 0);
        const QString rest = command.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("where"))
            where(rest);
        else if (verb == QLatin1String("names"))
            names();
        else if (verb == QLatin1String("focus"))
            focus();
        else if (verb == QLatin1String("checked"))
            checked(rest);
        else if (verb == QLatin1String("window"))
            window();
        else if (verb == QLatin1String("resize"))
            resize(rest);
        else if (verb == QLatin1String("view"))
            view();
        else if (verb == QLatin1String("drop"))
            drop(rest);
        else if (verb == QLatin1String("drag"))
            drag(rest);
        else if (verb == QLatin1String("dialog"))
            dialog();
        else if (verb == QLatin1String("translations"))
            translations();
        else if (verb == QLatin1String("quit"))
            PostMessageW(mainWindow(), WM_CLOSE, 0, 0);
        else
            report(QStringLiteral("unknown command: ") + command);
    }
};

} // namespace

class UiDriverPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ui_driver.json")

public:
    QObject *create(const QString &key, const QString &) override
    {
        return key == QLatin1String("tembrel_ui_driver") ? new UiDriver : nullptr;
    }
};

} // namespace tembrel::test

#include "ui_driver_plugin.moc"
