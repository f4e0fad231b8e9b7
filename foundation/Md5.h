#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// MD5 (RFC 1321) in the forms the program uses: the incremental interface,
// the key derivation of the RC4 cipher and the hexadecimal texts.
class Md5Context {
public:
    Md5Context();
    ~Md5Context();
    Md5Context(const Md5Context&) = delete;
    Md5Context& operator=(const Md5Context&) = delete;

    struct State;
    State& Get() const { return *m_state; }

private:
    std::unique_ptr<State> m_state;
};

constexpr size_t kMd5Size = 16;

void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, const void* bytes, size_t length);
void Md5Final(Md5Context& context, unsigned char digest[kMd5Size]);

// The digest of the text's bytes together with its terminating zero byte:
// the key of every RC4 cipher of the program.
void Md5OfString(unsigned char digest[kMd5Size], std::string_view text);

// Two lower-case hexadecimal digits per byte.
std::string Md5HexString(const unsigned char* bytes, size_t length);
// The MD5 of the bytes as 32 upper-case hexadecimal digits.
std::string Md5UpperHex(std::string_view bytes);

// True when the lower-case hex MD5 of the whole file equals expected exactly.
// A file that cannot be read never matches.
bool CheckFileMd5(const std::filesystem::path& file, std::string_view expected);
