/*
 * Runs a tree of tests and prints its progress and result. Run brackets RunBody with Enter and
 * Leave; a composite's body runs its children, while an invoker's body calls one test method and
 * reports what Fail threw. TraceListener works out the nesting from these calls, so the outermost
 * Enter prints the header and its Leave the summary. A DllUnitTest gets its suite as a child only
 * in Init, so Init has to come before SetListener and Run. Children and listeners are borrowed
 * pointers and must stay alive while the tree uses them.
 */
#include "foundation/UnitTest.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>

#include "platform/Clock.h"
#include "platform/OsVersion.h"

namespace ns_ut {

StandardUnitTest::StandardUnitTest(const std::string& name) { SetName(name); }

// Both setters convert and store the other form too, so the narrow and wide names stay in step.
void StandardUnitTest::SetName(const std::string& name)
{
    m_name = name;
    m_wname = QString::fromStdString(name).toStdWString();
}

void StandardUnitTest::SetNameW(const std::wstring& name)
{
    m_wname = name;
    m_name = QString::fromStdWString(name).toStdString();
}

void StandardUnitTest::Run()
{
    if (m_listener)
        m_listener->Enter(m_name);
    // The body has to return normally, or Leave is missed and the listener's depth stays too high.
    // UnitTestInvoker therefore catches UnitTestFailure inside its body.
    RunBody();
    if (m_listener)
        m_listener->Leave(m_name);
}

bool CompositeUnitTest::AddTest(IUnitTest* test)
{
    m_children.push_back(test);
    return true;
}

void CompositeUnitTest::RemoveTest(IUnitTest* test)
{
    // Takes out every entry for this test; one that was not added changes nothing.
    m_children.erase(std::remove(m_children.begin(), m_children.end(), test), m_children.end());
}

int CompositeUnitTest::Init()
{
    int result = 0;
    for (IUnitTest* child : m_children)
        result = child->Init();
    return result;
}

int CompositeUnitTest::Exit()
{
    int result = 0;
    // Children are closed in the reverse order of Init, so a later one can still rely on an
    // earlier one.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        result = (*it)->Exit();
    return result;
}

// Reaches the children present at this moment; a test added afterwards keeps the listener it had.
void CompositeUnitTest::SetListener(IUnitTestListener* listener)
{
    StandardUnitTest::SetListener(listener);
    for (IUnitTest* child : m_children)
        child->SetListener(listener);
}

void CompositeUnitTest::RunChildren()
{
    for (IUnitTest* child : m_children)
        child->Run();
}

DllUnitTest::~DllUnitTest()
{
    // Exit sets the handle to null, so a library already released by an explicit Exit is not
    // released again here.
    if (m_library)
        Exit();
}

int DllUnitTest::Init()
{
    m_library = platform::LoadLibrary(GetName());
    if (!m_library)
        return 0;
    m_unitTestFunction = reinterpret_cast<IUnitTest* (*)()>(platform::GetProcAddress(m_library, "UnitTestFunction"));
    if (!m_unitTestFunction)
        return 0;
    m_suite = m_unitTestFunction();
    if (!m_suite)
        return 0;
    AddTest(m_suite);
    return CompositeUnitTest::Init();
}

int DllUnitTest::Exit()
{
    // The children go first because the suite's Exit is code inside the library, which must still
    // be loaded.
    int result = CompositeUnitTest::Exit();
    // The suite lives in the library: it must not outlive it as a child.
    if (m_suite)
        RemoveTest(m_suite);
    platform::FreeLibrary(m_library);
    m_library = nullptr;
    m_unitTestFunction = nullptr;
    m_suite = nullptr;
    return result;
}

void Fail(const std::string& cause, const std::string& file, int line, const std::string& expression)
{
    // The wide cause stays empty, which makes MethodFailed print the narrow one.
    throw UnitTestFailure{cause, {}, file, line, expression};
}

namespace {

void Print(const std::string& text) { std::fputs(text.c_str(), stdout); }

std::string ProgramPath()
{
    char path[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

std::string CommandLine()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The kernel ends each argument with a zero byte. The trailing ones are dropped first, so that
    // only the gaps between arguments become blanks.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// The program file's last-write time as the MS-DOS date and time fields
// give it: UTC, two-second steps, 1980 at the earliest.
std::string FileTimeText(const std::string& path)
{
    // These values remain when the file cannot be examined or is older than 1980, and then print
    // as "1980-00-00, 00:00:00".
    int year = 1980, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    struct stat st {};
    if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
        std::tm tm{};
        ::gmtime_r(&st.st_mtime, &tm);
        if (tm.tm_year + 1900 >= 1980) {
            year = tm.tm_year + 1900;
            month = tm.tm_mon + 1;
            day = tm.tm_mday;
            hour = tm.tm_hour;
            minute = tm.tm_min;
            // Integer division rounds down to an even second: 55 / 2 * 2 = 54.
            second = tm.tm_sec / 2 * 2;
        }
    }
    char text[80];
    std::snprintf(text, sizeof text, "Filetime = %04d-%02d-%02d, %02d:%02d:%02d\n", year, month, day, hour, minute,
                  second);
    return text;
}

const std::string kDoubleRule(67, '=');
const std::string kRule(48, '-');

}  // namespace

std::string TraceListener::Indent() const { return std::string(static_cast<size_t>(2 * m_depth + 3), ' '); }

void TraceListener::PrintHeader()
{
    std::tm now = platform::clock::LocalNow();
    char line[512];
    Print("\n" + kDoubleRule + "\n");
    std::snprintf(line, sizeof line, "Actual time = %02d/%02d/%02d %02d:%02d:%02d\n", now.tm_mon + 1, now.tm_mday,
                  now.tm_year % 100, now.tm_hour, now.tm_min, now.tm_sec);
    Print(line);
    std::string program = ProgramPath();
    Print("Filename = " + program + "\n");
    Print(FileTimeText(program));
    Print(std::string("Timestamp = ") + __TIMESTAMP__ + "\n");
    std::string user;
    if (const passwd* pw = ::getpwuid(::getuid()))
        user = pw->pw_name;
    char host[256] = "";
    if (::gethostname(host, sizeof host) != 0)
        host[0] = '\0';
    // gethostname may leave a cut-off name without a terminating zero, so the last byte is set in
    // any case.
    host[sizeof host - 1] = '\0';
    std::snprintf(line, sizeof line, "Username = %s, Computername = %s, OS = %08x\n", user.c_str(), host,
                  platform::GetPackedVersion());
    Print(line);
    Print("cmdline = " + CommandLine() + "\n");
    Print(kDoubleRule + "\n\n\n" + kRule + "\nUnit Test Tree\n" + kRule + "\n");
}

void TraceListener::Enter(const std::string& name)
{
    // The root runs at depth 1 and its children at depth 2. Enter and Leave must pair up, since
    // the return to 0 triggers the summary.
    ++m_depth;
    if (m_depth == 1)
        PrintHeader();
    Print("\n" + std::string(static_cast<size_t>(2 * m_depth), ' ') + std::to_string(m_depth) + " " + name);
}

void TraceListener::Leave(const std::string&)
{
    --m_depth;
    if (m_depth != 0)
        return;
    // Failed inits and exits count as tests here, so the total can exceed the number of methods
    // run.
    int total = m_passed + Failures();
    char line[512];
    Print("\n\n" + kRule + "\nUnit Test Summary\n" + kRule + "\n\n");
    std::snprintf(line, sizeof line,
                  "total:         %d\npassed:        %d\ninit failed:   %d\nexit failed:   %d\nmethod failed: %d\n\n",
                  total, m_passed, m_initFailed, m_exitFailed, m_methodFailed);
    Print(line);
    // An empty run has no failures either, so it is tested first and gets a warning instead of the
    // OK line.
    if (total == 0)
        Print("*** WARNING: No tests available. ***\n");
    else if (Failures() != 0)
        Print("*** ERROR: At least one test has failed! ***\n");
    else
        Print("*** OK: All tests have successfully passed. ***\n");
    Print("\n" + kRule + "\n");
    std::fflush(stdout);
}

void TraceListener::InitFailed()
{
    ++m_initFailed;
    Print("\n>" + Indent() + "(init failed)\n");
}

void TraceListener::ExitFailed()
{
    ++m_exitFailed;
    Print("\n>" + Indent() + "(exit failed)\n");
}

void TraceListener::MethodFailed(const UnitTestFailure& failure)
{
    ++m_methodFailed;
    std::string cause = failure.wcause.empty() ? failure.cause : QString::fromStdWString(failure.wcause).toStdString();
    Print(" (method failed)\n>" + Indent() + "cause: " + cause + "\n");
    if (failure.line != 0) {
        Print(">" + Indent() + "file:  " + failure.file + "\n");
        Print(">" + Indent() + "line:  " + std::to_string(failure.line) + "\n");
        Print(">" + Indent() + "expr:  " + failure.expression + "\n");
    }
}

void TraceListener::Passed()
{
    ++m_passed;
    Print(" (passed)");
}

}  // namespace ns_ut
