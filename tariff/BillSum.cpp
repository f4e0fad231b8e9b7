#include "tariff/BillSum.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "foundation/Trace.h"
#include "tariff/Rechnungseintrag.h"

namespace {

constexpr unsigned char kScrambledMarker = kBillCodeMarker ^ kBillScrambleValue;

// The positions of every ';' of data[0, n): the field ends of all records at
// once, sixteen bytes a step, instead of a search per field.
std::size_t FindSemicolons(const char* data, std::size_t n, uint32_t* out)
{
    std::size_t count = 0;
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i semicolon = _mm_set1_epi8(';');
    for (; i + 16 <= n; i += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, semicolon)));
        while (mask) {
            out[count++] = static_cast<uint32_t>(i + static_cast<std::size_t>(__builtin_ctz(mask)));
            mask &= mask - 1;
        }
    }
#endif
    for (; i < n; ++i) {
        if (data[i] == ';')
            out[count++] = static_cast<uint32_t>(i);
    }
    return count;
}

// Which stored bytes are a digit, '.' or '-' in clear, for plain (0) and
// scrambled records.
struct CostBytes {
    bool allowed[2][256] = {};
    constexpr CostBytes()
    {
        for (int c = 0; c < 256; ++c) {
            bool ok = (c >= '0' && c <= '9') || c == '.' || c == '-';
            allowed[0][c] = ok;
            allowed[1][c ^ kBillScrambleValue] = ok;
        }
    }
};
constexpr CostBytes kCostBytes;

bool IsBillCostText(std::string_view stored, unsigned char key)
{
    const bool* allowed = kCostBytes.allowed[key != 0];
    bool ok = true;
    for (char c : stored)
        ok &= allowed[static_cast<unsigned char>(c)];
    return ok;
}

// The value of a cost field that IsBillCostText accepted.
int64_t CheckedBillCost(std::string_view stored, unsigned char key)
{
    auto at = [&](std::size_t i) { return static_cast<char>(static_cast<unsigned char>(stored[i]) ^ key); };
    std::size_t pos = 0;
    const bool negative = !stored.empty() && at(0) == '-';
    if (negative)
        pos = 1;
    // Beyond a billion euro nothing is a real cost; the cap keeps sums of
    // many such records within range.
    constexpr int64_t kMaxEuro = 1000000000;
    int64_t euro = 0;
    for (; pos < stored.size() && at(pos) >= '0' && at(pos) <= '9'; ++pos)
        euro = euro >= kMaxEuro ? kMaxEuro : euro * 10 + (at(pos) - '0');
    int64_t fraction = 0;
    if (pos < stored.size() && at(pos) == '.') {
        int64_t scale = kNanoPerEuro;
        for (++pos; pos < stored.size() && at(pos) >= '0' && at(pos) <= '9'; ++pos) {
            scale /= 10;
            fraction += (at(pos) - '0') * scale;
        }
    }
    int64_t nano = (euro > kMaxEuro ? kMaxEuro : euro) * kNanoPerEuro + fraction;
    return negative ? -nano : nano;
}

// The calendar day of a moment as a number YYYYMMDD, or -1 when it has none.
int64_t DayKey(const COleDateTime& t)
{
    if (t.GetStatus() != COleDateTime::valid)
        return -1;
    int year = t.GetYear(), month = t.GetMonth(), day = t.GetDay();
    if (year == COleDateTime::kError || month == COleDateTime::kError || day == COleDateTime::kError)
        return -1;
    return int64_t(year) * 10000 + month * 100 + day;
}

// The buffers of a sum, kept for the next one on the same thread: fresh
// ones would be new pages, zeroed by the system, at every sum.
struct SumScratch {
    std::vector<uint32_t> semicolons;
    std::vector<char> piece;
};

SumScratch& Scratch()
{
    thread_local SumScratch scratch;
    return scratch;
}

// Sums records piece by piece; a record may end in a later piece.
class Summer {
public:
    Summer(const COleDateTime& from, const COleDateTime& to) : m_from(from), m_to(to)
    {
        m_fromDay = DayKey(from);
        m_toDay = DayKey(to);
    }

    // Takes the records complete in data[0, n); returns the bytes they take.
    std::size_t Take(const char* data, std::size_t n);
    // The end: what was left over is a cut-off record.
    BillLogSum Finish(std::size_t leftOver);

private:
    enum class Start { Damaged, Before, Inside, After };
    // Where a day lies against the period; Exact: its records need their
    // moment compared (the period's first and last day, or a day that may
    // be no date at all).
    enum class Day { Exact, Before, Inside, After };
    Start Classify(const unsigned char* p, const unsigned char* end, unsigned char key);
    // Whether a start begins with the date part of the last one read.
    bool SameDate(const unsigned char* start, unsigned char key) const;
    Start Compare(const COleDateTime& when) const;
    Day ClassifyDay(int year, int month, int day) const;
    void Record(const char* data, const uint32_t* ends, std::size_t fields, std::size_t begin);
#ifdef __SSE2__
    std::size_t TakeUsual(const char* data, std::size_t begin);
#endif

    COleDateTime m_from;
    COleDateTime m_to;
    int64_t m_fromDay;
    int64_t m_toDay;
    int64_t m_sum = 0;
    bool m_damaged = false;
    std::size_t m_offset = 0;  // of data[0] in the log
    std::vector<uint32_t>& m_semicolons = Scratch().semicolons;
    // The date part of the last start read in the plain form, in clear.
    unsigned char m_date[16] = {};
    std::size_t m_dateLength = 0;
    int m_dateParts[3] = {};
    Day m_dateDay = Day::Exact;
    std::string m_clear;
};

Summer::Start Summer::Compare(const COleDateTime& when) const
{
    if (when.GetStatus() != COleDateTime::valid)
        return Start::Damaged;
    if (!(m_from <= when))
        return Start::Before;
    return when <= m_to ? Start::Inside : Start::After;
}

bool Summer::SameDate(const unsigned char* start, unsigned char key) const
{
#ifdef __SSE2__
    // Sixteen bytes from the start are the record's: the start is longer
    // than a date part (six bytes at least), and nine more fields, each with
    // its ';', follow it.
    const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
    const __m128i clear = _mm_xor_si128(stored, _mm_set1_epi8(static_cast<char>(key)));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_date));
    const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(clear, last)));
    const unsigned wanted = (1u << m_dateLength) - 1;
    return (equal & wanted) == wanted;
#else
    for (std::size_t i = 0; i < m_dateLength; ++i) {
        if ((start[i] ^ key) != m_date[i])
            return false;
    }
    return true;
#endif
}

Summer::Day Summer::ClassifyDay(int year, int month, int day) const
{
    // The calendar decides only whether days 29 to 31 exist; any time of
    // a day that exists makes a date with it.
    const bool exists = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                        (day <= 28 || COleDateTime(year, month, day, 0, 0, 0).GetStatus() == COleDateTime::valid);
    if (!exists || m_fromDay < 0 || m_toDay < 0)
        return Day::Exact;
    const int64_t key = int64_t(year) * 10000 + month * 100 + day;
    if (key < m_fromDay)
        return Day::Before;
    if (key > m_toDay)
        return Day::After;
    if (key > m_fromDay && key < m_toDay)
        return Day::Inside;
    return Day::Exact;
}

Summer::Start Summer::Classify(const unsigned char* p, const unsigned char* end, unsigned char key)
{
    // What the writer puts there: month/day/year hour:minute:second, digits
    // only. Anything else goes the long way, read like atoi part by part.
    const unsigned char* const begin = p;
    int part[6];
    static constexpr char kAfter[6] = {'/', '/', ' ', ':', ':', 0};
    bool plainForm = true;
    int first = 0;
    // Records follow each other in time: most start on the day of the one
    // before, whose date part (up to the blank, as stored) is read already.
    const std::size_t size = static_cast<std::size_t>(end - begin);
    if (m_dateLength > 0 && size > m_dateLength && SameDate(begin, key)) {
        part[0] = m_dateParts[0];
        part[1] = m_dateParts[1];
        part[2] = m_dateParts[2];
        p += m_dateLength;
        first = 3;
    }
    for (int i = first; i < 6 && plainForm; ++i) {
        int value = 0, digits = 0;
        for (; p < end && digits < 5; ++digits, ++p) {
            unsigned d = static_cast<unsigned>(*p ^ key) - '0';
            if (d > 9)
                break;
            value = value * 10 + static_cast<int>(d);
        }
        part[i] = value;
        plainForm = digits > 0 && digits < 5 && (i == 5 ? p == end : p < end && (*p++ ^ key) == kAfter[i]);
        if (i == 2 && plainForm && first == 0 && static_cast<std::size_t>(p - begin) <= sizeof m_date) {
            m_dateLength = static_cast<std::size_t>(p - begin);
            for (std::size_t k = 0; k < m_dateLength; ++k)
                m_date[k] = begin[k] ^ key;
            std::copy(part, part + 3, m_dateParts);
            m_dateDay = ClassifyDay(part[2], part[0], part[1]);
        }
    }
    if (!plainForm) {
        m_clear.resize(static_cast<std::size_t>(end - begin));
        for (std::size_t i = 0; i < m_clear.size(); ++i)
            m_clear[i] = static_cast<char>(begin[i] ^ key);
        return Compare(ParseBillStart(m_clear));
    }
    const int month = part[0], day = part[1], year = part[2], hour = part[3], minute = part[4], second = part[5];
    // Surely a date: no month is shorter than 28 days. The rest is left to
    // the date class, which knows the calendar.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 28 || hour > 23 || minute > 59 ||
        second > 59) {
        COleDateTime when(year, month, day, hour, minute, second);
        return Compare(when);
    }
    // Most records lie on days wholly before, inside or after the period;
    // only those on its first or last day need the exact moment.
    switch (ClassifyDay(year, month, day)) {
    case Day::Before: return Start::Before;
    case Day::Inside: return Start::Inside;
    case Day::After: return Start::After;
    case Day::Exact: break;
    }
    return Compare(COleDateTime(year, month, day, hour, minute, second));
}

void Summer::Record(const char* data, const uint32_t* ends, std::size_t fields, std::size_t begin)
{
    if (m_damaged)
        return;  // the sum is -1 already; only the end of the log is still looked for
    auto field = [&](std::size_t i) {
        std::size_t from = i == 0 ? begin : ends[i - 1] + 1;
        return std::string_view(data + from, ends[i] - from);
    };
    // Nearly every record is scrambled: its first byte tells it at once.
    const std::string_view tag = field(0);
    const bool plain = !tag.empty() && tag[0] == kBillRecordTag[0] && tag == kBillRecordTag;
    const unsigned char key = plain ? 0 : kBillScrambleValue;
    const std::string_view start = field(1);
    const std::string_view cost = field(fields == 12 ? 8 : 7);
    Start when = Classify(reinterpret_cast<const unsigned char*>(start.data()),
                          reinterpret_cast<const unsigned char*>(start.data() + start.size()), key);
    // Every cost is checked, but only those of the period are read.
    const bool costOk = IsBillCostText(cost, key);
    if (!costOk || when == Start::Damaged) {
        TraceMessage("cost log: damaged record at byte %zu", m_offset + begin);
        m_damaged = true;
        return;
    }
    if (when == Start::Inside)
        m_sum = AddBillCosts(m_sum, CheckedBillCost(cost, key));
}

#ifdef __SSE2__
// The first eight bytes of a record, "default;", as stored scrambled and
// in clear, read as one little-endian word.
constexpr uint64_t TagWord(unsigned char key)
{
    uint64_t word = 0;
    for (int i = 7; i >= 0; --i) {
        const unsigned char c = static_cast<unsigned char>(i < 7 ? kBillRecordTag[i] ^ key : ';');
        word = word << 8 | c;
    }
    return word;
}
constexpr uint64_t kScrambledTagWord = TagWord(kBillScrambleValue);
constexpr uint64_t kPlainTagWord = TagWord(0);

// Bit i: at[i] is a ';'.
uint64_t SemicolonMask64(const unsigned char* at)
{
    const __m128i semicolon = _mm_set1_epi8(';');
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
        mask |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, semicolon))))
                << (16 * i);
    }
    return mask;
}

// Nearly every record is the writer's: "default" as its tag, a start on the
// day of the record before it, its time as h:m:s of one or two digits each,
// a cost of at most sixteen bytes, and everything after the start within 64
// bytes. Such a record is read here without a walk over its fields, and
// only its start and cost are looked at. Returns the offset after it, or 0:
// anything else, a damaged record included, is left to Record, which
// decides it in the same way.
std::size_t Summer::TakeUsual(const char* data, std::size_t begin)
{
    const unsigned char* const record = reinterpret_cast<const unsigned char*>(data + begin);
    uint64_t tag;
    std::memcpy(&tag, record, sizeof tag);
    const unsigned char key = tag == kScrambledTagWord ? kBillScrambleValue : 0;
    if ((tag != kScrambledTagWord && tag != kPlainTagWord) || m_dateDay == Day::Exact || m_dateLength == 0 ||
        !SameDate(record + 8, key))
        return 0;

    // The time: ';' ends it after five to eight bytes, all digits or ':'.
    const unsigned char* const time = record + 8 + m_dateLength;
    const __m128i keys = _mm_set1_epi8(static_cast<char>(key));
    const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(time));
    const __m128i clear = _mm_xor_si128(stored, keys);
    const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(stored, _mm_set1_epi8(';'))));
    const unsigned length = static_cast<unsigned>(__builtin_ctz(ends | 1u << 16));
    if (length < 5 || length > 8)
        return 0;
    const unsigned inTime = (1u << length) - 1;
    const __m128i digit = _mm_sub_epi8(clear, _mm_set1_epi8('0'));
    const unsigned digitOrColon =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(10)), digit)));
    const unsigned colons =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(clear, _mm_set1_epi8(':')))) & inTime;
    if ((digitOrColon & inTime) != inTime || colons == 0)
        return 0;
    const unsigned first = static_cast<unsigned>(__builtin_ctz(colons));
    const unsigned rest = colons & (colons - 1);
    if (rest == 0 || (rest & (rest - 1)) != 0)
        return 0;
    const unsigned second = static_cast<unsigned>(__builtin_ctz(rest));
    // Each part one or two digits.
    if (((first - 1) | (second - first - 2) | (length - second - 2)) > 1)
        return 0;
    uint64_t bytes;
    std::memcpy(&bytes, time, sizeof bytes);
    bytes ^= 0x0101010101010101ull * key;
    auto part = [&](unsigned at, unsigned digits) {
        const uint64_t from = bytes >> (8 * at);
        const unsigned high = static_cast<unsigned>(from & 0xFF) - '0';
        const unsigned low = static_cast<unsigned>(from >> 8 & 0xFF) - '0';
        return digits == 2 ? high * 10 + low : high;
    };
    if (part(0, first) > 23 || part(first + 1, second - first - 1) > 59 ||
        part(second + 1, length - second - 1) > 59)
        return 0;

    // The fields after the start: duration, the bill code when the next
    // begins with its marker, name, interval, price, fee, cost, two
    // reserved ones, number.
    const unsigned char* const rest64 = time + length + 1;
    uint64_t semicolons = SemicolonMask64(rest64);
    if (semicolons == 0)
        return 0;
    const bool hasBillCode = rest64[__builtin_ctzll(semicolons) + 1] == kScrambledMarker;
    semicolons &= semicolons - 1;
    if (hasBillCode)
        semicolons &= semicolons - 1;
    for (int i = 0; i < 3; ++i)
        semicolons &= semicolons - 1;
    if (semicolons == 0)
        return 0;
    const unsigned costBegin = static_cast<unsigned>(__builtin_ctzll(semicolons)) + 1;
    semicolons &= semicolons - 1;
    if (semicolons == 0)
        return 0;
    const unsigned costEnd = static_cast<unsigned>(__builtin_ctzll(semicolons));
    for (int i = 0; i < 3; ++i)
        semicolons &= semicolons - 1;
    if (semicolons == 0 || costEnd - costBegin > 16)
        return 0;
    const unsigned recordEnd = static_cast<unsigned>(__builtin_ctzll(semicolons));

    // Digits, '.' and '-' (0x2D to 0x39 without '/').
    const unsigned inCost = (1u << (costEnd - costBegin)) - 1;
    const __m128i cost =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rest64 + costBegin)), keys);
    const __m128i fromDash = _mm_sub_epi8(cost, _mm_set1_epi8('-'));
    const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(fromDash, _mm_set1_epi8('9' - '-')), fromDash);
    const __m128i slash = _mm_cmpeq_epi8(cost, _mm_set1_epi8('/'));
    const unsigned costOk = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(slash, inRange)));
    if ((costOk & inCost) != inCost)
        return 0;
    if (m_dateDay == Day::Inside) {
        const std::string_view text(reinterpret_cast<const char*>(rest64 + costBegin), costEnd - costBegin);
        m_sum = AddBillCosts(m_sum, CheckedBillCost(text, key));
    }
    return static_cast<std::size_t>(rest64 - reinterpret_cast<const unsigned char*>(data)) + recordEnd + 1;
}
#endif

std::size_t Summer::Take(const char* data, std::size_t n)
{
    std::size_t begin = 0;
#ifdef __SSE2__
    // Record by record while 128 bytes lie ahead (a record is some 80): the
    // usual one in TakeUsual; for any other the field ends are the first
    // eleven or twelve bits of the window's mask of ';', a count known in
    // advance, where a walk per block of sixteen bytes would stop at a
    // different place in every block.
    while (begin + 128 <= n) {
        if (!m_damaged) {
            if (const std::size_t next = TakeUsual(data, begin)) {
                begin = next;
                continue;
            }
        }
        uint64_t low = SemicolonMask64(reinterpret_cast<const unsigned char*>(data + begin));
        uint64_t high = SemicolonMask64(reinterpret_cast<const unsigned char*>(data + begin + 64));
        uint32_t ends[12];
        int found = 0;
        for (; found < 12; ++found) {
            if (low) {
                ends[found] = static_cast<uint32_t>(begin) + static_cast<uint32_t>(__builtin_ctzll(low));
                low &= low - 1;
            } else if (high) {
                ends[found] = static_cast<uint32_t>(begin) + 64 + static_cast<uint32_t>(__builtin_ctzll(high));
                high &= high - 1;
            } else {
                break;
            }
        }
        if (found < 4)
            break;  // a long record: the general walk below takes it
        const std::size_t fourth = ends[2] + 1;
        const bool hasBillCode = ends[3] > fourth && static_cast<unsigned char>(data[fourth]) == kScrambledMarker;
        const std::size_t fields = hasBillCode ? 12 : 11;
        if (static_cast<std::size_t>(found) < fields)
            break;
        Record(data, ends, fields, begin);
        begin = ends[fields - 1] + 1;
    }
#endif
    const std::size_t rest = n - begin;
    if (m_semicolons.size() < rest + 1)
        m_semicolons.resize(rest + 1);
    uint32_t* ends = m_semicolons.data();
    const std::size_t count = FindSemicolons(data + begin, rest, ends);
    for (std::size_t i = 0; i < count; ++i)
        ends[i] += static_cast<uint32_t>(begin);
    std::size_t k = 0;
    // A record: three fields, the fourth either the bill code (then eight
    // more) or the tariff name (then seven more).
    while (k + 4 <= count) {
        const std::size_t fourth = ends[k + 2] + 1;
        const bool hasBillCode =
            ends[k + 3] > fourth && static_cast<unsigned char>(data[fourth]) == kScrambledMarker;
        const std::size_t fields = hasBillCode ? 12 : 11;
        if (k + fields > count)
            break;
        Record(data, ends + k, fields, begin);
        begin = ends[k + fields - 1] + 1;
        k += fields;
    }
    m_offset += begin;
    return begin;
}

BillLogSum Summer::Finish(std::size_t leftOver)
{
    BillLogSum result;
    result.consumed = m_offset;
    result.cutOff = leftOver > 0;
    result.cutOffBytes = leftOver;
    if (result.cutOff)
        TraceMessage("cost log: the last record is cut off after %zu bytes and left out", leftOver);
    result.cents = m_damaged ? -1 : static_cast<double>(BillSumToCents(m_sum));
    return result;
}

}  // namespace

std::optional<int64_t> ParseStoredBillCost(std::string_view stored, unsigned char key)
{
    if (!IsBillCostText(stored, key))
        return std::nullopt;
    return CheckedBillCost(stored, key);
}

BillLogSum SumBillRecords(std::string_view log, const COleDateTime& from, const COleDateTime& to)
{
    Summer summer(from, to);
    // In pieces of the size the file reader uses, so the field index stays
    // in the cache.
    constexpr std::size_t kPiece = 256 * 1024;
    std::size_t pos = 0;
    while (pos < log.size()) {
        std::size_t n = std::min(kPiece, log.size() - pos);
        std::size_t taken = summer.Take(log.data() + pos, n);
        if (taken == 0 && pos + n < log.size()) {
            // A record longer than a piece: take a longer one.
            taken = summer.Take(log.data() + pos, log.size() - pos);
            if (taken == 0)
                break;
        }
        if (taken == 0)
            break;
        pos += taken;
    }
    return summer.Finish(log.size() - pos);
}

std::optional<BillLogSum> SumBillLogFile(const std::filesystem::path& file, const COleDateTime& from,
                                         const COleDateTime& to)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    Summer summer(from, to);
    std::vector<char>& buffer = Scratch().piece;
    if (buffer.size() < 256 * 1024)
        buffer.resize(256 * 1024);
    std::size_t held = 0;  // bytes of a record begun in the last piece
    for (;;) {
        if (held == buffer.size())
            buffer.resize(buffer.size() * 2);  // a record longer than the buffer
        ssize_t got = ::read(fd, buffer.data() + held, buffer.size() - held);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        std::size_t n = held + static_cast<std::size_t>(got);
        std::size_t taken = summer.Take(buffer.data(), n);
        held = n - taken;
        if (held > 0)
            std::memmove(buffer.data(), buffer.data() + taken, held);
    }
    ::close(fd);
    return summer.Finish(held);
}
