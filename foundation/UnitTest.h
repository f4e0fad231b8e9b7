#pragma once

#include <string>
#include <vector>

#include "platform/Library.h"

// The program's built-in self-check framework. Tests form a tree of
// composite suites under the root "Default" (UnitTestFunction); a DllUnitTest
// adds the suite of another library's UnitTestFunction. The classes cross
// library boundaries by their virtual operations only.
namespace ns_ut {

struct UnitTestFailure {
    std::string cause;
    std::wstring wcause;  // used when not empty
    std::string file;
    int line = 0;         // 0: no place known
    std::string expression;
};

class IUnitTestListener {
public:
    virtual void Enter(const std::string& name) = 0;
    virtual void Leave(const std::string& name) = 0;
    virtual void InitFailed() = 0;
    virtual void ExitFailed() = 0;
    virtual void MethodFailed(const UnitTestFailure& failure) = 0;
    virtual void Passed() = 0;
    virtual ~IUnitTestListener() = default;
};

class IUnitTest {
public:
    virtual std::string GetName() const = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual std::wstring GetNameW() const = 0;
    virtual void SetNameW(const std::wstring& name) = 0;
    virtual int Init() = 0;
    virtual int Exit() = 0;
    virtual IUnitTestListener* GetListener() const = 0;
    virtual void SetListener(IUnitTestListener* listener) = 0;
    virtual void RunBody() = 0;
    virtual void Run() = 0;
    virtual ~IUnitTest() = default;
};

class StandardUnitTest : public IUnitTest {
public:
    explicit StandardUnitTest(const std::string& name = "");

    std::string GetName() const override { return m_name; }
    void SetName(const std::string& name) override;
    std::wstring GetNameW() const override { return m_wname; }
    void SetNameW(const std::wstring& name) override;
    int Init() override { return 0; }
    int Exit() override { return 0; }
    IUnitTestListener* GetListener() const override { return m_listener; }
    void SetListener(IUnitTestListener* listener) override { m_listener = listener; }
    void RunBody() override {}
    void Run() override;

private:
    std::string m_name;
    std::wstring m_wname;
    IUnitTestListener* m_listener = nullptr;  // not owned
};

class CompositeUnitTest : public StandardUnitTest {
public:
    using StandardUnitTest::StandardUnitTest;

    bool AddTest(IUnitTest* test);
    void RemoveTest(IUnitTest* test);
    int Init() override;
    int Exit() override;
    void SetListener(IUnitTestListener* listener) override;
    void RunBody() override { RunChildren(); }
    void RunChildren();

private:
    std::vector<IUnitTest*> m_children;  // not owned
};

// The suite of a library's own exported UnitTestFunction.
class DllUnitTest : public CompositeUnitTest {
public:
    using CompositeUnitTest::CompositeUnitTest;
    ~DllUnitTest() override;

    int Init() override;
    int Exit() override;

private:
    platform::LibraryHandle m_library = nullptr;
    IUnitTest* (*m_unitTestFunction)() = nullptr;
    IUnitTest* m_suite = nullptr;
};

// Raised by a failed check inside a test method.
[[noreturn]] void Fail(const std::string& cause, const std::string& file, int line, const std::string& expression);

// Runs one method of a suite class on a fresh suite object and reports it.
template <typename Suite>
class UnitTestInvoker : public StandardUnitTest {
public:
    using Method = void (Suite::*)();
    UnitTestInvoker(const std::string& name, Method method) : StandardUnitTest(name), m_method(method) {}

    void RunBody() override
    {
        IUnitTestListener* listener = GetListener();
        try {
            Suite suite;
            (suite.*m_method)();
        } catch (const UnitTestFailure& failure) {
            if (listener)
                listener->MethodFailed(failure);
            return;
        }
        if (listener)
            listener->Passed();
    }

private:
    Method m_method;
};

// Progress and summary on standard output.
class TraceListener : public IUnitTestListener {
public:
    void Enter(const std::string& name) override;
    void Leave(const std::string& name) override;
    void InitFailed() override;
    void ExitFailed() override;
    void MethodFailed(const UnitTestFailure& failure) override;
    void Passed() override;

    int Failures() const { return m_initFailed + m_exitFailed + m_methodFailed; }

private:
    void PrintHeader();
    std::string Indent() const;

    int m_depth = 0;
    int m_initFailed = 0;
    int m_exitFailed = 0;
    int m_methodFailed = 0;
    int m_passed = 0;
};

}  // namespace ns_ut

#define UT_ASSERT_IN(file, expr) \
    ((expr) ? static_cast<void>(0) : ::ns_ut::Fail("ASSERT failed.", file, __LINE__, #expr))

// The root suite "Default", exported by the dialer program.
extern "C" ns_ut::IUnitTest* UnitTestFunction();
