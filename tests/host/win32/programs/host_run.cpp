/*
 * Builds a folder with a fresh copy of the host, runs that copy as a child process and collects
 * what it did. The run polls the child and its main window, posts WM_CLOSE when the window is
 * shown or has been hidden long enough, and ends the process if it exceeds the time limit. The
 * host reports back through its exit code and two files in the layout folder, stderr.txt and
 * record.txt, which are read after it has ended. Variables for the child are set in this process
 * for the length of the run, so runs must not overlap within one process.
 */
#include "tests/host/win32/programs/host_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tembrel::test {

namespace {

constexpr wchar_t kHostWindowClass[] = L"TembrelHostWindow";
constexpr DWORD kPollMs = 10;
constexpr DWORD kRunLimitMs = 30000;

// Closes its handle at the end of the scope. Both null and INVALID_HANDLE_VALUE count as no
// handle, because CreateFileW reports failure with the latter and not with null.
struct Handle
{
    HANDLE value = nullptr;
    ~Handle()
    {
        if (value != nullptr && value != INVALID_HANDLE_VALUE)
            CloseHandle(value);
    }
};

// Walks the top-level windows and returns the first that has both the process id and the host's
// class, or null if there is none yet. The class alone would not do, as another running host could
// own such a window.
HWND hostWindowOf(DWORD processId)
{
    struct Search
    {
        DWORD processId;
        HWND found;
    } search{processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto *search = reinterpret_cast<Search *>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (owner != search->processId || std::wstring(name) != kHostWindowClass)
                return TRUE;
            search->found = window;
            // FALSE ends the enumeration at the first match.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A file that is missing or empty gives an empty string, so a host that recorded nothing yields an
// empty record.
std::string readFile(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Splits at line feeds and drops a carriage return before them: "a\r\nb" gives "a" and "b". Empty
// text gives no lines.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        result.push_back(line);
    }
    return result;
}

// Sets variables for the child to inherit and takes them back afterwards.
class ScopedEnvironment
{
public:
    explicit ScopedEnvironment(std::vector<std::pair<std::wstring, std::wstring>> variables)
        : m_variables(std::move(variables))
    {
        for (const auto &[name, value] : m_variables)
            SetEnvironmentVariableW(name.c_str(), value.c_str());
    }
    ~ScopedEnvironment()
    {
        for (const auto &[name, value] : m_variables)
            SetEnvironmentVariableW(name.c_str(), nullptr);
    }

private:
    std::vector<std::pair<std::wstring, std::wstring>> m_variables;
};

} // namespace

// A null module means the running executable, so the result does not depend on the working folder.
std::filesystem::path programFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
}

HostLayout HostLayout::make(const std::wstring &name, bool withApplication)
{
    const std::filesystem::path fixtures = programFolder().parent_path() / L"fixtures";
    HostLayout layout{programFolder().parent_path() / L"layouts" / name};
    // Starts from nothing: files of an earlier run would otherwise remain, and copy_file throws
    // when its target exists.
    std::filesystem::remove_all(layout.folder);
    std::filesystem::create_directories(layout.folder / L"data");
    std::filesystem::copy_file(programFolder() / L"tembrel.exe", layout.executable());
    std::filesystem::copy_file(fixtures / L"dwmapi.dll", layout.folder / L"dwmapi.dll");
    if (withApplication)
        std::filesystem::copy_file(fixtures / L"app.so", layout.folder / L"data" / L"app.so");
    return layout;
}

HostRunResult runHost(const HostLayout &layout, const HostRunOptions &options)
{
    const std::filesystem::path recordFile = layout.folder / L"record.txt";
    const std::filesystem::path errorFile = layout.folder / L"stderr.txt";
    // Removed up front so that lines of an earlier run in the same layout cannot pass for this
    // one's. CREATE_ALWAYS below does the same for stderr.txt.
    std::filesystem::remove(recordFile);

    std::vector<std::pair<std::wstring, std::wstring>> environment = options.environment;
    // Appended after the caller's variables and set in order, so these two win over a caller's
    // entry of the same name.
    environment.emplace_back(L"TEMBREL_TEST_RECORD", recordFile.wstring());
    environment.emplace_back(L"WINEDLLOVERRIDES", L"mscoree,mshtml=;dwmapi=n");
    const ScopedEnvironment scoped(environment);

    // The TRUE makes the two files' handles inheritable; without it the child could not write to
    // them.
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    Handle errors{CreateFileW(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)};
    Handle output{CreateFileW(L"NUL", GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr)};
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = options.redirectStandardStreams ? STARTF_USESTDHANDLES : 0;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output.value;
    startup.hStdError = errors.value;
    // The path is quoted because it may contain spaces. CreateProcessW may write to the command
    // line, so it gets a mutable buffer.
    std::wstring commandLine = L"\"" + layout.executable().wstring() + L"\" " + options.arguments;
    PROCESS_INFORMATION process{};
    // Differs from the layout folder, so a host that looked for its data relative to the working
    // folder would not find it.
    const std::wstring workingFolder = programFolder().wstring();
    HostRunResult result;
    if (!CreateProcessW(layout.executable().c_str(), commandLine.data(), nullptr, nullptr,
                        options.redirectStandardStreams, 0, nullptr, workingFolder.c_str(), &startup, &process)) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
        return result;
    }
    const Handle processHandle{process.hProcess};
    const Handle threadHandle{process.hThread};

    bool closed = false;
    ULONGLONG hiddenSince = 0;
    const ULONGLONG start = GetTickCount64();
    // The wait is both the pause between polls and the check for the end of the process.
    while (WaitForSingleObject(process.hProcess, kPollMs) == WAIT_TIMEOUT) {
        if (GetTickCount64() - start > kRunLimitMs) {
            ADD_FAILURE() << "the host did not end in time";
            TerminateProcess(process.hProcess, 99);
            // Termination is asynchronous; waiting for it keeps the exit code from being read as
            // STILL_ACTIVE.
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
        // After a successful close request the window is left alone and the loop only waits for
        // the process.
        const HWND window = closed ? nullptr : hostWindowOf(process.dwProcessId);
        if (window == nullptr)
            continue;
        if (IsWindowVisible(window)) {
            result.shown = true;
            GetWindowRect(window, &result.shownRectangle);
            if (options.whenShown)
                options.whenShown(window);
            closed = PostMessageW(window, WM_CLOSE, 0, 0) != 0;
        } else if (options.closeWhenHiddenForMs) {
            // Zero means that no hidden window has been seen yet. The time counts from the first
            // sighting and not from the start of the process, so slow loading does not use it up.
            if (hiddenSince == 0)
                hiddenSince = GetTickCount64();
            else if (GetTickCount64() - hiddenSince >= *options.closeWhenHiddenForMs)
                closed = PostMessageW(window, WM_CLOSE, 0, 0) != 0;
        }
    }
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(errors.value);
    // Cleared so that the destructor does not close the handle a second time.
    errors.value = nullptr;
    result.standardError = readFile(errorFile);
    result.record = lines(readFile(recordFile));
    return result;
}

} // namespace tembrel::test
