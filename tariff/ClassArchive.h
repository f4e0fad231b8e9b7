#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/OleDateTime.h"

// The class library's archive format, as "free.log" and "providercheck.usr"
// store their object collections: little-endian numbers, counted strings
// (Windows-1252 bytes), and an object tag in front of every object that
// describes its class the first time and refers to it afterwards.
namespace classarchive {

void Put16(std::string& out, uint16_t v);
void Put32(std::string& out, uint32_t v);
void PutCount(std::string& out, std::size_t n);
void PutString(std::string& out, std::string_view bytes);
// The tag of the next object of the one class of the archive: its class
// description the first time (first is cleared), a reference afterwards.
void PutObjectTag(std::string& out, bool& first, std::string_view className, uint16_t schema);

class Reader {
public:
    explicit Reader(std::string_view in) : m_in(in) {}
    bool Get8(uint8_t& v);
    bool Get16(uint16_t& v);
    bool Get32(uint32_t& v);
    bool GetInt(int32_t& v);
    bool GetCount(uint32_t& n);
    bool GetString(std::string& bytes);
    bool GetDate(COleDateTime& date);
    bool Fail(const std::string& why);
    bool AtEnd() const { return m_pos == m_in.size(); }
    std::size_t Position() const { return m_pos; }
    const std::string& Error() const { return m_error; }

private:
    std::string_view m_in;
    std::size_t m_pos = 0;
    std::string m_error;
};

// The tag in front of an object of the archive's one class.
bool ReadObjectTag(Reader& in, bool& classSeen, std::string_view className, uint16_t schema);

}  // namespace classarchive
