#include "foundation/Rc4.h"

#include <utility>

#include "foundation/Base64.h"
#include "foundation/Md5.h"
#include "foundation/UrlEncode.h"

Rc4::Rc4(const unsigned char* key, size_t keyLength)
{
    for (int k = 0; k < 256; ++k)
        m_s[k] = static_cast<uint8_t>(k);
    uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
        j = static_cast<uint8_t>(j + m_s[k] + key[k % keyLength]);
        std::swap(m_s[k], m_s[j]);
    }
}

void Rc4::Process(const unsigned char* input, unsigned char* output, size_t length)
{
    for (size_t n = 0; n < length; ++n) {
        m_i = static_cast<uint8_t>(m_i + 1);
        m_j = static_cast<uint8_t>(m_j + m_s[m_i]);
        std::swap(m_s[m_i], m_s[m_j]);
        output[n] = input[n] ^ m_s[static_cast<uint8_t>(m_s[m_i] + m_s[m_j])];
    }
}

void Rc4Crypt(const unsigned char* input, unsigned char* output, size_t length, std::string_view keyText)
{
    unsigned char key[kMd5Size];
    Md5OfString(key, keyText);
    Rc4 cipher(key, sizeof key);
    cipher.Process(input, output, length);
}

int EncryptText(const char* keyText, std::string_view text, std::string* out)
{
    if (!keyText || !*keyText || text.empty() || !out)
        return -1;
    out->assign(text);
    auto* bytes = reinterpret_cast<unsigned char*>(out->data());
    Rc4Crypt(bytes, bytes, out->size(), keyText);
    return static_cast<int>(out->size());
}

int DecryptBuffer(const char* keyText, const unsigned char* input, std::string* out, size_t length)
{
    if (!keyText || !*keyText || length == 0 || !out)
        return -1;
    out->assign(reinterpret_cast<const char*>(input), length);
    auto* bytes = reinterpret_cast<unsigned char*>(out->data());
    Rc4Crypt(bytes, bytes, length, keyText);
    return static_cast<int>(length);
}

int EncryptToBase64(const char* keyText, std::string_view text, std::string* out)
{
    std::string cipher;
    if (EncryptText(keyText, text, &cipher) < 0)
        return -1;
    std::string base64 = Base64Encode(cipher);
    if (base64.empty())
        return -2;
    *out = UrlEncode(base64);
    if (out->empty())
        return -3;
    return static_cast<int>(out->size());
}
