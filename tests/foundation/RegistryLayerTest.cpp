#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "foundation/Registry.h"
#include "foundation/RegistryDeprecated.h"
#include "platform/Registry.h"
#include "tests/foundation/SettingsTestFixture.h"

using namespace platform;

namespace {

class RegistryLayerTest : public settingstest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        WriteConfig(settingstest::kMinimalConfig);
    }
};

const std::string kUserKey = "SOFTWARE\\Xaldo\\Vorlando";

// RC4 and the key derivation written out again, to pin the stored bytes.
std::string IndependentSecretCipher(const std::string& passPhrase, const std::string& text)
{
    unsigned char key[16];
    unsigned int keyLength = 0;
    EVP_Digest(passPhrase.data(), passPhrase.size(), key, &keyLength, EVP_md5(), nullptr);
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 16]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    std::string out = text;
    for (size_t n = 0, i = 0, j = 0; n < out.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = static_cast<char>(out[n] ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

std::string PassPhrase()
{
    return ReadSecret(settingstest::SourceSecrets(), "Cipher", "PassPhrase").substr(0, 19);
}

}  // namespace

TEST_F(RegistryLayerTest, ValuesRoundTripWholeAndMissingOnesFail)
{
    CRegistry reg;
    EXPECT_EQ(reg.GetRootKey(), HKEY_CURRENT_USER);
    const std::string key = "Software\\Test";
    const std::string longText(5000, 'x');  // a long provider list: read whole, never cut
    EXPECT_TRUE(reg.WriteString(key, "Text", longText));
    EXPECT_EQ(reg.GetString(key, "Text", "default"), longText);
    EXPECT_TRUE(reg.WriteDword(key, "Number", 0x12345678));
    EXPECT_EQ(reg.GetDword(key, "Number", 0), 0x12345678u);
    const std::string bytes("\x00\x01\xff\x00", 4);
    EXPECT_TRUE(reg.WriteBinary(key, "Bytes", bytes));
    std::string read;
    EXPECT_TRUE(reg.ReadBinary(key, "Bytes", read));
    EXPECT_EQ(read, bytes);

    // Types are kept apart, and what is missing gives the default.
    uint32_t number = 0;
    EXPECT_FALSE(reg.ReadDword(key, "Text", number));
    EXPECT_FALSE(reg.ReadString(key, "Number", read));
    EXPECT_EQ(reg.GetString(key, "Nothing", "default"), "default");
    EXPECT_EQ(reg.GetDword("Software\\NoKey", "Number", 7), 7u);
    EXPECT_FALSE(reg.ReadBinary(key, "Nothing", read));

    EXPECT_TRUE(reg.DeleteValue(key, "Text"));
    EXPECT_FALSE(reg.DeleteValue(key, "Text"));
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.GetDword(key, "Number", 0), 0u);  // another root
}

TEST_F(RegistryLayerTest, EmptyTextIsStoredAsOneBlank)
{
    CRegistryDeprecated settings;
    EXPECT_TRUE(settings.WriteUserString("Value", ""));
    std::string stored;
    ASSERT_EQ(registry::ReadString(HKEY_CURRENT_USER, kUserKey, "Value", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored, " ");
    EXPECT_TRUE(settings.ReadUserString("Value"));
    EXPECT_EQ(settings.GetLastValue(), "");

    registry::WriteString(HKEY_CURRENT_USER, kUserKey, "Two", "  ");
    EXPECT_TRUE(settings.ReadUserString("Two"));
    EXPECT_EQ(settings.GetLastValue(), "  ");
    registry::WriteString(HKEY_LOCAL_MACHINE, kUserKey, "Machine", " ");
    EXPECT_TRUE(settings.ReadMachineString("Machine"));
    EXPECT_EQ(settings.GetLastValue(), "");
    EXPECT_FALSE(settings.ReadUserString("Missing"));

    EXPECT_TRUE(settings.DeleteUserValue("Value"));
    EXPECT_FALSE(settings.ReadUserString("Value"));
}

TEST_F(RegistryLayerTest, BinaryValuesAndTheProtectedSubKey)
{
    CRegistryDeprecated settings;
    std::string data = "old";
    settings.ReadUserBinary(data, "Missing");
    EXPECT_EQ(data, "");
    const std::string bytes("\x01\x00\x02", 3);
    EXPECT_TRUE(settings.WriteUserBinary(bytes, "Bin"));
    EXPECT_TRUE(settings.ReadUserBinary(data, "Bin"));
    EXPECT_EQ(data, bytes);

    EXPECT_TRUE(settings.WriteProtectedBinary(bytes, "Guarded"));
    registry::Value value;
    EXPECT_EQ(registry::ReadValue(HKEY_CURRENT_USER, kUserKey + "\\SecurityDialerprotectionSettings", "Guarded", value),
              ERROR_SUCCESS);
    EXPECT_EQ(value.type, REG_BINARY);
    EXPECT_TRUE(settings.ReadProtectedBinary(data, "Guarded"));
    EXPECT_EQ(data, bytes);
    EXPECT_FALSE(settings.ReadUserBinary(data, "Guarded"));  // not under the settings key itself

    registry::WriteString(HKEY_CURRENT_USER, "Software\\Run", "Foreign", "x");
    EXPECT_TRUE(DeleteRegistryValue(HKEY_CURRENT_USER, "Software\\Run", "Foreign"));
    EXPECT_FALSE(DeleteRegistryValue(HKEY_CURRENT_USER, "Software\\Run", "Foreign"));
}

TEST_F(RegistryLayerTest, SecretsAreEncipheredUnderThePassPhrase)
{
    CRegistryDeprecated first;
    CRegistryDeprecated second;
    std::string a;
    std::string b;
    const std::string password = "geheim-Passwort";
    ASSERT_TRUE(first.EncryptSecret(password, a));
    ASSERT_TRUE(second.EncryptSecret(password, b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, IndependentSecretCipher(PassPhrase(), password));
    std::string plain;
    EXPECT_TRUE(second.DecryptSecret(a, plain));
    EXPECT_EQ(plain, password);

    // German text is stored as its Windows-1252 bytes.
    ASSERT_TRUE(first.EncryptSecret("Gr\xc3\xbc\xc3\x9f" "e", a));
    EXPECT_EQ(a, IndependentSecretCipher(PassPhrase(), "Gr\xfc\xdf" "e"));
    EXPECT_TRUE(first.DecryptSecret(a, plain));
    EXPECT_EQ(plain, "Gr\xc3\xbc\xc3\x9f" "e");
}

// A cut password would be stored wrong for good, and undeciphered bytes
// handed out as a password would be sent to the server.
TEST_F(RegistryLayerTest, SecretsThatCannotBeKeptAreRefused)
{
    CRegistryDeprecated settings;
    std::string out = "untouched";
    EXPECT_TRUE(settings.EncryptSecret(std::string(50, 'p'), out));
    EXPECT_EQ(out.size(), 50u);
    out = "untouched";
    EXPECT_FALSE(settings.EncryptSecret(std::string(51, 'p'), out));
    EXPECT_FALSE(settings.EncryptSecret("\xe2\x82\xac\xe2\x9c\x93", out));  // no Windows-1252 byte for the tick
    EXPECT_EQ(out, "untouched");

    std::string text = "untouched";
    EXPECT_FALSE(settings.DecryptSecret(std::string(101, 'x'), text));
    EXPECT_EQ(text, "untouched");

    // Without the pass phrase nothing can be enciphered or deciphered.
    testsupport::WriteFile(m_program / "secrets.ini", "[Cipher]\nKeyText=abc\n");
    CRegistryDeprecated noPhrase;
    EXPECT_FALSE(noPhrase.EncryptSecret("pw", out));
    EXPECT_FALSE(noPhrase.DecryptSecret("\x01\x02", text));
    EXPECT_EQ(text, "untouched");
}

TEST_F(RegistryLayerTest, KeyTextCipherRoundTrips)
{
    const std::string key = "0123abcd";
    std::string cipher;
    ASSERT_TRUE(CRegistryDeprecated::EncryptWithKeyText(key, "ConnectionWatch", cipher));
    EXPECT_NE(cipher, "ConnectionWatch");
    ASSERT_TRUE(CRegistryDeprecated::DecryptWithKeyText(key, cipher));
    EXPECT_EQ(cipher, "ConnectionWatch");
    std::string empty;
    EXPECT_FALSE(CRegistryDeprecated::DecryptWithKeyText(key, empty));
    EXPECT_FALSE(CRegistryDeprecated::EncryptWithKeyText("", "x", cipher));
}
