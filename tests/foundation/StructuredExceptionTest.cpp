#include "foundation/StructuredException.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Debug.h"
#include "tests/support/TestRoot.h"

namespace {

std::string CaughtLine(uint32_t code, const char* operation)
{
    std::string debug;
    platform::SetDebugSink([&](const std::string& text) { debug += text; });
    trace::Configure(true, "");
    int result = GuardedOperation(operation, -1, [&]() -> int {
        ExceptionPointers pointers{reinterpret_cast<const void*>(0x1234)};
        SeTranslator(code, &pointers);
    });
    trace::Configure(false, "");
    platform::SetDebugSink({});
    EXPECT_EQ(result, -1);
    size_t at = debug.find(": caught ");
    return at == std::string::npos ? debug : debug.substr(at + 2, debug.size() - at - 4);
}

}  // namespace

TEST(StructuredException, FaultCodesBecomeTheirClassesAndAreTracedByTheGuard)
{
    EXPECT_EQ(CaughtLine(STATUS_ACCESS_VIOLATION, "DownloadFile"), "caught access violation DownloadFile");
    EXPECT_EQ(CaughtLine(STATUS_INTEGER_DIVIDE_BY_ZERO, "GetBetrag"), "caught divide by zero GetBetrag");
    EXPECT_EQ(CaughtLine(STATUS_FLOAT_DIVIDE_BY_ZERO, "GetBetrag"), "caught divide by zero GetBetrag");
    EXPECT_EQ(CaughtLine(STATUS_PRIVILEGED_INSTRUCTION, "ReportData"),
              "caught unspecified Structured Exception ReportData");
}

TEST(StructuredException, CheckedDivisionByZeroFailsOnlyTheGuardedOperation)
{
    int zero = 0;
    EXPECT_EQ(GuardedOperation("GetRechnung", -1, [&] { return CheckedDivide(10, zero); }), -1);
    EXPECT_EQ(GuardedOperation("GetRechnung", -1, [&] { return CheckedDivide(10, 5); }), 2);
    try {
        ExceptionPointers pointers{reinterpret_cast<const void*>(0xbeef)};
        SeTranslator(STATUS_ACCESS_VIOLATION, &pointers);
    } catch (const structured_exception& e) {
        EXPECT_EQ(e.where(), reinterpret_cast<const void*>(0xbeef));
        EXPECT_STREQ(e.what(), "access violation");
    }
}

TEST(StructuredException, TranslationIsPerThread)
{
    bool other = true;
    std::thread([&] { other = IsSeTranslatorInstalled(); }).join();
    EXPECT_FALSE(other);
    std::thread([&] {
        InstallSeTranslator();
        other = IsSeTranslatorInstalled();
    }).join();
    EXPECT_TRUE(other);
}
