#include "foundation/Base64.h"
#include "foundation/InternetLibraries.h"
#include "foundation/Md5.h"
#include "foundation/Rc4.h"
#include "foundation/UrlEncode.h"
#include "foundation/UrlHash.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "tests/support/TestRoot.h"

namespace {

std::string Md5Hex(const std::string& text)
{
    Md5Context context;
    Md5Update(context, text.data(), text.size());
    unsigned char digest[kMd5Size];
    Md5Final(context, digest);
    return Md5HexString(digest, kMd5Size);
}

std::string Hex(const std::string& bytes)
{
    return Md5HexString(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace

TEST(Md5, MatchesTheRfc1321Suite)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases)
        EXPECT_EQ(Md5Hex(text), digest) << text;
    EXPECT_EQ(Md5UpperHex("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

// Every length around the padding's edges (55, 56, 64 bytes and their
// multiples), fed whole and in uneven pieces, against the crypto library.
TEST(Md5, PiecesAndPaddingEdgesAgreeWithTheCryptoLibrary)
{
    std::string text;
    for (size_t length = 0; length <= 300; ++length) {
        unsigned char reference[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        ASSERT_EQ(EVP_Digest(text.data(), text.size(), reference, &size, EVP_md5(), nullptr), 1);
        const std::string expected = Md5HexString(reference, size);
        EXPECT_EQ(Md5Hex(text), expected) << length;

        Md5Context context;
        for (size_t at = 0, piece = 1; at < text.size(); at += piece, piece = piece % 70 + 13)
            Md5Update(context, text.data() + at, std::min(piece, text.size() - at));
        unsigned char digest[kMd5Size];
        Md5Final(context, digest);
        EXPECT_EQ(Md5HexString(digest, kMd5Size), expected) << length;
        text += static_cast<char>('A' + length * 7 % 53);
    }
    EXPECT_EQ(Md5Hex(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5, StringDigestIncludesTheTerminator)
{
    unsigned char digest[kMd5Size];
    Md5OfString(digest, "abc");
    EXPECT_EQ(Md5HexString(digest, kMd5Size), Md5Hex(std::string("abc", 4)));
}

TEST(Md5, FileCheckComparesExactlyAndRefusesUnreadableFiles)
{
    auto dir = testsupport::FreshMachine("md5file");
    testsupport::WriteFile(dir / "empty", "");
    testsupport::WriteFile(dir / "abc", "abc");
    EXPECT_TRUE(CheckFileMd5(dir / "empty", "d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_TRUE(CheckFileMd5(dir / "abc", "900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_FALSE(CheckFileMd5(dir / "abc", "900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_FALSE(CheckFileMd5(dir / "missing", ""));
    EXPECT_FALSE(CheckFileMd5(dir / "missing", "d41d8cd98f00b204e9800998ecf8427e"));
}

TEST(Rc4, MatchesThePublishedVectors)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
    };
    for (const auto& [key, plain, cipher] : cases) {
        std::string out(std::strlen(plain), '\0');
        Rc4 rc4(reinterpret_cast<const unsigned char*>(key), std::strlen(key));
        rc4.Process(reinterpret_cast<const unsigned char*>(plain), reinterpret_cast<unsigned char*>(out.data()),
                    out.size());
        EXPECT_EQ(Hex(out), cipher) << key;
    }
}

TEST(Rc4, KeyTextIsDerivedThroughMd5AndTheCallRoundTrips)
{
    std::string cipher;
    ASSERT_EQ(EncryptText("Vorlando", "Hallo Welt", &cipher), 10);
    EXPECT_EQ(Hex(cipher), "99d2ff9b9daf881d84bb");

    std::string plain;
    ASSERT_EQ(DecryptBuffer("Vorlando", reinterpret_cast<const unsigned char*>(cipher.data()), &plain, cipher.size()),
              10);
    EXPECT_EQ(plain, "Hallo Welt");

    // In place, as the configuration file is deciphered.
    std::string buffer = "Hallo Welt";
    auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
    Rc4Crypt(bytes, bytes, buffer.size(), "Vorlando");
    EXPECT_EQ(buffer, cipher);

    std::string url;
    EXPECT_EQ(EncryptToBase64("Vorlando", "Hallo Welt", &url), 20);
    EXPECT_EQ(url, "mdL/m52viB2Euw%3D%3D");
}

TEST(Rc4, RefusesMissingKeysTextsAndBuffers)
{
    std::string out;
    EXPECT_EQ(EncryptText(nullptr, "x", &out), -1);
    EXPECT_EQ(EncryptText("", "x", &out), -1);
    EXPECT_EQ(EncryptText("k", "", &out), -1);
    EXPECT_EQ(EncryptText("k", "x", nullptr), -1);
    const unsigned char byte = 1;
    EXPECT_EQ(DecryptBuffer("", &byte, &out, 1), -1);
    EXPECT_EQ(DecryptBuffer("k", &byte, &out, 0), -1);
    EXPECT_EQ(DecryptBuffer("k", &byte, nullptr, 1), -1);
    EXPECT_EQ(EncryptToBase64("", "x", &out), -1);
    EXPECT_EQ(EncryptToBase64("k", "", &out), -1);
}

TEST(Base64, MatchesRfc4648AndFillsDigests)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Base64Encode(std::string_view(in)), out) << in;
    EXPECT_EQ(Base64Encode(std::string_view("\xff\xfe\xfd", 3)), "//79");

    unsigned char digest[kMd5Size];
    Md5OfString(digest, "x");
    std::string text = Base64Encode(digest);
    EXPECT_EQ(text.size(), 24u);
    EXPECT_EQ(text.substr(22), "==");
}

TEST(UrlEncode, EscapesQuerySyntaxAndUmlauts)
{
    EXPECT_EQ(UrlEncode("a b+c=d/e"), "a+b%2Bc%3Dd/e");
    EXPECT_EQ(UrlEncode("%<>?&\"|#"), "%25%3C%3E%3F%26%22%7C%23");
    EXPECT_EQ(UrlEncode("\xe4"), "%E4");                      // Windows-1252 byte
    EXPECT_EQ(UrlEncode("äÄöÖüÜß"), "%E4%C4%F6%D6%FC%DC%DF");  // UTF-8
    EXPECT_EQ(UrlEncode("é~"), "é~");
}

TEST(UrlEncode, PercentEncodingKeepsOnlyLettersAndDigits)
{
    EXPECT_EQ(PercentEncode("Win XP/SP 2"), "Win%20XP%2FSP%202");
    EXPECT_EQ(PercentEncode("az09AZ"), "az09AZ");
    EXPECT_EQ(PercentEncode("\xe4"), "%E4");
}

TEST(UrlHash, HmacMd5FromTheLoadedCryptoLibrary)
{
    testsupport::FreshMachine("urlhash");
    internet_libraries::Load();
    std::string hash;
    CUrlHash().GetHash(hash, std::string(16, '\x0b'), "Hi There");
    EXPECT_EQ(hash, "kpRyejY4uxwT");  // RFC 2104 test 1, Base64, first 12
    CUrlHash().GetHash(hash, "Jefe", "what do ya want for nothing?");
    EXPECT_EQ(hash, "dQx4PmqwtQPq");
    internet_libraries::Free();
}

TEST(UrlHash, EmptyWhenTheCryptoLibraryIsMissing)
{
    testsupport::FreshMachine("urlhash-absent");
    testsupport::WriteFile(testsupport::PlatformRoot() / "absent", "libeay32.dll\n");
    EXPECT_TRUE(internet_libraries::Load());  // WinINet is there; the missing SSL library does not fail start-up
    EXPECT_EQ(internet_libraries::Crypto(), nullptr);
    std::string hash = "old";
    CUrlHash().GetHash(hash, "Jefe", "data");
    EXPECT_EQ(hash, "");
    internet_libraries::Free();
}
