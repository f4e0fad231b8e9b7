/*
 * Writes and reads the archive as byte strings: the Put functions append to the caller's string,
 * while Reader walks a view with one position that every successful read moves forward. The wider
 * reads are built from Get8, so the bounds check there covers them; strings and dates check for
 * themselves. A failed read returns false and leaves a reason in the Reader, and callers stop at
 * the first false. Writer and reader each carry a flag from object to object that tells whether
 * the class has been described yet.
 */
#include "tariff/ClassArchive.h"

namespace classarchive {

namespace {
// Object tags of the class library's archive.
constexpr uint16_t kNullTag = 0x0000;
// This value also has the bit of kClassTag set, so it has to be tested before that bit is.
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
// Escape for an index too big for 16 bits: a 32-bit value follows, whose top bit marks a class
// reference.
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;

}  // namespace

void Put16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutCount(std::string& out, std::size_t n)
{
    // 0xFFFF is the escape to the long form, so 65534 takes two bytes and 65535 already takes six.
    if (n < 0xFFFF) {
        Put16(out, static_cast<uint16_t>(n));
    } else {
        Put16(out, 0xFFFF);
        Put32(out, static_cast<uint32_t>(n));
    }
}

// A string of the archive: its length in one, three or seven bytes, then
// its bytes (Windows-1252 on disk).
void PutString(std::string& out, std::string_view bytes)
{
    std::size_t n = bytes.size();
    if (n < 0xFF) {
        // 0xFF is the escape here, so 254 is the longest length in one byte.
        out += static_cast<char>(n);
    } else if (n < 0xFFFE) {
        // The limit is 0xFFFE, not 0xFFFF, because GetString takes a 16-bit length of 0xFFFE as
        // the mark of a wide-character string.
        out += '\xFF';
        Put16(out, static_cast<uint16_t>(n));
    } else {
        out += '\xFF';
        Put16(out, 0xFFFF);
        Put32(out, static_cast<uint32_t>(n));
    }
    out += bytes;
}


bool Reader::Get8(uint8_t& v)
{
    if (m_pos >= m_in.size())
        return Fail("cut off");
    v = static_cast<uint8_t>(m_in[m_pos++]);
    return true;
}

bool Reader::Get16(uint16_t& v)
{
    uint8_t a = 0, b = 0;
    if (!Get8(a) || !Get8(b))
        return false;
    v = static_cast<uint16_t>(a | (b << 8));
    return true;
}

bool Reader::Get32(uint32_t& v)
{
    uint16_t a = 0, b = 0;
    if (!Get16(a) || !Get16(b))
        return false;
    v = a | (static_cast<uint32_t>(b) << 16);
    return true;
}

bool Reader::GetInt(int32_t& v)
{
    uint32_t u = 0;
    if (!Get32(u))
        return false;
    v = static_cast<int32_t>(u);
    return true;
}

bool Reader::GetCount(uint32_t& n)
{
    uint16_t small = 0;
    if (!Get16(small))
        return false;
    if (small != 0xFFFF) {
        n = small;
        return true;
    }
    return Get32(n);
}

bool Reader::GetString(std::string& bytes)
{
    uint8_t small = 0;
    if (!Get8(small))
        return false;
    uint32_t n = small;
    if (small == 0xFF) {
        uint16_t mid = 0;
        if (!Get16(mid))
            return false;
        n = mid;
        if (mid == 0xFFFE)
            return Fail("wide-character string");
        if (mid == 0xFFFF && !Get32(n))
            return false;
    }
    // Compared with the bytes left before anything is allocated, so a damaged length cannot ask
    // for a huge string. m_pos never passes the end, so the subtraction cannot wrap.
    if (m_in.size() - m_pos < n)
        return Fail("cut off");
    bytes.assign(m_in.substr(m_pos, n));
    m_pos += n;
    return true;
}

bool Reader::GetDate(COleDateTime& date)
{
    if (!ArchiveLoadDateTime(m_in, m_pos, date))
        return Fail(m_in.size() - m_pos < kOleDateTimeArchiveSize ? "cut off" : "bad date status");
    return true;
}

bool Reader::Fail(const std::string& why)
{
    // The first reason stays: a later Fail neither replaces it nor changes its position.
    if (m_error.empty())
        m_error = why + " at byte " + std::to_string(m_pos);
    return false;
}

// The object tag in front of each record: the class description the first
// time, a reference to it afterwards.
bool ReadObjectTag(Reader& in, bool& classSeen, std::string_view className, uint16_t schema)
{
    uint16_t tag = 0;
    if (!in.Get16(tag))
        return false;
    if (tag == kNewClassTag) {
        uint16_t stored = 0, length = 0;
        std::string name;
        if (!in.Get16(stored) || !in.Get16(length))
            return false;
        for (uint16_t i = 0; i < length; ++i) {
            uint8_t c = 0;
            if (!in.Get8(c))
                return false;
            name += static_cast<char>(c);
        }
        // The name is read in full before it is compared, and classSeen is set only once name,
        // schema and first appearance have all passed.
        if (name != className)
            return in.Fail("class \"" + name + "\" instead of " + std::string(className));
        if (stored != schema)
            return in.Fail("schema " + std::to_string(stored) + " of " + std::string(className));
        if (classSeen)
            return in.Fail("class described twice");
        classSeen = true;
        return true;
    }
    uint32_t classIndex = 0;
    if (tag == kBigObjectTag) {
        uint32_t big = 0;
        if (!in.Get32(big))
            return false;
        if (!(big & kBigClassTag))
            return in.Fail("reference to an earlier object");
        classIndex = big & ~kBigClassTag;
    } else if (tag & kClassTag) {
        // The tag 0x8001 gives index 1, the one reference PutObjectTag writes.
        classIndex = tag & ~kClassTag;
    } else {
        return in.Fail(tag == kNullTag ? "empty record" : "reference to an earlier object");
    }
    // The class is the first thing the archive stores, so it has index 1.
    if (!classSeen || classIndex != 1)
        return in.Fail("unknown class reference");
    return true;
}


void PutObjectTag(std::string& out, bool& first, std::string_view className, uint16_t schema)
{
    if (first) {
        Put16(out, kNewClassTag);
        Put16(out, schema);
        Put16(out, static_cast<uint16_t>(className.size()));
        out += className;
        first = false;
    } else {
        // Gives 0x8001, which ReadObjectTag accepts only after the description has been read.
        Put16(out, kClassTag | 1);
    }
}

}  // namespace classarchive
