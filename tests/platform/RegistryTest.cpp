/*
 * Pins down a Windows-style registry kept in SQLite hive files: keys and values, handle rights,
 * file modes, recovery from damage, and transactions. The tests mix the Reg calls, which work with
 * handles and buffer sizes, with the registry helpers, which take a root and a path and return
 * whole values, so that data written through one layer is also read through the other. The fixture
 * gives each test a machine of its own, so no test relies on what another wrote. The damage tests
 * put a broken file in the hive's place and let the next registry call find it.
 */
#include "platform/Registry.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/RegistryHive.h"
#include "platform/RegistryTransaction.h"
#include "platform/ShellFolders.h"
#include "tests/support/TestRoot.h"

using namespace platform;

namespace {

constexpr char kProduct[] = "Software\\Xaldo\\Vorlando";

// An open key closed at the end of the test.
class Key {
public:
    Key() = default;
    ~Key() { Close(); }
    // Not copyable, because two copies would close the same handle.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    // Hands the open calls the place to write the handle to. Whatever it holds is overwritten
    // without being closed, so use it on an empty Key or call Close first.
    HKEY* operator&() { return &m_key; }
    // Lets a Key be passed where an HKEY is expected; the Key still owns the handle.
    operator HKEY() const { return m_key; }
    void Close()
    {
        if (m_key)
            RegCloseKey(m_key);
        // With the handle cleared, a second Close or the destructor finds nothing to do.
        m_key = nullptr;
    }

private:
    HKEY m_key = nullptr;
};

class Registry : public testing::Test {
protected:
    void SetUp() override
    {
        // The running test's name goes into the machine's name, which keeps the hives of different
        // tests apart.
        testsupport::FreshMachine(std::string("registry-") +
                                  testing::UnitTest::GetInstance()->current_test_info()->name());
    }
};

// Joins the sub-key names with commas in the order of enumeration, as in "Alpha,beta,zeta"; a key
// without sub-keys gives an empty string. Any result but success ends the list, so an invalid
// handle gives an empty string too.
std::string SubKeyNames(HKEY key)
{
    std::string all, name;
    for (uint32_t i = 0; registry::EnumKey(key, i, name) == ERROR_SUCCESS; ++i)
        all += (all.empty() ? "" : ",") + name;
    return all;
}

}  // namespace

TEST_F(Registry, CreateTellsNewFromExistingAndPathsIgnoreCase)
{
    Key missing;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kProduct, 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    // A failed open leaves no handle behind, so there is nothing for the destructor to close.
    EXPECT_EQ(static_cast<HKEY>(missing), nullptr);

    Key created, opened;
    uint32_t disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Xaldo\\Vorlando", 0, KEY_ALL_ACCESS, &created,
                             &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // Besides the different case, the backslashes at both ends are ignored.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "\\software\\XALDO\\vorlando\\", 0, KEY_ALL_ACCESS, &opened,
                             &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    // One key, reached by either spelling; it keeps the case it was made with.
    ASSERT_EQ(registry::WriteString(HKEY_CURRENT_USER, kProduct, "Tarif", "Sparfuchs"), ERROR_SUCCESS);
    std::string text;
    // This handle came from the other spelling, and the value's name is matched without regard to
    // case as well.
    EXPECT_EQ(registry::ReadString(opened, "", "TARIF", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "Sparfuchs");
    Key software;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\xaldo", 0, KEY_READ, &software), ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(software), "Vorlando");

    // Case folding goes beyond ASCII for key names.
    ASSERT_EQ(registry::WriteDword(HKEY_CURRENT_USER, "Software\\Gebühren\\ÄRA", "x", 1), ERROR_SUCCESS);
    uint32_t v = 0;
    EXPECT_EQ(registry::ReadDword(HKEY_CURRENT_USER, "software\\GEBÜHREN\\ära", "X", v), ERROR_SUCCESS);
}

TEST_F(Registry, QueryValueFollowsTheSizeProtocol)
{
    Key key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kProduct, 0, KEY_READ | KEY_WRITE, &key), ERROR_SUCCESS);
    // Five bytes are passed, without the NUL. One is added, which is why the sizes below are 6.
    ASSERT_EQ(RegSetValueEx(key, "Name", REG_SZ, "Hallo", 5), ERROR_SUCCESS);

    uint32_t type = 0, size = 0;
    // Without a buffer the call only reports the type and the size needed.
    EXPECT_EQ(RegQueryValueEx(key, "name", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<uint32_t>(REG_SZ));
    EXPECT_EQ(size, 6u);

    char small[3] = {};
    // The size goes in as the room in the buffer and comes out as the bytes needed. With room for
    // 3 the call fails but still answers 6, so a caller can allocate and ask again.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);

    char buf[6];
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, buf, &size), ERROR_SUCCESS);
    // Both strings are built with a length, so the closing NUL is compared too.
    EXPECT_EQ(std::string(buf, size), std::string("Hallo\0", 6));

    // A buffer whose size is not given is refused, as the call could not know how much fits.
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // The default value is the empty name, missing until written.
    EXPECT_EQ(RegQueryValueEx(key, "", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegSetValueEx(key, "", REG_SZ, "d", 1), ERROR_SUCCESS);
    std::string text;
    EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, kProduct, "", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "d");
}

TEST_F(Registry, StringsReadAlikeWithOrWithoutTheirNul)
{
    // The bytes handed to the registry under a type, and the bytes that must come back.
    struct Case {
        uint32_t type;
        std::string written;
        std::string read;
    };
    // Single strings end in one NUL and lists in two, added only where missing: "abc" comes back
    // as 4 bytes, the empty string as 1, and the 4-byte list as 6. Binary data stays as it is,
    // even with a NUL at its end. The lengths are spelled out because a plain literal would stop
    // at its first NUL.
    const Case cases[] = {
        {REG_SZ, "abc", std::string("abc\0", 4)},
        {REG_SZ, std::string("abc\0", 4), std::string("abc\0", 4)},
        {REG_EXPAND_SZ, "%TEMP%", std::string("%TEMP%\0", 7)},
        {REG_EXPAND_SZ, std::string("%TEMP%\0", 7), std::string("%TEMP%\0", 7)},
        {REG_SZ, "", std::string("\0", 1)},
        {REG_MULTI_SZ, std::string("a\0bc", 4), std::string("a\0bc\0\0", 6)},
        {REG_MULTI_SZ, std::string("a\0bc\0\0", 6), std::string("a\0bc\0\0", 6)},
        {REG_BINARY, std::string("\0\x01\0", 3), std::string("\0\x01\0", 3)},
    };
    for (const Case& c : cases) {
        // Each round overwrites the same value, so its type must change along with its data.
        ASSERT_EQ(registry::WriteValue(HKEY_CURRENT_USER, kProduct, "v", c.type, c.written), ERROR_SUCCESS);
        registry::Value v;
        ASSERT_EQ(registry::ReadValue(HKEY_CURRENT_USER, kProduct, "v", v), ERROR_SUCCESS);
        EXPECT_EQ(v.type, c.type);
        EXPECT_EQ(v.data, c.read) << "type " << c.type << ", " << c.written.size() << " bytes written";
    }
}

TEST_F(Registry, WholeValuesReadWithoutLengthCap)
{
    // One MiB. Since 7 and 256 share no factor, the pattern runs through all 256 byte values
    // before it repeats, NUL included, so a read that stopped at a NUL would show.
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    std::string text(5000, 'x');
    // The root may be part of the path, in its short or long name and in either case.
    ASSERT_EQ(registry::WriteValue("HKCU\\Software\\Xaldo\\Vorlando", "Blob", REG_BINARY, big), ERROR_SUCCESS);
    ASSERT_EQ(registry::WriteString("HKEY_CURRENT_USER\\Software\\Xaldo\\Vorlando", "Long", text), ERROR_SUCCESS);
    registry::Value v;
    ASSERT_EQ(registry::ReadValue("HKCU\\Software\\Xaldo\\Vorlando", "Blob", v), ERROR_SUCCESS);
    EXPECT_EQ(v.data, big);
    std::string read;
    ASSERT_EQ(registry::ReadString("hkcu\\software\\xaldo\\vorlando", "long", read), ERROR_SUCCESS);
    EXPECT_EQ(read, text);
    // A root name that is not known is answered like a bad handle.
    EXPECT_EQ(registry::ReadString("HKXX\\Software", "x", read), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, TypeMismatchIsVisible)
{
    ASSERT_EQ(registry::WriteString(HKEY_CURRENT_USER, kProduct, "Trace", "1"), ERROR_SUCCESS);
    ASSERT_EQ(registry::WriteDword(HKEY_CURRENT_USER, kProduct, "Count", 0x01020304), ERROR_SUCCESS);
    uint32_t n = 0;
    // The text "1" is not converted to a number, nor is the number below turned into text.
    EXPECT_EQ(registry::ReadDword(HKEY_CURRENT_USER, kProduct, "Trace", n), ERROR_UNSUPPORTED_TYPE);
    std::string s;
    EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, kProduct, "Count", s), ERROR_UNSUPPORTED_TYPE);
    EXPECT_EQ(registry::ReadDword(HKEY_CURRENT_USER, kProduct, "Count", n), ERROR_SUCCESS);
    EXPECT_EQ(n, 0x01020304u);

    // The raw query gives the bytes and the type, for callers that check neither.
    Key key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kProduct, 0, KEY_READ, &key), ERROR_SUCCESS);
    unsigned char bytes[4] = {};
    uint32_t type = 0, size = sizeof bytes;
    ASSERT_EQ(RegQueryValueEx(key, "Count", &type, bytes, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<uint32_t>(REG_DWORD));
    // The number is stored with its lowest byte first, so 0x01020304 starts with 0x04 and ends
    // with 0x01.
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[3], 0x01);
}

TEST_F(Registry, BinaryValueNameRoundTripsByteForByte)
{
    std::string name;
    // The name holds each byte value once, including NUL and bytes that are not valid UTF-8, so it
    // survives only if names are handled as raw bytes with a length.
    for (int b = 0; b < 256; ++b)
        name += static_cast<char>(b);
    ASSERT_EQ(registry::WriteValue(HKEY_CURRENT_USER, kProduct, name, REG_BINARY, "secret"), ERROR_SUCCESS);
    // Names that differ beyond ASCII letters stay apart: only A-Z fold.
    ASSERT_EQ(registry::WriteValue(HKEY_CURRENT_USER, kProduct, "\xC4", REG_BINARY, "upper"), ERROR_SUCCESS);
    ASSERT_EQ(registry::WriteValue(HKEY_CURRENT_USER, kProduct, "\xE4", REG_BINARY, "lower"), ERROR_SUCCESS);
    ASSERT_EQ(registry::WriteValue(HKEY_CURRENT_USER, kProduct, std::string("a\0b", 3), REG_BINARY, "nul"),
              ERROR_SUCCESS);

    Key key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kProduct, 0, KEY_READ, &key), ERROR_SUCCESS);
    std::string found;
    registry::Value value;
    // Values are listed in the order first written, so the long name is at index 0.
    ASSERT_EQ(registry::EnumValue(key, 0, found, &value), ERROR_SUCCESS);
    EXPECT_EQ(found, name);
    EXPECT_EQ(value.data, "secret");

    // The Windows-shaped enumeration gives the name's length, NUL bytes and all.
    std::vector<char> buf(300);
    // The length goes in as the buffer's room and comes out as the name's length, 256 here.
    // Comparing by that length is needed because the name itself starts with a NUL.
    auto length = static_cast<uint32_t>(buf.size());
    uint32_t size = 0;
    ASSERT_EQ(RegEnumValue(key, 0, buf.data(), &length, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buf.data(), length), name);
    // "secret" is binary, so no NUL is added to its 6 bytes.
    EXPECT_EQ(size, 6u);

    // Upper-case ASCII letters of the name find the same value.
    std::string upper = name;
    // Changes only the bytes of a to z, so the name now has those of A to Z twice. It still
    // matches because the lookup folds exactly these letters.
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    ASSERT_EQ(registry::ReadValue(key, "", upper, value), ERROR_SUCCESS);
    EXPECT_EQ(value.data, "secret");
    ASSERT_EQ(registry::ReadValue(key, "", "\xC4", value), ERROR_SUCCESS);
    EXPECT_EQ(value.data, "upper");
    ASSERT_EQ(registry::ReadValue(key, "", std::string("A\0B", 3), value), ERROR_SUCCESS);
    EXPECT_EQ(value.data, "nul");
    // A lookup that stopped at the NUL would find the three-byte name here.
    EXPECT_EQ(registry::ReadValue(key, "", "a", value), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DeletesValuesKeysAndTrees)
{
    const std::string base = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    // "{11CA}x" begins with the whole name of the key to be deleted, so a delete that matched by
    // bare prefix would take it along.
    for (const char* sub : {"\\{11CA}", "\\{11CA}\\Inner", "\\{11CA}\\Inner\\Deep", "\\{11CA}x", "\\{11CA!"})
        ASSERT_EQ(registry::WriteString(HKEY_LOCAL_MACHINE, base + sub, "DisplayName", sub), ERROR_SUCCESS);

    Key key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, base + "\\{11CA}", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "displayname"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "DisplayName"), ERROR_FILE_NOT_FOUND);

    // A key with sub-keys stays; Windows answers "access denied".
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, base + "\\{11CA}"), ERROR_ACCESS_DENIED);
    // The path is relative to the handle, and only the last key on it goes; Inner stays.
    EXPECT_EQ(RegDeleteKey(key, "Inner\\Deep"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(key, "Inner\\Deep"), ERROR_FILE_NOT_FOUND);

    // Puts a key back two levels down, so that the tree delete has nested keys to remove. Its
    // value x is looked for again after the key is recreated.
    ASSERT_EQ(registry::WriteString(HKEY_LOCAL_MACHINE, base + "\\{11CA}\\Inner\\Deep", "x", "y"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, base + "\\{11ca}"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, base + "\\{11ca}"), ERROR_FILE_NOT_FOUND);
    // The handle to the deleted key says so; neighbours with similar names survive.
    std::string s;
    EXPECT_EQ(registry::ReadString(key, "", "DisplayName", s), ERROR_KEY_DELETED);
    Key uninstall;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, base, 0, KEY_READ, &uninstall), ERROR_SUCCESS);
    // The exclamation mark sorts before the closing brace, so "{11CA!" comes first.
    EXPECT_EQ(SubKeyNames(uninstall), "{11CA!,{11CA}x");
    EXPECT_EQ(registry::ReadString(HKEY_LOCAL_MACHINE, base + "\\{11CA}x", "DisplayName", s), ERROR_SUCCESS);

    // Recreated, the key comes back empty: its old values went with it.
    uint32_t disposition = 0;
    Key again;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, base + "\\{11CA}\\Inner\\Deep", 0, KEY_READ, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(registry::ReadString(again, "", "x", s), ERROR_FILE_NOT_FOUND);

    // The empty sub-key: RegDeleteTree empties the key, RegDeleteKey removes it.
    Key outer;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, base + "\\{11CA}", 0, KEY_ALL_ACCESS, &outer), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(outer, "v", REG_SZ, "1", 1), ERROR_SUCCESS);
    // At this point the key has the value v and the sub-key Inner with Deep below it. Both must go
    // while the key itself and its handle stay usable.
    EXPECT_EQ(RegDeleteTree(outer, ""), ERROR_SUCCESS);
    // Starting from 9 shows that the zeros below were written by the call.
    uint32_t subKeys = 9, values = 9;
    EXPECT_EQ(RegQueryInfoKey(outer, &subKeys, nullptr, &values, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    // This works only because the key has just been emptied; with sub-keys left it would be
    // refused as above.
    EXPECT_EQ(RegDeleteKey(outer, ""), ERROR_SUCCESS);
    Key gone;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, base + "\\{11CA}", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    // An empty path on a root names the root itself, which cannot be deleted.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, EnumeratesByIndex)
{
    Key run;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                             KEY_ALL_ACCESS, &run),
              ERROR_SUCCESS);
    // Created out of order on purpose: sub-keys are listed sorted, unlike the values further down.
    for (const char* sub : {"zeta", "Alpha", "beta"}) {
        Key k;
        ASSERT_EQ(RegCreateKeyEx(run, sub, 0, KEY_READ, &k), ERROR_SUCCESS);
    }
    // The text has 10 characters and is passed without its NUL. Stored with one it takes 11 bytes,
    // the size expected below.
    for (const char* name : {"Vorlando", "agent", "Dialer"})
        ASSERT_EQ(RegSetValueEx(run, name, REG_SZ, "/usr/bin/x", 10), ERROR_SUCCESS);
    // Matches the existing "agent", so this replaces its data and adds no fourth value.
    ASSERT_EQ(RegSetValueEx(run, "AGENT", REG_SZ, "/bin/y", 6), ERROR_SUCCESS);

    EXPECT_EQ(SubKeyNames(run), "Alpha,beta,zeta");
    char name[260];
    uint32_t length = sizeof name;
    // Three sub-keys have the indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(RegEnumKeyEx(run, 3, name, &length), ERROR_NO_MORE_ITEMS);
    // "Alpha" needs 6 bytes with its NUL. Room for 5 is refused, room for 6 is enough, and the
    // length that comes back is 5 because it leaves the NUL out.
    length = 5;
    EXPECT_EQ(RegEnumKeyEx(run, 0, name, &length), ERROR_MORE_DATA);
    length = 6;
    ASSERT_EQ(RegEnumKeyEx(run, 0, name, &length), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name), "Alpha");
    EXPECT_EQ(length, 5u);

    // Values in the order first written; a rewrite keeps place and spelling.
    const char* expected[] = {"Vorlando", "agent", "Dialer"};
    for (uint32_t i = 0; i < 3; ++i) {
        char data[260];
        uint32_t type = 0, size = sizeof data;
        // Name length and data size are overwritten by each call and must be set again each round.
        // Otherwise the 5 returned for "agent" would be taken as the room for "Dialer", which
        // needs 7.
        length = sizeof name;
        ASSERT_EQ(RegEnumValue(run, i, name, &length, &type, data, &size), ERROR_SUCCESS);
        EXPECT_STREQ(name, expected[i]);
        EXPECT_EQ(type, static_cast<uint32_t>(REG_SZ));
        EXPECT_STREQ(data, i == 1 ? "/bin/y" : "/usr/bin/x");
    }
    length = sizeof name;
    EXPECT_EQ(RegEnumValue(run, 3, name, &length, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    char tiny[2];
    uint32_t size = sizeof tiny;
    length = sizeof name;
    // The name fits but the data does not; the size still comes back as the 11 bytes needed.
    EXPECT_EQ(RegEnumValue(run, 0, name, &length, nullptr, tiny, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 11u);

    // The longest names are counted without a NUL, "Alpha" as 5 and "Vorlando" as 8, while the
    // longest data counts its NUL: 10 + 1 = 11.
    uint32_t subKeys = 0, maxSub = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKey(run, &subKeys, &maxSub, &values, &maxName, &maxData), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(maxSub, 5u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxName, 8u);
    EXPECT_EQ(maxData, 11u);
}

TEST_F(Registry, HandlesAreCheckedAndKeepTheirRights)
{
    Key read;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kProduct, 0, KEY_READ, &read), ERROR_SUCCESS);
    // What a handle may do is settled by the access asked for when it was opened, not by the key
    // behind it.
    EXPECT_EQ(RegSetValueEx(read, "x", REG_SZ, "1", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(read, "x"), ERROR_ACCESS_DENIED);
    Key write;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kProduct, 0, KEY_SET_VALUE, &write), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(write, "x", REG_SZ, "1", 1), ERROR_SUCCESS);
    uint32_t size = 0;
    // The right to set values does not include reading them, not even their size.
    EXPECT_EQ(RegQueryValueEx(write, "x", nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    Key child;
    // Creating a sub-key counts as writing to the parent, so the parent's handle decides, although
    // only reading is asked for the child.
    EXPECT_EQ(RegCreateKeyEx(read, "Child", 0, KEY_READ, &child), ERROR_ACCESS_DENIED);

    // A plain HKEY, because the test closes it by hand and goes on using it; a Key would close it
    // once more at the end.
    HKEY closed = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kProduct, 0, KEY_READ, &closed), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // A closed handle is recognised and answered with an error, whether it is closed again,
    // queried or used as a parent.
    EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(closed, "x", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(closed, "", 0, KEY_READ, &child), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kProduct, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);

    // A handle opened on one thread serves another.
    int32_t fromThread = -1;
    // The join comes before the check, so the result and the size are no longer written by the
    // thread when they are read.
    std::thread([&] { fromThread = RegQueryValueEx(read, "x", nullptr, nullptr, &size); }).join();
    EXPECT_EQ(fromThread, ERROR_SUCCESS);
}

TEST_F(Registry, MachineHiveReadOnlySwitchRefusesWritingOnly)
{
    const std::string records = "SOFTWARE\\Xaldo\\Vorlando\\Components";
    // Must come before the switch is set, since afterwards the machine hive refuses this write.
    ASSERT_EQ(registry::WriteString(HKEY_LOCAL_MACHINE, records + "\\Dialer", "Path", "/opt/v"), ERROR_SUCCESS);
    ASSERT_TRUE(SetMachineHiveReadOnly(true));
    EXPECT_TRUE(IsMachineHiveReadOnly());

    Key key;
    // Asking for write access is already refused at the open, before anything is written.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, records, 0, KEY_READ | KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, records, 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    // The key does not exist, so creating it would write to the hive even though only reading is
    // asked for.
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, records + "\\New", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
    // What a user without administrator rights still may: read and list.
    uint32_t disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, records, 0, KEY_READ, &key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(SubKeyNames(key), "Dialer");
    std::string path;
    EXPECT_EQ(registry::ReadString(key, "Dialer", "Path", path), ERROR_SUCCESS);
    EXPECT_EQ(path, "/opt/v");
    // The predefined root handle, which was never opened with an access mask, is refused too.
    EXPECT_EQ(RegSetValueEx(HKEY_LOCAL_MACHINE, "x", REG_SZ, "1", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(key, "Dialer"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, records), ERROR_ACCESS_DENIED);
    Key plain;
    // RegOpenKey takes no access mask. While the switch is on it still succeeds, but the handle
    // can only read, and it stays that way after the switch is turned off.
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, records + "\\Dialer", &plain), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(plain, "Path"), ERROR_ACCESS_DENIED);
    // The user's own hive is not affected.
    EXPECT_EQ(registry::WriteString(HKEY_CURRENT_USER, kProduct, "x", "1"), ERROR_SUCCESS);

    // A handle keeps the rights it was opened with; a new one gets them all.
    ASSERT_TRUE(SetMachineHiveReadOnly(false));
    EXPECT_EQ(RegDeleteValue(plain, "Path"), ERROR_ACCESS_DENIED);
    Key writable;
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, records + "\\Dialer", &writable), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(writable, "Path"), ERROR_SUCCESS);
}

TEST_F(Registry, HiveFilesArePrivate)
{
    // The empty value name means the key's default value.
    ASSERT_EQ(registry::WriteString(HKEY_CLASSES_ROOT, "CLSID\\{358DF899}\\InprocServer32", "", "/x.so"),
              ERROR_SUCCESS);
    std::string file;
    EXPECT_EQ(registry::ReadString(HKEY_CLASSES_ROOT, "\\CLSID\\{358DF899}\\InprocServer32", "", file),
              ERROR_SUCCESS);
    // Together with the write above, each of the three roots has now been used, so all three hive
    // files exist.
    ASSERT_EQ(registry::WriteDword(HKEY_CURRENT_USER, kProduct, "x", 1), ERROR_SUCCESS);
    ASSERT_EQ(registry::WriteDword(HKEY_LOCAL_MACHINE, kProduct, "x", 1), ERROR_SUCCESS);
    const auto folder = testsupport::PlatformRoot() / "registry";
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits from the mode. What remains must let only the owner in:
    // 0700 for the folder, 0600 for the files.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The log and lock files are checked as well, since the log can hold the same settings as the
    // hive.
    for (const char* hive : {"hkcr.sqlite", "hkcu.sqlite", "hklm.sqlite", "hkcu.sqlite-wal", "hkcu.sqlite.lock"}) {
        ASSERT_EQ(::stat((folder / hive).c_str(), &st), 0) << hive;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << hive;
    }
}

TEST_F(Registry, DamagedHiveIsSetAsideAndAFreshOneStarted)
{
    const auto folder = testsupport::PlatformRoot() / "registry";
    const auto file = folder / "hkcu.sqlite";
    const std::string garbage = "this is no hive\n" + std::string(5000, '\x5a');
    const std::string staleLog = std::string(4096, '\x33');
    testsupport::WriteFile(file, garbage);
    // SQLite finds a log by the database's name plus "-wal", so a stale one left in place would be
    // taken for the log of the fresh hive.
    testsupport::WriteFile(folder / "hkcu.sqlite-wal", staleLog);

    ASSERT_EQ(registry::WriteString(HKEY_CURRENT_USER, kProduct, "Tarif", "Sparfuchs"), ERROR_SUCCESS);
    std::string text;
    EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, kProduct, "Tarif", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "Sparfuchs");
    // The fresh hive has its first-use values like any new one.
    EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, kShellFoldersKey, "AppData", text), ERROR_SUCCESS);
    EXPECT_EQ(testsupport::ReadFile(folder / "hkcu.sqlite.damaged"), garbage);
    // The log keeps its bytes and moves along under the new name plus "-wal", where SQLite would
    // look for it beside the damaged copy.
    EXPECT_EQ(testsupport::ReadFile(folder / "hkcu.sqlite.damaged-wal"), staleLog);
    EXPECT_EQ(TakeSetAsideHives(), std::vector<std::filesystem::path>{folder / "hkcu.sqlite.damaged"});
    // Taking the list empties it, so each set-aside hive is reported once.
    EXPECT_TRUE(TakeSetAsideHives().empty());

    // Damaged again: the first copy stays as it was.
    const std::string other = "SQLite format 2\n" + std::string(3000, '\x01');
    testsupport::WriteFile(folder / "copied", other);
    // The file is written under another name and moved into place, so the hive this process has
    // used is replaced and not overwritten. The next read must notice that the path now leads to
    // another file. The new header differs from a real one only in its last two bytes.
    std::filesystem::rename(folder / "copied", file);
    EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, kProduct, "Tarif", text), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(registry::WriteString(HKEY_CURRENT_USER, kProduct, "Tarif", "Neu"), ERROR_SUCCESS);
    EXPECT_EQ(testsupport::ReadFile(folder / "hkcu.sqlite.damaged"), garbage);
    // The name is taken, so the next copy gets the number 2 and the first is not overwritten.
    EXPECT_EQ(testsupport::ReadFile(folder / "hkcu.sqlite.damaged.2"), other);
    EXPECT_EQ(TakeSetAsideHives(), std::vector<std::filesystem::path>{folder / "hkcu.sqlite.damaged.2"});
}

TEST_F(Registry, DamagedMachineHiveThatRefusesWritingIsLeftAlone)
{
    const auto folder = testsupport::PlatformRoot() / "registry";
    const std::string garbage = "this is no hive\n" + std::string(5000, '\x5a');
    testsupport::WriteFile(folder / "hklm.sqlite", garbage);
    // Set before the first access to this hive, so the damage is found while writing is refused.
    ASSERT_TRUE(SetMachineHiveReadOnly(true));
    std::string text;
    // Setting the file aside would change the machine's files, so the read fails with an error of
    // its own, distinct from a missing value.
    EXPECT_EQ(registry::ReadString(HKEY_LOCAL_MACHINE, kProduct, "Path", text), ERROR_BADDB);
    EXPECT_EQ(testsupport::ReadFile(folder / "hklm.sqlite"), garbage);
    EXPECT_TRUE(TakeSetAsideHives().empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "hklm.sqlite.damaged"));
    EXPECT_EQ(UnreadableHives(), std::vector<std::filesystem::path>{folder / "hklm.sqlite"});

    // Once the machine lets it be written, it goes the user's hive's way.
    ASSERT_TRUE(SetMachineHiveReadOnly(false));
    EXPECT_EQ(registry::WriteString(HKEY_LOCAL_MACHINE, kProduct, "Path", "/opt"), ERROR_SUCCESS);
    EXPECT_EQ(testsupport::ReadFile(folder / "hklm.sqlite.damaged"), garbage);
    // The hive that took the damaged one's place can be read, so the file is no longer listed.
    EXPECT_TRUE(UnreadableHives().empty());
}

// A hive whose header is sound but whose pages are damaged (a cut copy, a
// disk fault) goes the way of one with a bad header: set aside as it is,
// reported once, and a fresh hive in its place. Where the machine refuses
// writing, it stays and is named as unreadable.
TEST_F(Registry, HiveWithDamagedPagesIsSetAsideLikeOneWithABadHeader)
{
    // A hive of many pages, all of it in its file (the log written back).
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(registry::WriteString(HKEY_CURRENT_USER, std::string(kProduct) + "\\Set" + std::to_string(i / 50),
                                        "Wert" + std::to_string(i), std::string(60, static_cast<char>('a' + i % 26))),
                  ERROR_SUCCESS);
    int32_t status = ERROR_SUCCESS;
    // Recent writes may still be in the log. Without this step the file read below could lack
    // pages, and the copies made from it would not be whole.
    RegistryHive::Get(HiveRoot::CurrentUser, status)->Checkpoint();
    ASSERT_EQ(status, ERROR_SUCCESS);
    const std::string sound = testsupport::ReadFile(testsupport::PlatformRoot() / "registry" / "hkcu.sqlite");
    constexpr size_t kPage = 4096;
    ASSERT_GT(sound.size(), 8 * kPage);
    ASSERT_EQ(sound.compare(0, 15, "SQLite format 3"), 0);
    // The page that holds one of the values is overwritten.
    const size_t at = sound.find("Wert150");
    // Without this check a missing name would give a huge offset, and the replace below would
    // throw.
    ASSERT_NE(at, std::string::npos);
    std::string damaged = sound;
    // Dividing and multiplying rounds the offset down to the start of its page: 10000 / 4096 is 2,
    // so the page starts at 8192. Exactly one page is replaced, and the file keeps its length.
    damaged.replace(at / kPage * kPage, kPage, std::string(kPage, '\x5a'));

    for (const char* hive : {"hkcu.sqlite", "hklm.sqlite"}) {
        SCOPED_TRACE(hive);
        testsupport::FreshMachine(std::string("registry-damaged-pages-") + hive);
        const auto folder = testsupport::PlatformRoot() / "registry";
        // The same bytes serve as the user's hive and as the machine's, so both rounds meet the
        // same damage.
        testsupport::WriteFile(folder / hive, damaged);
        const bool machine = std::string(hive) == "hklm.sqlite";
        const HKEY root = machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        std::string text;
        // Only the machine hive can refuse writing, so it passes this stage first. Once the switch
        // is off, the steps below are the same for both.
        if (machine) {
            ASSERT_TRUE(SetMachineHiveReadOnly(true));
            EXPECT_EQ(registry::ReadString(root, std::string(kProduct) + "\\Set0", "Wert0", text), ERROR_BADDB);
            EXPECT_EQ(UnreadableHives(), std::vector<std::filesystem::path>{folder / hive});
            // Compared inside EXPECT_TRUE, so that a mismatch does not print whole hives of binary
            // data.
            EXPECT_TRUE(testsupport::ReadFile(folder / hive) == damaged);
            ASSERT_TRUE(SetMachineHiveReadOnly(false));
        }
        // This read sets the damaged file aside and starts a fresh hive. The old value is not
        // carried over, so it is reported as missing and no longer as a bad database.
        EXPECT_EQ(registry::ReadString(root, std::string(kProduct) + "\\Set0", "Wert0", text), ERROR_FILE_NOT_FOUND);
        ASSERT_EQ(registry::WriteString(root, kProduct, "Tarif", "Neu"), ERROR_SUCCESS);
        EXPECT_EQ(registry::ReadString(root, kProduct, "Tarif", text), ERROR_SUCCESS);
        EXPECT_TRUE(testsupport::ReadFile(folder / (std::string(hive) + ".damaged")) == damaged);
        EXPECT_EQ(TakeSetAsideHives(), std::vector<std::filesystem::path>{folder / (std::string(hive) + ".damaged")});
        EXPECT_TRUE(UnreadableHives().empty());
    }

    // The sound hive itself opens as it is.
    testsupport::FreshMachine("registry-sound-copy");
    // The counter-check: the same bytes without the overwritten page must open, so it was the
    // damage and not the copying that caused the steps above.
    testsupport::WriteFile(testsupport::PlatformRoot() / "registry" / "hkcu.sqlite", sound);
    std::string text;
    EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, std::string(kProduct) + "\\Set3", "Wert150", text),
              ERROR_SUCCESS);
    // 150 % 26 is 20, so the value is 60 times the letter u.
    EXPECT_EQ(text, std::string(60, static_cast<char>('a' + 150 % 26)));
    EXPECT_TRUE(TakeSetAsideHives().empty());
}

TEST_F(Registry, TransactionMakesReadModifyWriteAtomic)
{
    {
        // This transaction ends with its scope and without a Commit, so its write is undone. Until
        // then the same thread sees the value it wrote.
        RegistryTransaction tx(HKEY_CURRENT_USER);
        ASSERT_EQ(tx.status(), ERROR_SUCCESS);
        ASSERT_EQ(registry::WriteDword(HKEY_CURRENT_USER, kProduct, "Dropped", 1), ERROR_SUCCESS);
        uint32_t inside = 0;
        EXPECT_EQ(registry::ReadDword(HKEY_CURRENT_USER, kProduct, "Dropped", inside), ERROR_SUCCESS);
    }
    uint32_t n = 0;
    EXPECT_EQ(registry::ReadDword(HKEY_CURRENT_USER, kProduct, "Dropped", n), ERROR_FILE_NOT_FOUND);

    // Threads of one process share the hive; each increment is one step.
    auto increment = [] {
        for (int i = 0; i < 50; ++i) {
            // The transaction must begin before the read. Otherwise two threads could both read 7
            // and both write 8, and one increment would be lost.
            RegistryTransaction tx(HKEY_CURRENT_USER);
            uint32_t v = 0;
            // On the very first round the value does not exist; v stays 0 and 1 is written.
            registry::ReadDword(HKEY_CURRENT_USER, kProduct, "Connections", v);
            registry::WriteDword(HKEY_CURRENT_USER, kProduct, "Connections", v + 1);
            // Without the Commit the increment would be dropped at the end of the round, like the
            // value above.
            tx.Commit();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(increment);
    for (auto& t : threads)
        t.join();
    ASSERT_EQ(registry::ReadDword(HKEY_CURRENT_USER, kProduct, "Connections", n), ERROR_SUCCESS);
    // Four threads with 50 rounds each make 200.
    EXPECT_EQ(n, 200u);
}
