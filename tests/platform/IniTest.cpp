/*
 * Checks INI reading and writing through IniFile objects parsed from memory and through profile
 * functions that work on a file. The reading tests share one constant text, parse it afresh and
 * look values up, so no state passes between them. The file tests begin with a fresh test root,
 * write or omit a file there, call the profile functions and then compare the bytes on disk or
 * read the values back. A last group saves unusual texts and checks that they still read the same.
 */
#include "platform/Ini.h"

#include <random>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/TestRoot.h"

using platform::IniFile;

namespace {

// Three tests rely on these exact lines, so a change here moves their expectations. The text mixes
// CRLF and LF line ends, begins with a byte-order mark and holds [ registry ] and [Registry],
// which count as one section for lookups but as two in the list of names.
const char* const kConfig =
    "\xEF\xBB\xBF; distribution of the test\r\n"
    "[RAS]\r\n"
    "EntryName = Vorlando2000  \r\n"
    "\r\n"
    "  [ registry ]  \r\n"
    "RegHKLM=SOFTWARE\\Xaldo\\Vorlando\r\n"
    "regHKLM=second one loses\r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "NoValueLine\r\n"
    "[POP]\n"
    "popPort=  995\n"
    "popEnabled=1 ; inline text is part of the value\n"
    "negative=-17abc\n"
    "hex=0x1F\n"
    "word=abc\n"
    "plus=+5\n"
    "[Registry]\n"
    "Late=duplicate sections: the first one counts\n";

}  // namespace

// Names match without regard to case, and the first of two equal keys wins. One matching pair of
// quotes is removed and keeps the blanks inside it, while a lone quote stays. "Empty=" is a key
// with an empty value, so the fallback is not used; a line without '=' is no key at all, so it is.
TEST(Ini, ReadsStringsTheWindowsWay)
{
    IniFile ini = IniFile::FromBuffer(kConfig);
    struct Case {
        const char* section;
        const char* key;
        const char* fallback;
        // The size counts the terminating NUL, as in the Windows call: 5 cuts "Vorlando2000" to
        // "Vorl", and both 1 and 0 leave nothing. A fallback is cut the same way, "longdefault" to
        // "long".
        size_t buffer;
        const char* expected;
    } cases[] = {
        {"ras", "ENTRYNAME", "-1", IniFile::kUnlimited, "Vorlando2000"},
        {"Registry", "RegHKLM", "", IniFile::kUnlimited, "SOFTWARE\\Xaldo\\Vorlando"},
        {"Registry", "Quoted", "", IniFile::kUnlimited, "  padded  "},
        {"Registry", "Single", "", IniFile::kUnlimited, "x"},
        {"Registry", "Half", "", IniFile::kUnlimited, "\"open"},
        {"Registry", "Empty", "dflt", IniFile::kUnlimited, ""},
        {"Registry", "NoValueLine", "dflt", IniFile::kUnlimited, "dflt"},
        {"Registry", "Late", "dflt", IniFile::kUnlimited, "dflt"},
        {"POP", "popEnabled", "", IniFile::kUnlimited, "1 ; inline text is part of the value"},
        {"RAS", "Missing", "default  ", IniFile::kUnlimited, "default"},
        {"Nowhere", "EntryName", "-1", IniFile::kUnlimited, "-1"},
        {"RAS", "EntryName", "", 5, "Vorl"},
        {"RAS", "EntryName", "", 1, ""},
        {"RAS", "Missing", "longdefault", 5, "long"},
        {"RAS", "EntryName", "", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.getString(c.section, c.key, c.fallback, c.buffer), c.expected) << c.section << "/" << c.key;
}

// Parsing stops at the first character that fits no number, so "-17abc" gives -17 and "1 ;
// inline..." gives 1. A value without digits gives 0 and not the default, which is why "word"
// expects 0 although 110 is passed.
TEST(Ini, ReadsIntegersByLeadingDigits)
{
    IniFile ini = IniFile::FromBuffer(kConfig);
    const std::pair<const char*, int> cases[] = {
        {"popPort", 995}, {"popEnabled", 1}, {"negative", -17}, {"hex", 31}, {"word", 0}, {"plus", 5},
    };
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(ini.getInt("pop", key, 110), expected) << key;
    EXPECT_EQ(ini.getInt("POP", "missing", 110), 110);
    // An empty value counts as missing here, although getString returns it as an empty string.
    EXPECT_EQ(ini.getInt("Registry", "Empty", 7), 7);
}

TEST(Ini, EnumeratesSectionsAndKeys)
{
    IniFile ini = IniFile::FromBuffer(kConfig);
    // Names come in file order with their own spelling, trimmed of the blanks inside the brackets.
    // The duplicate section is listed too, even though lookups stop at the first.
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"RAS", "registry", "POP", "Registry"}));
    EXPECT_EQ(ini.keyNames("RAS"), (std::vector<std::string>{"EntryName"}));
    EXPECT_TRUE(ini.hasSection("pop"));
    EXPECT_TRUE(ini.hasKey("POP", "HEX"));
    EXPECT_FALSE(ini.hasKey("Registry", "NoValueLine"));
}

TEST(Ini, GarbageBytesGiveDefaults)
{
    // A fixed seed gives the same bytes at every run, so a failing round can be repeated.
    std::mt19937 random(7);
    // Wrong deciphering gives uniform bytes; a biased alphabet also throws
    // brackets, '=' and line ends at the parser.
    const std::string alphabet("[]=;\r\n\0 \t\"'RAS", 15);
    // Odd rounds draw from the alphabet, even ones from all byte values. The alphabet may well
    // form "[RAS]", but it lacks the letters for EntryName or popPort, so the defaults stay the
    // right answer there.
    for (int round = 0; round < 300; ++round) {
        std::string bytes(round == 0 ? 65536 : 1 + random() % 600, '\0');
        for (char& c : bytes)
            c = round % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
        IniFile ini = IniFile::FromBuffer(bytes);
        EXPECT_EQ(ini.getString("RAS", "EntryName", "-1", 2048), "-1");
        EXPECT_EQ(ini.getInt("POP", "popPort", 110), 110);
        (void)ini.sectionNames();
        (void)ini.toText();
    }
    // A NUL ends a line as it ends the C string Windows would see.
    IniFile cut = IniFile::FromBuffer(std::string("[RAS]\nEntryName=abc\0def\n", 25));
    EXPECT_EQ(cut.getString("RAS", "EntryName", ""), "abc");
}

TEST(Ini, MissingFileReadsAsEmpty)
{
    testsupport::FreshMachine("ini-missing");
    auto file = testsupport::PlatformRoot() / "nothing.ini";
    EXPECT_EQ(platform::GetPrivateProfileString("RAS", "EntryName", "-1", 2048, file), "-1");
    EXPECT_EQ(platform::GetPrivateProfileInt("POP", "popPort", 110, file), 110);
    EXPECT_TRUE(IniFile::FromFile(testsupport::PlatformRoot()).sectionNames().empty());  // a folder
}

// Each call rewrites the file: a replaced key keeps its place and spelling, a new section goes to
// the end, a null value removes the key, and deleting a section takes its keys along.
TEST(Ini, WritesKeepTheRestOfTheFile)
{
    testsupport::FreshMachine("ini-write");
    auto file = testsupport::PlatformRoot() / "kelpoupd.ini";
    testsupport::WriteFile(file, "; keep me\n[Update]\nServer=a\nMode=1\n[Other]\nX=1\n");
    ASSERT_TRUE(platform::WritePrivateProfileString("update", "server", "b", file));
    ASSERT_TRUE(platform::WritePrivateProfileString("New", "Key", "v=1", file));
    ASSERT_TRUE(platform::WritePrivateProfileString("Update", "Mode", std::nullopt, file));
    ASSERT_TRUE(platform::DeletePrivateProfileSection("other", file));
    // The LF input comes back with CRLF, and a blank line stands before each section that follows
    // other text.
    EXPECT_EQ(testsupport::ReadFile(file), "; keep me\r\n\r\n[Update]\r\nServer=b\r\n\r\n[New]\r\nKey=v=1\r\n");
    EXPECT_EQ(platform::GetPrivateProfileString("New", "Key", "", 2048, file), "v=1");

    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // This count must come before fresh.ini is created in the same folder, or it would be 2.
    auto entries = std::distance(std::filesystem::directory_iterator(file.parent_path()), {});
    EXPECT_EQ(entries, 1) << "a temporary file was left behind";

    auto fresh = testsupport::PlatformRoot() / "fresh.ini";
    ASSERT_TRUE(platform::WritePrivateProfileString("A", "B", "C", fresh));
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each refused text would read back differently: a line break starts a new line, '=' ends the key
// early and ']' ends the section name.
TEST(Ini, RefusesWhatCannotBeStoredAndKeepsTheFile)
{
    testsupport::FreshMachine("ini-refuse");
    auto file = testsupport::PlatformRoot() / "x.ini";
    testsupport::WriteFile(file, "[A]\nB=1\n");
    EXPECT_FALSE(platform::WritePrivateProfileString("A", "B", "two\nlines", file));
    EXPECT_FALSE(platform::WritePrivateProfileString("A", "B=C", "1", file));
    EXPECT_FALSE(platform::WritePrivateProfileString("A]", "B", "1", file));
    EXPECT_FALSE(platform::WritePrivateProfileString("", "B", "1", file));
    // The LF line ends show that nothing was rewritten, since a successful save turns them into
    // CRLF.
    EXPECT_EQ(testsupport::ReadFile(file), "[A]\nB=1\n");
    EXPECT_FALSE(platform::WritePrivateProfileString("A", "B", "1", testsupport::PlatformRoot() / "no/such/x.ini"));
}

// Only a byte-order mark at the very start of a file is dropped; one that a
// save would move there must not change what the file says.
TEST(Ini, SavingKeepsWhatTheFileMeans)
{
    testsupport::FreshMachine("ini-bom");
    const char* const texts[] = {
        "\n\xEF\xBB\xBF[Sec]\nkey=1",
        "; comment\r\n\xEF\xBB\xBF[Sec]\r\nkey=1\r\n[Other]\r\nx=2\r\n",
        "\xEF\xBB\xBF[Sec]\nkey=1",
        "\xEF\xBB\xBF\xEF\xBB\xBF[Sec]\nkey=1",
        "\xEF\xBB\xBFkey=0\n[Sec]\nkey=1",
        // A section without a name keeps its keys to itself.
        "[Sec]\r\nkey=1\r\n[]\r\nkey=2\r\nother=3\r\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto file = testsupport::PlatformRoot() / "bom.ini";
        testsupport::WriteFile(file, text);
        const IniFile before = IniFile::FromBuffer(text);
        // The value read before the save is the measure, so the test asks only that the meaning
        // stays, whatever the parser makes of a misplaced mark.
        const std::string key = before.getString("Sec", "key", "none");
        // Adding an unrelated section forces a save of the whole text and must raise the section
        // count by exactly one.
        ASSERT_TRUE(platform::WritePrivateProfileString("Saved", "y", "3", file));
        const IniFile after = IniFile::FromFile(file);
        EXPECT_EQ(after.getString("Sec", "key", "none"), key);
        EXPECT_EQ(after.keyNames("Sec"), before.keyNames("Sec"));
        EXPECT_EQ(after.sectionNames().size(), before.sectionNames().size() + 1);
        EXPECT_EQ(IniFile::FromBuffer(after.toText()).toText(), after.toText());
    }
}
