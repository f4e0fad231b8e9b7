#include "tariff/Rechnungseintrag.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "foundation/Trace.h"
#include "platform/Text.h"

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

bool BillLogReader::Next(BillRecord& record)
{
    if (m_cutOff || m_pos >= m_log.size())
        return false;
    size_t pos = m_pos;
    auto field = [&](std::string& out) {
        size_t end = m_log.find(';', pos);
        if (end == std::string_view::npos)
            return false;
        out.assign(m_log.data() + pos, end - pos);
        pos = end + 1;
        return true;
    };

    bool complete = field(record.tag) && field(record.start) && field(record.duration) && field(record.billCode);
    if (complete) {
        record.hasBillCode =
            !record.billCode.empty() && static_cast<unsigned char>(record.billCode.front()) == kScrambledMarker;
        if (record.hasBillCode)
            complete = field(record.name);
        else
            record.name.swap(record.billCode);
    }
    complete = complete && field(record.interval) && field(record.price) && field(record.fee) &&
               field(record.cost) && field(record.reserved1) && field(record.reserved2) && field(record.number);
    if (!complete) {
        m_cutOff = true;
        return false;
    }

    record.offset = m_pos;
    record.length = pos - m_pos;
    m_pos = pos;
    record.plain = record.tag == kBillRecordTag;
    if (!record.plain) {
        for (std::string* f : {&record.tag, &record.start, &record.duration, &record.billCode, &record.name,
                               &record.interval, &record.price, &record.fee, &record.cost, &record.reserved1,
                               &record.reserved2, &record.number})
            XorBytes(*f);
    }
    if (record.hasBillCode)
        record.billCode.erase(0, 1);
    else
        record.billCode.clear();
    return true;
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
    auto parts = SplitStart(start);
    int value[6];
    for (size_t i = 0; i < parts.size(); ++i)
        value[i] = platform::LeadingInt(parts[i]);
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
    for (char c : cost) {
        if ((c < '0' || c > '9') && c != '.' && c != '-')
            return std::nullopt;
    }
    bool negative = !cost.empty() && cost.front() == '-';
    if (negative)
        cost.remove_prefix(1);
    // Beyond a billion euro nothing is a real cost; the cap keeps sums of
    // many such records within range.
    constexpr int64_t kMaxEuro = 1000000000;
    int64_t euro = 0;
    size_t pos = 0;
    for (; pos < cost.size() && cost[pos] >= '0' && cost[pos] <= '9'; ++pos)
        euro = euro >= kMaxEuro ? kMaxEuro : euro * 10 + (cost[pos] - '0');
    int64_t fraction = 0;
    if (pos < cost.size() && cost[pos] == '.') {
        int64_t scale = kNanoPerEuro;
        for (++pos; pos < cost.size() && cost[pos] >= '0' && cost[pos] <= '9'; ++pos) {
            scale /= 10;
            fraction += (cost[pos] - '0') * scale;
        }
    }
    int64_t nano = (euro > kMaxEuro ? kMaxEuro : euro) * kNanoPerEuro + fraction;
    return negative ? -nano : nano;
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
    BillLogReader reader(log);
    BillRecord record;
    int64_t sum = 0;
    while (reader.Next(record)) {
        std::optional<int64_t> cost = ParseBillCost(record.cost);
        COleDateTime start = ParseBillStart(record.start);
        if (!cost || start.GetStatus() != COleDateTime::valid) {
            TraceMessage("cost log: damaged record at byte %zu", record.offset);
            return -1;
        }
        if (from <= start && start <= to)
            sum = AddBillCosts(sum, *cost);
    }
    if (reader.IsCutOff())
        TraceMessage("cost log: the last record is cut off after %zu bytes and left out", reader.CutOffBytes());
    return static_cast<double>(BillSumToCents(sum));
}
