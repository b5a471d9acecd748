/*
 * Loads the application library from below the executable's folder, starts it and keeps the
 * registrars that connect it with the native plug-ins. start() goes in a fixed order: DLL search
 * folder, library, entry point, the optional view interface with its engine, then the entry call
 * that yields the root component. If a step fails, start() returns null and the destructor runs on
 * whatever was set up by then. Afterwards calls and window messages are routed over m_registrars.
 */
#include "host/win32/engine/engine.h"

#include "app/app_entry.h"
#include "host/win32/engine/embedding.h"
#include "host/win32/engine/engine_view.h"
#include "host/win32/wide_text.h"

namespace tembrel::host {

namespace {

std::wstring executableFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    // A path that does not fit is cut off and the returned length equals the buffer size, so only
    // a smaller length means a whole path. The buffer doubles until then: 260, 520, 1040.
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    // "C:\App\host.exe" gives "C:\App", without the last backslash.
    return path.substr(0, path.find_last_of(L'\\'));
}

} // namespace

std::unique_ptr<Engine> Engine::start(const EngineProject &project)
{
    const std::wstring folder = executableFolder();
    const std::wstring libraryPath = folder + L'\\' + project.applicationLibrary;
    std::unique_ptr<Engine> engine(new Engine);
    // The DLLs the library needs, and those its engine loads later, lie beside it.
    SetDllDirectoryW(libraryPath.substr(0, libraryPath.find_last_of(L'\\')).c_str());
    engine->m_library = LoadLibraryW(libraryPath.c_str());
    if (engine->m_library == nullptr) {
        reportFailure("Cannot load the application library: " + WideToUtf8(libraryPath.c_str()) + ": " +
                      systemMessage(GetLastError()));
        return nullptr;
    }
    const auto entry = reinterpret_cast<TembrelAppEntry>(
        reinterpret_cast<void *>(GetProcAddress(engine->m_library, TEMBREL_APP_ENTRY_NAME)));
    if (entry == nullptr) {
        reportFailure("The application library has no entry point: " + systemMessage(GetLastError()));
        return nullptr;
    }

    const std::string assetFolder = WideToUtf8((folder + L'\\' + project.assetFolder).c_str());
    std::vector<const char *> argv;
    for (const std::string &argument : project.arguments)
        argv.push_back(argument.c_str());
    // The list ends in a null that argc does not count. The pointers borrow the strings of
    // project.arguments.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(project.arguments.size());
    if (const auto view = reinterpret_cast<TembrelAppView>(
            reinterpret_cast<void *>(GetProcAddress(engine->m_library, TEMBREL_APP_VIEW_NAME)))) {
        // Stored before startEngine() is tried, so after a failed start the destructor still calls
        // stopEngine() and leaves the library loaded.
        engine->m_viewInterface = view();
        if (engine->m_viewInterface == nullptr || !engine->m_viewInterface->startEngine()) {
            reportFailure("The application's engine did not start.");
            return nullptr;
        }
    }
    const char *root = entry(assetFolder.c_str(), argc, argv.data());
    if (root == nullptr) {
        reportFailure("The application did not start.");
        return nullptr;
    }
    engine->m_rootComponent = root;
    return engine;
}

Engine::~Engine()
{
    // The registrars, with the listeners set on them, go while the library's engine still runs.
    m_registrars.clear();
    if (m_viewInterface != nullptr)
        m_viewInterface->stopEngine();
    // A library that brought its own engine keeps it, and that engine's threads, until the process ends: it is
    // not unloaded under them.
    if (m_library != nullptr && m_viewInterface == nullptr)
        FreeLibrary(m_library);
}

// Attach the view first: a registrar made without one gets a null window, and attachView() does
// not connect it later. The returned pointer stays valid while the vector grows, because the
// vector holds only pointers to the registrars.
PluginRegistrar *Engine::registrarForPlugin(const std::string &name)
{
    for (const auto &registrar : m_registrars) {
        if (registrar->name() == name)
            return registrar.get();
    }
    m_registrars.push_back(std::make_unique<PluginRegistrar>(name, m_view != nullptr ? m_view->handle() : nullptr));
    PluginRegistrar *registrar = m_registrars.back().get();
    if (m_view != nullptr)
        m_view->connectPlugin(*registrar);
    return registrar;
}

std::optional<ChannelEvent> Engine::callPlugin(const std::string &name, const ChannelEvent &call) const
{
    for (const auto &registrar : m_registrars) {
        if (registrar->name() == name)
            return registrar->callPlugin(call);
    }
    return std::nullopt;
}

std::optional<LRESULT> Engine::offerWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) const
{
    for (const auto &registrar : m_registrars) {
        // The first plug-in to give a result ends the search; later ones do not see the message.
        if (const std::optional<LRESULT> result = registrar->offerWindowMessage(window, message, wparam, lparam))
            return result;
    }
    return std::nullopt;
}

// Without an attached view the callback is dropped and does not run.
void Engine::setNextFrameCallback(std::function<void()> callback)
{
    if (m_view != nullptr)
        m_view->addNextFrameCallback(std::move(callback));
}

void Engine::reloadSystemFonts()
{
    if (m_view != nullptr)
        m_view->reloadFonts();
}

} // namespace tembrel::host
