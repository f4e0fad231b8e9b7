#include <algorithm>
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "rasapi/Machine.h"
#include "tests/rasapi/RasTestSupport.h"

using namespace rastest;

namespace {

struct ClassCase {
    const char* profile;
    DWORD entry, dialParams, connStatus, conn, entryName;
};

const ClassCase kClasses[] = {
    {"98", 1768, 1052, 160, 412, 264},
    {"nt4", 1796, 1060, 288, 676, 264},
    {"2000", 2088, 1060, 288, 692, 532},
    {"xp", 2884, 1060, 288, 704, 532},
};

void PrintTo(const ClassCase& c, std::ostream* out) { *out << c.profile; }

}  // namespace

class Sizes : public RasTest, public ::testing::WithParamInterface<ClassCase> {};

// Every size any class writes; each call must take its class's and refuse the rest with 632.
TEST_P(Sizes, EachWindowsClassAcceptsItsOwnSizesOnly)
{
    const ClassCase& c = GetParam();
    useWindows(c.profile);
    std::set<DWORD> entrySizes, paramSizes, statusSizes, connSizes, nameSizes;
    for (const ClassCase& k : kClasses) {
        entrySizes.insert(k.entry);
        paramSizes.insert(k.dialParams);
        statusSizes.insert(k.connStatus);
        connSizes.insert(k.conn);
        nameSizes.insert(k.entryName);
    }
    auto expect = [](DWORD accepted, DWORD size, DWORD okAnswer, DWORD answer, const char* what) {
        EXPECT_EQ(answer, size == accepted ? okAnswer : static_cast<DWORD>(ERROR_INVALID_SIZE))
            << what << " with dwSize " << size;
    };
    alignas(8) static char buffer[8 * 2884];
    for (DWORD size : entrySizes) {
        auto* e = reinterpret_cast<RASENTRY*>(buffer);
        std::fill(std::begin(buffer), std::end(buffer), 0);
        e->dwSize = size;
        DWORD cb = sizeof buffer;
        expect(c.entry, size, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY,
               ras.RasGetEntryPropertiesA(nullptr, "missing", e, &cb, nullptr, nullptr), "RasGetEntryPropertiesA");
    }
    for (DWORD size : paramSizes) {
        auto* p = reinterpret_cast<RASDIALPARAMS*>(buffer);
        std::fill(std::begin(buffer), std::end(buffer), 0);
        p->dwSize = size;
        std::strcpy(p->szEntryName, "missing");
        expect(c.dialParams, size, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY, ras.RasGetEntryDialParamsA(nullptr, p, nullptr),
               "RasGetEntryDialParamsA");
        HRASCONN h = 0;
        expect(c.dialParams, size, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY,
               ras.RasDialA(nullptr, nullptr, p, 0, nullptr, &h), "RasDialA");
    }
    for (DWORD size : statusSizes) {
        auto* s = reinterpret_cast<RASCONNSTATUS*>(buffer);
        std::fill(std::begin(buffer), std::end(buffer), 0);
        s->dwSize = size;
        expect(c.connStatus, size, ERROR_INVALID_HANDLE, ras.RasGetConnectStatusA(0, s), "RasGetConnectStatusA");
    }
    for (DWORD size : connSizes) {
        auto* conn = reinterpret_cast<RASCONN*>(buffer);
        conn->dwSize = size;
        DWORD cb = sizeof buffer, count = 0;
        expect(c.conn, size, 0, ras.RasEnumConnectionsA(conn, &cb, &count), "RasEnumConnectionsA");
    }
    for (DWORD size : nameSizes) {
        auto* name = reinterpret_cast<RASENTRYNAME*>(buffer);
        name->dwSize = size;
        DWORD cb = sizeof buffer, count = 0;
        expect(c.entryName, size, 0, ras.RasEnumEntriesA(nullptr, nullptr, name, &cb, &count), "RasEnumEntriesA");
    }
}

INSTANTIATE_TEST_SUITE_P(Classes, Sizes, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string("Windows") + info.param.profile; });

TEST_F(RasTest, ListsInTheRunningLayoutWithSizeQueries)
{
    useWindows("98");
    addEntry("Eins", "0192", "modem", "Standardmodem");
    addEntry("Zwei", "0193", "modem", "Standardmodem");
    HRASCONN h = dial("Eins");
    ASSERT_TRUE(waitForState(h, RASCS_Connected));

    RASCONN_9X one[1]{};
    one[0].dwSize = sizeof(RASCONN_9X);
    DWORD cb = sizeof one, count = 0;
    ASSERT_EQ(ras.RasEnumConnectionsA(reinterpret_cast<RASCONN*>(one), &cb, &count), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(one[0].szEntryName, "Eins");

    RASENTRYNAME_9X names[2]{};
    names[0].dwSize = sizeof(RASENTRYNAME_9X);
    cb = sizeof(RASENTRYNAME_9X);
    EXPECT_EQ(ras.RasEnumEntriesA(nullptr, nullptr, reinterpret_cast<RASENTRYNAME*>(names), &cb, &count),
              static_cast<DWORD>(ERROR_BUFFER_TOO_SMALL));
    EXPECT_EQ(cb, 2 * sizeof(RASENTRYNAME_9X));
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(ras.RasEnumEntriesA(nullptr, nullptr, reinterpret_cast<RASENTRYNAME*>(names), &cb, &count), 0u);
    EXPECT_STREQ(names[1].szEntryName, "Zwei");

    cb = 0;
    EXPECT_EQ(ras.RasEnumDevicesA(nullptr, &cb, &count), static_cast<DWORD>(ERROR_BUFFER_TOO_SMALL));
    EXPECT_EQ(cb, 5 * sizeof(RASDEVINFO));
    std::vector<RASDEVINFO> devices(count);
    devices[0].dwSize = sizeof(RASDEVINFO);
    ASSERT_EQ(ras.RasEnumDevicesA(devices.data(), &cb, &count), 0u);
    EXPECT_STREQ(devices[1].szDeviceType, "isdn");
    EXPECT_STREQ(devices[2].szDeviceName, "ISDN-Adapter");
    EXPECT_EQ(ras.RasHangUpA(h), 0u);

    RAS_STATS stats{};
    stats.dwSize = sizeof stats;
    EXPECT_EQ(ras.RasGetConnectionStatistics(h, &stats), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED))
        << "Windows 98 keeps no statistics";
}
