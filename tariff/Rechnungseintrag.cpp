#include "tariff/Rechnungseintrag.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "foundation/Trace.h"
#include "platform/Text.h"
#include "tariff/BillSum.h"

namespace {

constexpr unsigned char kScrambledMarker = kBillCodeMarker ^ kBillScrambleValue;
constexpr int64_t kNanoPerThousandth = kNanoPerEuro / 1000;
constexpr int64_t kNanoPerCent = kNanoPerEuro / 100;

void XorBytes(std::string& text)
{
    for (char& c : text) {
        if (c != ';')
            c = static_cast<char>(static_cast<unsigned char>(c) ^ kBillScrambleValue);
    }
}

bool IsBlankedByte(unsigned char c)
{
    // The five bytes Windows-1252 leaves unassigned read back as controls.
    constexpr unsigned char kUnassigned[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
    if (c < 0x20 || c == 0x7F || c == ';' || c == kBillScrambleValue || c == (kBillScrambleValue ^ ';'))
        return true;
    for (unsigned char u : kUnassigned) {
        if (c == u)
            return true;
    }
    return false;
}

// month "/" day "/" year " " hour ":" minute ":" second; a missing
// separator leaves the parts after it empty.
std::array<std::string_view, 6> SplitStart(std::string_view start)
{
    constexpr char kSeparators[] = {'/', '/', ' ', ':', ':'};
    std::array<std::string_view, 6> parts{};
    size_t part = 0;
    for (char separator : kSeparators) {
        size_t at = start.find(separator);
        if (at == std::string_view::npos)
            break;
        parts[part++] = start.substr(0, at);
        start.remove_prefix(at + 1);
    }
    parts[part] = start;
    return parts;
}

}  // namespace

void ScrambleBillRecord(std::string& record)
{
    XorBytes(record);
}

void DescrambleBillField(char* field)
{
    for (; *field; ++field) {
        if (*field != ';')
            *field = static_cast<char>(static_cast<unsigned char>(*field) ^ kBillScrambleValue);
    }
}

std::string SanitizeBillText(std::string_view cp1252)
{
    std::string out(cp1252);
    for (char& c : out) {
        if (IsBlankedByte(static_cast<unsigned char>(c)))
            c = ' ';
    }
    return out;
}

void StoredBillFields::Clear(Field f, std::string& out) const
{
    std::string_view stored = field[f];
    out.resize(stored.size());
    // A field holds no ';', so every byte of it is scrambled.
    for (size_t i = 0; i < stored.size(); ++i)
        out[i] = plain ? stored[i] : static_cast<char>(static_cast<unsigned char>(stored[i]) ^ kBillScrambleValue);
}

std::string StoredBillFields::Clear(Field f) const
{
    std::string out;
    Clear(f, out);
    return out;
}

bool BillLogReader::NextStored(StoredBillFields& record)
{
    using F = StoredBillFields;
    if (m_cutOff || m_pos >= m_log.size())
        return false;
    size_t pos = m_pos;
    // Fields are a few bytes long; a plain loop beats memchr's call per field.
    const char* data = m_log.data();
    const size_t size = m_log.size();
    auto next = [&](F::Field f) {
        size_t end = pos;
        while (end < size && data[end] != ';')
            ++end;
        if (end == size)
            return false;
        record.field[f] = std::string_view(data + pos, end - pos);
        pos = end + 1;
        return true;
    };

    bool complete = next(F::kTag) && next(F::kStart) && next(F::kDuration) && next(F::kBillCode);
    if (complete) {
        std::string_view fourth = record.field[F::kBillCode];
        record.hasBillCode = !fourth.empty() && static_cast<unsigned char>(fourth.front()) == kScrambledMarker;
        if (record.hasBillCode) {
            complete = next(F::kName);
        } else {
            record.field[F::kName] = fourth;
            record.field[F::kBillCode] = {};
        }
    }
    for (F::Field f : {F::kInterval, F::kPrice, F::kFee, F::kCost, F::kReserved1, F::kReserved2, F::kNumber})
        complete = complete && next(f);
    if (!complete) {
        m_cutOff = true;
        return false;
    }
    record.offset = m_pos;
    record.length = pos - m_pos;
    record.plain = record.field[F::kTag] == kBillRecordTag;
    m_pos = pos;
    return true;
}

bool BillLogReader::Next(BillRecord& record)
{
    using F = StoredBillFields;
    StoredBillFields stored;
    if (!NextStored(stored))
        return false;
    record.plain = stored.plain;
    record.hasBillCode = stored.hasBillCode;
    record.offset = stored.offset;
    record.length = stored.length;
    std::pair<F::Field, std::string*> fields[] = {
        {F::kTag, &record.tag},           {F::kStart, &record.start},         {F::kDuration, &record.duration},
        {F::kBillCode, &record.billCode}, {F::kName, &record.name},           {F::kInterval, &record.interval},
        {F::kPrice, &record.price},       {F::kFee, &record.fee},             {F::kCost, &record.cost},
        {F::kReserved1, &record.reserved1}, {F::kReserved2, &record.reserved2}, {F::kNumber, &record.number},
    };
    for (auto& [f, out] : fields)
        stored.Clear(f, *out);
    if (record.hasBillCode)
        record.billCode.erase(0, 1);
    return true;
}

bool IsStartOfBillRecord(std::string_view stored)
{
    if (stored.empty())
        return false;
    static const std::string scrambledTag = [] {
        std::string tag = kBillRecordTag;
        XorBytes(tag);
        return tag;
    }();
    const std::string_view plainTag = kBillRecordTag;
    const size_t firstEnd = stored.find(';');
    const std::string_view first = stored.substr(0, firstEnd);
    if (firstEnd == std::string_view::npos)
        return plainTag.starts_with(first) || std::string_view(scrambledTag).starts_with(first);
    if (first != plainTag && first != scrambledTag)
        return false;
    // A second record after this one's tag: the bytes hold more than one
    // record's beginning, so they are not what a crash leaves.
    for (size_t pos = firstEnd + 1; pos < stored.size();) {
        const size_t end = stored.find(';', pos);
        if (end == std::string_view::npos)
            break;  // the last field, unfinished
        const std::string_view field = stored.substr(pos, end - pos);
        if (field == plainTag || field == scrambledTag)
            return false;
        pos = end + 1;
    }
    BillLogReader reader(stored);
    StoredBillFields record;
    return !reader.NextStored(record) && reader.IsCutOff();
}

std::string BillRecordCloser(std::string_view stored)
{
    if (stored.empty())
        return {};
    // A record has at most twelve fields: a few empty ones always end it.
    std::string closer;
    std::string text(stored);
    for (int fields = 1; fields <= 13; ++fields) {
        closer += ';';
        text += ';';
        BillLogReader reader(text);
        StoredBillFields record;
        while (reader.NextStored(record)) {
        }
        if (!reader.IsCutOff() && reader.Consumed() == text.size())
            return closer;
    }
    return closer;
}

std::string FormatBillRecord(const BillRecord& record)
{
    std::string out;
    out.reserve(96);
    auto add = [&](const std::string& field) {
        out += field;
        out += ';';
    };
    add(record.tag);
    add(record.start);
    add(record.duration);
    if (record.hasBillCode) {
        out += static_cast<char>(kBillCodeMarker);
        add(record.billCode);
    }
    add(record.name);
    add(record.interval);
    add(record.price);
    add(record.fee);
    add(record.cost);
    add(record.reserved1);
    add(record.reserved2);
    add(record.number);
    return out;
}

std::string FormatBillStart(const COleDateTime& start)
{
    char text[80];
    std::snprintf(text, sizeof text, "%d/%d/%d %d:%d:%d", start.GetMonth(), start.GetDay(), start.GetYear(),
                  start.GetHour(), start.GetMinute(), start.GetSecond());
    return text;
}

std::string FormatBillDuration(int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02d:%02d", seconds / 3600, static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return text;
}

std::string FormatCutDecimal(double value, int places)
{
    std::string text = platform::FormatDouble(value, 6);
    size_t point = text.find('.');
    if (point != std::string::npos && point + 1 + places < text.size())
        text.resize(point + 1 + places);
    return text;
}

COleDateTime ParseBillStart(std::string_view start)
{
    // One pass for what SplitStart and atoi per part would give: every sum
    // reads this for each record of the log.
    constexpr char kSeparators[] = {'/', '/', ' ', ':', ':', '\0'};
    int value[6] = {};
    size_t pos = 0;
    for (int part = 0; part < 6; ++part) {
        while (pos < start.size() && (start[pos] == ' ' || (start[pos] >= '\t' && start[pos] <= '\r')) &&
               start[pos] != kSeparators[part])
            ++pos;
        bool negative = false;
        if (pos < start.size() && (start[pos] == '-' || start[pos] == '+'))
            negative = start[pos++] == '-';
        int64_t v = 0;
        for (; pos < start.size() && start[pos] >= '0' && start[pos] <= '9'; ++pos)
            v = v > INT32_MAX ? v : v * 10 + (start[pos] - '0');
        value[part] = static_cast<int>(std::min<int64_t>(v, INT32_MAX)) * (negative ? -1 : 1);
        if (part == 5)
            break;
        while (pos < start.size() && start[pos] != kSeparators[part])
            ++pos;
        if (pos == start.size())
            break;  // the parts after a missing separator stay 0
        ++pos;
    }
    return COleDateTime(value[2], value[0], value[1], value[3], value[4], value[5]);
}

std::string ShowBillStart(std::string_view start)
{
    auto parts = SplitStart(start);
    auto padded = [](std::string_view part) {
        std::string text(part);
        if (text.size() == 1)
            text.insert(text.begin(), '0');
        return text;
    };
    return padded(parts[1]) + "." + padded(parts[0]) + "." + std::string(parts[2]) + " " + padded(parts[3]) + ":" +
           padded(parts[4]) + ":" + padded(parts[5]);
}

std::optional<int64_t> ParseBillCost(std::string_view cost)
{
    return ParseStoredBillCost(cost, 0);
}

int64_t AddBillCosts(int64_t sum, int64_t cost)
{
    int64_t result = 0;
    if (__builtin_add_overflow(sum, cost, &result))
        return cost < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return result;
}

int64_t BillSumToCents(int64_t nanoEuro)
{
    if (nanoEuro > 0 && nanoEuro < kNanoPerCent)
        return 1;
    int64_t thousandths = nanoEuro / kNanoPerThousandth;
    if (thousandths % 10 >= 5)
        thousandths += 10;
    return thousandths / 10;
}

std::string FormatBillTotal(int64_t nanoEuro)
{
    if (nanoEuro > 0 && nanoEuro < kNanoPerCent)
        return "0.01";
    int64_t shown = AddBillCosts(nanoEuro, kNanoPerCent / 2);
    bool negative = shown < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(shown) : static_cast<uint64_t>(shown);
    uint64_t cents = magnitude / kNanoPerCent;
    char text[48];
    std::snprintf(text, sizeof text, "%s%" PRIu64 ".%02" PRIu64, negative ? "-" : "", cents / 100, cents % 100);
    return text;
}

double SumBillLog(std::string_view log, const COleDateTime& from, const COleDateTime& to)
{
    return SumBillRecords(log, from, to).cents;
}
