#include "updater/MyZip.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include "tests/support/TestRoot.h"
#include "updater/UpdaterLog.h"

namespace {

std::string Gzip(const std::string& bytes)
{
    z_stream s{};
    deflateInit2(&s, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, bytes.size()) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    s.avail_in = static_cast<uInt>(bytes.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

}  // namespace

TEST(MyZip, UnpacksGzipEmptyPayloadsMembersAndPassesPlainData)
{
    const auto root = testsupport::FreshMachine("MyZipUnpack");
    std::string big(100000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 % 251);
    struct Case {
        const char* name;
        std::string file;
        std::string plain;
    };
    const Case cases[] = {
        {"big", Gzip(big), big},
        {"empty payload", Gzip(""), ""},
        {"two members", Gzip("first ") + Gzip("second"), "first second"},
        {"not gzip", "plain bytes", "plain bytes"},
    };
    CMyZip zip;
    for (const Case& c : cases) {
        testsupport::WriteFile(root / "in.gz", c.file);
        ASSERT_TRUE(zip.Uncompress(root / "in.gz", root / "out")) << c.name;
        EXPECT_EQ(testsupport::ReadFile(root / "out"), c.plain) << c.name;
    }
}

TEST(MyZip, TruncatedOrUnreadableFilesFailWithTheirLogLine)
{
    const auto root = testsupport::FreshMachine("MyZipFail");
    UpdaterLog::Instance().Clear();
    const std::string packed = Gzip(std::string(5000, 'a') + "tail");
    testsupport::WriteFile(root / "cut.gz", packed.substr(0, packed.size() - 10));
    CMyZip zip;
    // A few kilobytes that would unpack beyond the limit.
    testsupport::WriteFile(root / "bomb.gz", Gzip(std::string((1 << 20) + 1, '\0')));
    EXPECT_FALSE(CMyZip(1 << 20).Uncompress(root / "bomb.gz", root / "out"));
    EXPECT_FALSE(std::filesystem::exists(root / "out"));
    EXPECT_TRUE(CMyZip((1 << 20) + 1).Uncompress(root / "bomb.gz", root / "out"));
    std::filesystem::remove(root / "out");
    EXPECT_FALSE(zip.Uncompress(root / "cut.gz", root / "out"));
    EXPECT_FALSE(zip.Uncompress(root / "missing.gz", root / "out"));
    testsupport::WriteFile(root / "ok.gz", packed);
    EXPECT_FALSE(zip.Uncompress(root / "ok.gz", root / "no-folder" / "out"));
    const auto lines = UpdaterLog::Instance().Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("file_uncompress: can't gzopen " + (root / "missing.gz").string() +
                                           " for reading"),
              std::string::npos);
    EXPECT_NE(lines.back().find("for writing"), std::string::npos);
    UpdaterLog::Instance().Clear();
}

TEST(MyZip, DigestTextDropsLeadingZerosOfEachByte)
{
    // MD5("") = d41d8cd98f00b204e9800998ecf8427e: bytes 00 and 09 shrink to one digit.
    EXPECT_EQ(UpdaterMd5Text(""), "d41d8cd98f0b24e980998ecf8427e");
    // MD5("abc") = 900150983cd24fb0d6963f7d28e17f72
    EXPECT_EQ(UpdaterMd5Text("abc"), "90150983cd24fb0d6963f7d28e17f72");
}

TEST(MyZip, CheckedUnpackingTakesOnlyTheBytesOfTheRightDigest)
{
    const auto root = testsupport::FreshMachine("MyZipChecked");
    const std::string packed = Gzip("module bytes");
    testsupport::WriteFile(root / "m.gz", packed);
    CMyZip zip;
    EXPECT_FALSE(zip.UncompressChecked(root / "m.gz", UpdaterMd5Text("other"), root / "m"));
    EXPECT_FALSE(std::filesystem::exists(root / "m"));
    // Case and the short form count: a text in another form does not match.
    std::string upper = UpdaterMd5Text(packed);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper != UpdaterMd5Text(packed)) {
        EXPECT_FALSE(zip.UncompressChecked(root / "m.gz", upper, root / "m"));
    }
    ASSERT_TRUE(zip.UncompressChecked(root / "m.gz", UpdaterMd5Text(packed), root / "m"));
    EXPECT_EQ(testsupport::ReadFile(root / "m"), "module bytes");
}
