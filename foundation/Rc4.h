#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The RC4 stream cipher, keyed by the 16-byte MD5 of a key text (with its
// terminator, see Md5OfString). Enciphering and deciphering are the same call.
class Rc4 {
public:
    Rc4(const unsigned char* key, size_t keyLength);
    void Process(const unsigned char* input, unsigned char* output, size_t length);

private:
    uint8_t m_s[256];
    uint8_t m_i = 0;
    uint8_t m_j = 0;
};

// input and output may be the same buffer.
void Rc4Crypt(const unsigned char* input, unsigned char* output, size_t length, std::string_view keyText);

// The text's bytes enciphered into out; the length, or -1 for a missing or
// empty key text, an empty text or no out buffer.
int EncryptText(const char* keyText, std::string_view text, std::string* out);
// Deciphers length bytes into out; the length, or -1 for a missing or empty
// key text, a length of 0 or no out buffer.
int DecryptBuffer(const char* keyText, const unsigned char* input, std::string* out, size_t length);
// RC4, then Base64, then URL encoding. The length of the text, or -1 as
// EncryptText, -2 when Base64 gave nothing, -3 when URL encoding gave nothing.
int EncryptToBase64(const char* keyText, std::string_view text, std::string* out);
