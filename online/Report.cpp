/*
 * Collects the times, durations and costs of each line's price segments and turns them into signed
 * report URLs. The setters gather rates and times, the Compose methods build a text with a marker
 * in it, InsertBaseLine fills that marker at the moment of sending, and SignedUrl adds the hash.
 * Start reports and kept end lines go out in the caller's thread; the end line of a hang-up is
 * first stored in the registry, then sent by a background thread. m_lock is taken again by nested
 * calls, so it has to be recursive. m_pendingLock guards the stored lines shared with the send
 * threads; where both are needed, m_lock comes first.
 */
#include "online/Report.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <list>
#include <thread>

#include "foundation/Registry.h"
#include "foundation/RegistryDeprecated.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "foundation/UrlEncode.h"
#include "foundation/UrlHash.h"
#include "foundation/WindowsVersion.h"
#include "online/OnlineHost.h"
#include "online/TransferExceptions.h"
#include "platform/Clock.h"
#include "platform/Internet.h"
#include "platform/Registry.h"
#include "platform/ThreadIfGiven.h"
#include "platform/Text.h"
#include "tariff/Tarif.h"

namespace {

// Set separately for connecting, sending and receiving, so one request may last longer than these
// ten seconds in all.
constexpr uint32_t kReportTimeoutMs = 10000;

// Ct x 100, rounded half up.
long long Hundredths(double cents)
{
    // 0.125 ct gives 12.5 + 0.5 = 13, and 1.25 ct gives 125.
    return static_cast<long long>(std::floor(cents * 100.0 + 0.5));
}

// Moments carry fractions of a second. Rounding goes to the nearest second, halves away from zero:
// 59.5 becomes 60, 59.4 becomes 59.
int64_t WholeSeconds(double seconds)
{
    return static_cast<int64_t>(std::llround(seconds));
}

// The report is told local times as they are read.
double MomentNow(const COleDateTime& local)
{
    return platform::clock::MomentOfLocal(local, platform::clock::NowMoment());
}

}  // namespace

CReport::CReport(CSettings* settings) : m_pSettings(settings) {}

void CReport::SetActiveProvider(OnlineHost* provider)
{
    std::lock_guard lock(m_lock);
    m_pProvider = provider;
}

// The id is copied out because the composed lines need it as text. The tariff itself stays a plain
// pointer that later calls read for name and prices, so it must live until it is replaced here or
// Reset drops it. The collected rates are left as they are.
void CReport::SetTarif(CTarif* tarif)
{
    std::lock_guard lock(m_lock);
    m_pTarif = tarif;
    m_tarifId = tarif ? tarif->GetId() : std::string();
}

// Forgets the tariff and its rates but leaves the times of the lines, which ResetLine clears one
// line at a time.
void CReport::Reset()
{
    std::lock_guard lock(m_lock);
    m_pTarif = nullptr;
    m_tarifId.clear();
    m_ntpSync = 0;
    m_prices.clear();
    m_dialInFees.clear();
    m_pulses.clear();
}

void CReport::ResetLine(int line)
{
    std::lock_guard lock(m_lock);
    if (IsLine(line))
        m_lines[Index(line)] = Line{};
}

// The three rate lists grow together, so one index names the price, dial-in fee and pulse of the
// same segment. SegmentCost relies on that: the first rate belongs to the first start and end, the
// second rate to the second pair. Without a tariff nothing is added.
void CReport::AddRate()
{
    std::lock_guard lock(m_lock);
    if (!m_pTarif)
        return;
    m_prices.push_back(m_pTarif->GetPrice());
    m_dialInFees.push_back(m_pTarif->GetDialInFee());
    m_pulses.push_back(static_cast<uint16_t>(m_pTarif->GetPulse()));
}

// Overwrites the rate of the first segment in place, so the later ones keep their index. Costs
// worked out before keep the old rate until RecalculateLine or AdjustTimeChanged runs.
void CReport::UpdateFirstRate()
{
    std::lock_guard lock(m_lock);
    if (!m_pTarif)
        return;
    if (m_prices.empty()) {
        AddRate();
        return;
    }
    m_prices[0] = m_pTarif->GetPrice();
    m_dialInFees[0] = m_pTarif->GetDialInFee();
    m_pulses[0] = static_cast<uint16_t>(m_pTarif->GetPulse());
}

void CReport::SetNtpSync(int value)
{
    std::lock_guard lock(m_lock);
    m_ntpSync = value;
}

// Day, month, year, hour, minute and second, two digits each: 5 March 2024, 18:07:09 becomes
// "050324180709". It has to stay digits only, since IsStoredEndLine accepts nothing but numbers in
// the start and end times.
std::string CReport::TimeText(const COleDateTime& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d", t.GetDay(), t.GetMonth(), t.GetYear() % 100,
                  t.GetHour(), t.GetMinute(), t.GetSecond());
    return text;
}

// Opens a segment. Local time, moment and text are three parallel lists and must grow together;
// durations are taken from the moments, not from the local times.
void CReport::SetStartTime(int line, const COleDateTime& time)
{
    std::lock_guard lock(m_lock);
    if (!IsLine(line))
        return;
    Line& l = m_lines[Index(line)];
    l.starts.push_back(time);
    l.startMoments.push_back(MomentNow(time));
    l.startTexts.push_back(TimeText(time));
    TraceMessage("start Time = %s", l.startTexts.back().c_str());
}

// Corrects the first start only, or sets it if there is none yet. Durations and costs of segments
// already ended are not touched; RecalculateLine brings them up to date.
void CReport::AdjustStartTime(int line, const COleDateTime& time)
{
    std::lock_guard lock(m_lock);
    if (!IsLine(line))
        return;
    Line& l = m_lines[Index(line)];
    if (l.starts.empty()) {
        SetStartTime(line, time);
        return;
    }
    l.starts[0] = time;
    l.startMoments[0] = MomentNow(time);
    l.startTexts[0] = TimeText(time);
    TraceMessage("Adjust Time = %s", l.startTexts[0].c_str());
}

// Cost in ct of one segment: the price per minute, billed in steps of the pulse, plus the dial-in
// fee for the first segment only. An unknown rate or a negative duration costs 0, without the fee.
// At 3 ct a minute and a pulse of 60, 61 seconds give e = 3.05 and e / c = 1.017, so two intervals
// are billed: 6 ct.
double CReport::SegmentCost(int rate, int64_t seconds)
{
    const size_t i = static_cast<size_t>(rate);
    if (rate < 0 || i >= m_prices.size() || i >= m_dialInFees.size() || i >= m_pulses.size() || seconds < 0)
        return 0;
    double cost = i == 0 ? m_dialInFees[0] : 0.0;
    const double interval = m_pulses[i];
    const double c = interval / 60.0 * m_prices[i];
    // A price or pulse of 0 leaves only the fee. This has to come before the divisions by c and
    // interval below.
    if (!(c > 0))
        return cost;
    const double e = c / interval * static_cast<double>(seconds);
    // f counts the full intervals. The tolerance of 0.0001 keeps a rounding error just above a
    // whole number from billing one interval more: 120 seconds at a pulse of 60 stay two
    // intervals.
    const double f = std::floor(e / c);
    // A started interval is billed in full.
    cost += (e / c - f > 0.0001) ? c * (f + 1) : e;
    TraceMessage("Kosten = %f", cost);
    return cost;
}

double CReport::GetIntervalCost(int rate, int64_t seconds)
{
    std::lock_guard lock(m_lock);
    return SegmentCost(rate, seconds);
}

// Closes the oldest segment that is still open: the k-th end belongs to the k-th start. Duration
// and cost are added only if such a start exists; the end time itself is recorded in either case.
void CReport::SetEndTime(int line, const COleDateTime& time)
{
    std::lock_guard lock(m_lock);
    if (!IsLine(line))
        return;
    Line& l = m_lines[Index(line)];
    const std::string text = TimeText(time);
    const double moment = MomentNow(time);
    TraceMessage("end Time = %s", text.c_str());
    if (l.starts.size() > l.ends.size()) {
        const size_t k = l.ends.size();
        const int64_t duration = WholeSeconds(moment - l.startMoments[k]);
        l.durations.push_back(duration);
        // The duration was pushed just before, so size - 1 is the index of this segment and also
        // that of its rate.
        l.costs.push_back(SegmentCost(static_cast<int>(l.durations.size() - 1), duration));
    } else {
        TraceMessage("Keine ReportingStartZeit gesetzt");
    }
    l.ends.push_back(time);
    l.endMoments.push_back(moment);
    l.endTexts.push_back(text);
}

// Works out durations and costs again from the moments and rates as they are now, for use after
// starts, ends or rates were corrected. Only segments with both a start and an end count; one
// still running is left out.
void CReport::RecalculateLine(int line)
{
    std::lock_guard lock(m_lock);
    if (!IsLine(line))
        return;
    Line& l = m_lines[Index(line)];
    const size_t n = std::min(l.starts.size(), l.ends.size());
    if (l.durations.size() < n)
        l.durations.resize(n);
    if (l.costs.size() < n)
        l.costs.resize(n);
    for (size_t i = 0; i < n; ++i) {
        l.durations[i] = WholeSeconds(l.endMoments[i] - l.startMoments[i]);
        l.costs[i] = SegmentCost(static_cast<int>(i), l.durations[i]);
    }
}

// Replaces times that cannot belong to a connection around the given time: if one start or end
// lies more than 60 seconds away, or an end lies before its start, all are set anew. Returns 0 if
// nothing was changed, 1 if only starts were set, 2 if ends were set too. Durations and costs keep
// their old values until RecalculateLine is called.
int CReport::AdjustTimes(int line, const COleDateTime& time)
{
    std::lock_guard lock(m_lock);
    if (!IsLine(line))
        return 0;
    Line& l = m_lines[Index(line)];
    const double base = MomentNow(time);
    const auto away = [&](double moment) { return std::fabs(moment - base) > 60.0; };
    bool drifted = false;
    for (size_t i = 0; i < l.starts.size() && !drifted; ++i) {
        const bool hasEnd = i < l.ends.size();
        drifted = away(l.startMoments[i]) ||
                  (hasEnd && (l.endMoments[i] < l.startMoments[i] || away(l.endMoments[i])));
    }
    if (!drifted)
        return 0;
    const size_t n = l.starts.size();
    // Spreads the segments over about five seconds, in whole seconds. Three segments give d = 2:
    // starts at 0, 2 and 4, ends at 1, 3 and 5. From seven segments on d is 0 and all fall on the
    // base time. A single segment has its own case below: 0 to 5.
    const int d = n >= 2 ? static_cast<int>(5 / (n - 1)) : 0;
    int result = 1;
    for (size_t i = 0; i < n; ++i) {
        const double startAfter = n == 1 ? 0.0 : static_cast<double>(i) * d;
        l.startMoments[i] = base + startAfter;
        l.starts[i] = platform::clock::LocalAfter(time, base, startAfter);
        l.startTexts[i] = TimeText(l.starts[i]);
        TraceMessage("AdjustTimes: start Time %d = %s", static_cast<int>(i), l.startTexts[i].c_str());
        if (i < l.ends.size()) {
            const double endAfter = n == 1 ? 5.0 : startAfter + (d - d / 2);
            l.endMoments[i] = base + endAfter;
            l.ends[i] = platform::clock::LocalAfter(time, base, endAfter);
            l.endTexts[i] = TimeText(l.ends[i]);
            TraceMessage("AdjustTimes: end Time %d = %s", static_cast<int>(i), l.endTexts[i].c_str());
            result = 2;
        }
    }
    return result;
}

// Moves starts and ends alike, also a start that has no end yet. Otherwise an hour set on during a
// connection would count as an hour online when SetEndTime later subtracts that start from an end
// read on the new clock.
void CReport::AdjustTimeChanged(int line, const COleDateTimeSpan& span)
{
    std::lock_guard lock(m_lock);
    if (!IsLine(line))
        return;
    Line& l = m_lines[Index(line)];
    // The clock was set on by the span: the same moments read that much
    // later, and their local times follow the zone.
    const double seconds = span.GetTotalSeconds();
    const auto shift = [seconds](COleDateTime& local, double& moment, std::string& text) {
        // LocalAfter needs the moment that still belongs to the old local time, so the moment is
        // moved on only after this.
        local = platform::clock::LocalAfter(local, moment, seconds);
        moment += seconds;
        text = TimeText(local);
    };
    for (size_t i = 0; i < l.starts.size(); ++i) {
        shift(l.starts[i], l.startMoments[i], l.startTexts[i]);
        TraceMessage("CReport::AdjustTimeChanged Start = %s", l.startTexts[i].c_str());
    }
    for (size_t i = 0; i < l.ends.size(); ++i) {
        shift(l.ends[i], l.endMoments[i], l.endTexts[i]);
        TraceMessage("CReport::AdjustTimeChanged End = %s", l.endTexts[i].c_str());
    }
    const size_t n = std::min(l.starts.size(), l.ends.size());
    if (l.costs.size() < n)
        l.costs.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const double duration = l.endMoments[i] - l.startMoments[i];
        TraceMessage("CReport::AdjustTimeChanged duration = %f", duration);
        l.costs[i] = SegmentCost(static_cast<int>(i), WholeSeconds(duration));
    }
}

// The items that start and end lines share. The caller holds m_lock and has checked line and
// settings. IsStoredEndLine reads the same items in the same order, so a change here must be made
// there too, or stored end lines are thrown away as foreign.
std::string CReport::CommonItems(int line, bool endLine)
{
    const Line& l = m_lines[Index(line)];
    std::string s;
    // The first three characters of the id are left out: "abc17" is reported as "17". An id of
    // three characters or fewer gives an empty item.
    s += "tarifid=" + (m_tarifId.size() > 3 ? m_tarifId.substr(3) : std::string()) + "||";
    s += "tarifname=" + (m_pTarif ? m_pTarif->GetName() : std::string()) + "||";
    // A start line goes by the running counter, as it is composed before AssignConnId is called
    // for the line. An end line takes the id kept for its channel, because the counter may have
    // moved on by then.
    const int connId = endLine ? m_pSettings->GetChannelConnId(line) : m_pSettings->GetConnCounter();
    s += "conn_id=" + std::to_string(connId) + "||";
    s += "channel=" + std::to_string(m_pSettings->GetChannelBundling() ? line + 1 : 0) + "||";
    s += "device=" + m_pSettings->GetDefaultDFUDeviceTyp() + "||";
    // Left out entirely when no start is known, which is why the check of stored lines treats this
    // item and the dial-in fee as optional.
    if (!l.startTexts.empty())
        s += "starttime=" + l.startTexts.front() + "||";
    if (!m_dialInFees.empty())
        s += "dialinfee=" + std::to_string(Hundredths(m_dialInFees.front())) + "||";
    s += "ntpsync=" + std::to_string(m_ntpSync) + "||";
    return s;
}

// Reports only the first rate, since later segments do not exist yet at the start of a connection.
// Empty for a bad line or without settings or tariff, which ReportDataConnectionStart takes as
// nothing to send.
std::string CReport::ComposeStartLine(int line)
{
    std::lock_guard lock(m_lock);
    if (!IsLine(line) || !m_pSettings || !m_pTarif)
        return {};
    std::string s = CommonItems(line, false);
    s += kBaseMarker;
    if (!m_prices.empty())
        s += "price=" + std::to_string(Hundredths(m_prices.front())) + ",";
    s += "||";
    if (!m_pulses.empty())
        s += "pulse=" + std::to_string(m_pulses.front()) + ",";
    return s;
}

// Holds all segments of the line, but only the marker where address and timestamp belong. The text
// can therefore be stored and sent at a later connect with the values of that moment.
std::string CReport::ComposeEndLine(int line)
{
    std::lock_guard lock(m_lock);
    if (!IsLine(line) || !m_pSettings || !m_pTarif)
        return {};
    const Line& l = m_lines[Index(line)];
    // Two costs of 3 ct and 1.5 ct give "cost=300,150,". An empty list gives no key at all, but
    // its "||" is still written, so the items after it keep their position.
    const auto list = [](const char* key, const auto& values, auto format) {
        std::string item;
        if (!values.empty()) {
            item = std::string(key) + "=";
            for (const auto& v : values)
                item += format(v) + ",";
        }
        return item;
    };
    const auto integer = [](auto v) { return std::to_string(v); };
    const auto money = [](double v) { return std::to_string(Hundredths(v)); };
    const auto text = [](const std::string& v) { return v; };
    std::string s = CommonItems(line, true);
    s += list("duration", l.durations, integer) + "||";
    s += kBaseMarker;
    s += list("endtime", l.endTexts, text) + "||";
    s += list("cost", l.costs, money) + "||";
    s += list("price", m_prices, money) + "||";
    s += list("pulse", m_pulses, [](uint16_t v) { return std::to_string(v); });
    return s;
}

// Two kinds of failure: nullopt if the IP helper is not available, and then no report is sent; 0
// if it is there but gives no address, and then the report goes out with 0.
std::optional<uint32_t> CReport::DialUpAddress()
{
    if (!m_ipHelper.IsAvailable())
        return std::nullopt;
    std::vector<uint32_t> addresses;
    if (m_ipHelper.GetPPPIPAddressArray(addresses) != 0 || addresses.empty())
        return 0u;
    // The last address is the newest connection's; 0.0.0.0 and its like
    // belong to a link that has no address yet.
    if (addresses.back() >= 1024)
        return addresses.back();
    // The last entry has just been ruled out, so the search starts at the one before it and goes
    // towards the front. If none qualifies, the first entry is reported as it is.
    for (size_t i = addresses.size() - 1; i-- > 0;) {
        if (addresses[i] >= 1024)
            return addresses[i];
    }
    return addresses.front();
}

// The part of a report that is true only at the moment of sending, above all address and
// timestamp. It is not stored with an end line but worked out anew for each send.
std::optional<std::string> CReport::BaseLine()
{
    std::lock_guard lock(m_lock);
    if (!m_pSettings)
        return std::nullopt;
    const std::optional<uint32_t> address = DialUpAddress();
    if (!address)
        return std::nullopt;
    const KelpoConfig& config = m_pSettings->GetConfig();
    std::string s = "distribution=" + config.GetDistribution() + "||affiliate=" + config.GetAffiliate() +
                    "||affiliate_user_input=" + config.GetAffiliateUserInput() + "||";
    if (KelpoConfig::GetOnlineDebug())
        s += "file_name=" + config.GetFileName() + "||admin_login_used=" +
             std::to_string(config.GetAdminLoginUsed()) + "||";
    s += "partnerid=" + config.GetPartnerId() + "||reportid=" + m_pSettings->GetDefaultKeyR(false) +
         "||kelpover=" + m_pSettings->GetProductVersion(false) + "||winver=" + GetWindowsVersionText(false) +
         "||ipaddress=" + std::to_string(*address) +
         "||timestamp=" + std::to_string(static_cast<uint32_t>(platform::clock::NowSeconds())) + "||";
    return s;
}

// Leaves the text unchanged when it returns false, be it for a missing marker or a missing base
// line; callers then send nothing. Only the first marker is replaced.
bool CReport::InsertBaseLine(std::string& line)
{
    const size_t at = line.find(kBaseMarker);
    if (at == std::string::npos)
        return false;
    const std::optional<std::string> base = BaseLine();
    if (!base)
        return false;
    line.replace(at, std::char_traits<char>::length(kBaseMarker), *base);
    return true;
}

namespace {

// "key=" and a list of numbers ("1,2,"), or nothing: the lists of an end line.
bool IsListItem(std::string_view item, std::string_view key)
{
    // A list without values is written without its key, so an empty item is right.
    if (item.empty())
        return true;
    if (item.substr(0, key.size()) != key || item.size() == key.size() || item[key.size()] != '=')
        return false;
    // The minus is let through because durations and costs are written with their sign.
    // "duration=12,60," passes, "duration=1.5," does not.
    return item.find_first_not_of("0123456789,-", key.size() + 1) == std::string_view::npos;
}

// Takes "key=NUMBER||" from the front of rest.
bool TakeNumber(std::string_view& rest, std::string_view key)
{
    if (rest.substr(0, key.size()) != key || rest.size() <= key.size() || rest[key.size()] != '=')
        return false;
    rest.remove_prefix(key.size() + 1);
    const size_t end = rest.find("||");
    const std::string_view number = rest.substr(0, end);
    if (end == std::string_view::npos || number.empty() ||
        number.find_first_not_of("0123456789-") != std::string_view::npos)
        return false;
    rest.remove_prefix(end + 2);
    return true;
}

// TRUE with rest untouched if another key comes first. If the key is there, its number must be
// well formed.
bool TakeOptionalNumber(std::string_view& rest, std::string_view key)
{
    return rest.substr(0, key.size() + 1) != std::string(key) + "=" || TakeNumber(rest, key);
}

}  // namespace

// Checks that a text from the registry has the form that ComposeEndLine writes, before it is
// hashed and sent. It reads the items in the order of CommonItems and ComposeEndLine and has to
// change along with them.
bool CReport::IsStoredEndLine(std::string_view text)
{
    // Far beyond a day's price segments.
    if (text.size() > 65536)
        return false;
    // The tariff's id and name are the tariff file's text: a tab, a carriage
    // return or a delete that XML lets through stay in them. No other
    // control character is written.
    const size_t freeTextEnd = text.substr(0, text.find(kBaseMarker)).rfind("||conn_id=");
    // A line feed is refused even in the free text, because the value of older lines separates its
    // entries by it.
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool freeText = freeTextEnd != std::string_view::npos && i < freeTextEnd;
        if ((c < 0x20 || c == 0x7f) && !(freeText && (c == '\t' || c == '\r' || c == 0x7f)))
            return false;
    }
    const size_t marker = text.find(kBaseMarker);
    const std::string_view markerText(kBaseMarker);
    if (marker == std::string_view::npos || text.find(kBaseMarker, marker + 1) != std::string_view::npos)
        return false;
    // Before the marker: the common items (the tariff's name is free text),
    // then the durations.
    std::string_view head = text.substr(0, marker);
    if (head.substr(0, 8) != "tarifid=")
        return false;
    const size_t name = head.find("||tarifname=");
    // Searched from the back: the tariff's name is free text and may itself contain "||conn_id=".
    // The last one before the marker is the real item.
    const size_t connId = head.rfind("||conn_id=");
    if (name == std::string_view::npos || connId == std::string_view::npos || connId < name ||
        head.substr(8, name - 8).find('|') != std::string_view::npos)
        return false;
    head.remove_prefix(connId + 2);
    if (!TakeNumber(head, "conn_id") || !TakeNumber(head, "channel") || head.substr(0, 7) != "device=")
        return false;
    const size_t deviceEnd = head.find("||");
    if (deviceEnd == std::string_view::npos || head.substr(7, deviceEnd - 7).find('|') != std::string_view::npos)
        return false;
    head.remove_prefix(deviceEnd + 2);
    // After ntpsync there remains "duration=5,60,||", or just "||" if no segment was closed. The
    // trailing "||" is cut off before the list is checked.
    if (!TakeOptionalNumber(head, "starttime") || !TakeOptionalNumber(head, "dialinfee") ||
        !TakeNumber(head, "ntpsync") || head.size() < 2 || head.substr(head.size() - 2) != "||" ||
        !IsListItem(head.substr(0, head.size() - 2), "duration"))
        return false;
    // After it: the four lists, in their order.
    std::string_view tail = text.substr(marker + markerText.size());
    // Only the last list, pulse, has no "||" after it and takes the whole rest, so anything
    // appended to a stored line makes it fail here.
    for (std::string_view key : {"endtime", "cost", "price", "pulse"}) {
        const size_t end = key == "pulse" ? std::string_view::npos : tail.find("||");
        if (key != "pulse" && end == std::string_view::npos)
            return false;
        if (!IsListItem(tail.substr(0, end), key))
            return false;
        tail.remove_prefix(end == std::string_view::npos ? tail.size() : end + 2);
    }
    return true;
}

std::string CReport::PendingValueName(int line)
{
    return line <= 0 ? "Reporting" : "Reporting_" + std::to_string(line);
}

std::string CReport::EarlierValueName(int line)
{
    return line <= 0 ? "ReportingEarlier" : "ReportingEarlier_" + std::to_string(line);
}

// Rewrites the whole value from the list, one stored line per text line, and deletes it when
// nothing is owed. Call it with m_pendingLock held while the list is in reach of a send thread, or
// list and registry could drift apart.
void CReport::KeepEarlier(const std::string& key, const std::string& name, const std::list<Earlier>& earlier)
{
    CRegistry registry;
    registry.SetRootKey(platform::HKEY_CURRENT_USER);
    // No end line holds a line break: one a line of text.
    std::string text;
    for (const Earlier& older : earlier) {
        if (older.send && older.send->taken)
            continue;
        if (!text.empty())
            text += '\n';
        text += older.stored;
    }
    if (text.empty())
        registry.DeleteValue(key, name);
    else
        registry.WriteString(key, name, text);
}

// Reads the older lines left by an earlier run, once per line of this object. The caller holds
// m_lock but not m_pendingLock, which is taken here and is not recursive.
void CReport::TakeUpEarlier(int line)
{
    const size_t index = Index(line);
    if (m_earlierTakenUp[index])
        return;
    // Set before the read, so an empty value is not read again. The destructor goes by it too: it
    // rewrites only lists that were taken up.
    m_earlierTakenUp[index] = true;
    CRegistry registry;
    registry.SetRootKey(platform::HKEY_CURRENT_USER);
    const std::string key = CRegistryDeprecated::UserKey();
    const std::string name = EarlierValueName(line);
    std::string text;
    if (!registry.ReadString(key, name, text) || text.empty())
        return;
    std::list<Earlier> kept;
    bool dropped = false;
    // Runs up to and including text.size(), so the last entry is found without a line feed after
    // it; the following begin lies beyond the size and ends the loop.
    for (size_t begin = 0; begin <= text.size();) {
        const size_t end = std::min(text.find('\n', begin), text.size());
        const std::string older = text.substr(begin, end - begin);
        // Signed and sent as ours: only what this program wrote there.
        if (IsStoredEndLine(older))
            kept.push_back(Earlier{older, {}, {}});
        else if (!older.empty())
            dropped = true;
        begin = end + 1;
    }
    std::lock_guard guard(m_pendingLock);
    // What an earlier run left is older than anything gathered in this one, so it goes to the
    // front; the send threads take from there.
    m_earlier[index].splice(m_earlier[index].begin(), kept);
    if (dropped) {
        TraceMessage("Reporting: %s enthält, was kein Endbericht ist; es wird verworfen", name.c_str());
        KeepEarlier(key, name, m_earlier[index]);
    }
}

// Sends in the caller's thread and throws CHttpTransferException if the line is up but the server
// does not take the report. A line that is down passes silently.
void CReport::ReportDataConnectionStart(int line)
{
    std::unique_lock lock(m_lock);
    if (!m_pSettings || m_pSettings->GetReportingSend() == "OFF")
        return;
    std::string text = ComposeStartLine(line);
    if (text.empty() || !InsertBaseLine(text))
        return;
    TraceMessage("URL: %s", text.c_str());
    m_pSettings->AssignConnId(line);
    // The request may block for seconds. The lock is given up first, so other threads can go on
    // recording times meanwhile.
    lock.unlock();
    ReportData(line, text, "Start", false);
}

// With an empty endLine it sends the end line kept in the registry, and deletes that once taken. A
// line given by the caller is sent as it is, and the registry stays untouched.
void CReport::ReportDataConnectionEnd(int line, const std::string& endLine)
{
    std::unique_lock lock(m_lock);
    if (!m_pSettings || m_pSettings->GetReportingSend() == "OFF" || !IsLine(line))
        return;
    std::string text = endLine;
    const bool pending = text.empty();
    if (pending) {
        // Sent once: an end line of this line still on its way (a server
        // that has not answered yet) is its send's, which deletes it once
        // taken and leaves it for the next connect otherwise. The connect
        // does not wait for it.
        if (AnySendUnderWay(line)) {
            TraceMessage("Reporting: der Endbericht in %s ist noch unterwegs", PendingValueName(line).c_str());
            return;
        }
        if (!m_pSettings->ReadUserString(PendingValueName(line)) || m_pSettings->GetLastValue().empty())
            return;
        text = m_pSettings->GetLastValue();
        // Signed and sent as ours: only what this program wrote there.
        if (!IsStoredEndLine(text)) {
            TraceMessage("Reporting: %s ist kein Endbericht und wird verworfen", PendingValueName(line).c_str());
            m_pSettings->DeleteUserValue(PendingValueName(line));
            return;
        }
    }
    if (!InsertBaseLine(text))
        return;
    lock.unlock();
    ReportData(line, text, "End", pending);
}

// Hash and transfer both use the Windows-1252 bytes, and the hash is made before percent-encoding.
// The log gets the text turned back to UTF-8. Empty if no reporting address is set, which callers
// take as nothing to send.
std::string CReport::SignedUrl(int line, const std::string& text, const char* label)
{
    std::lock_guard lock(m_lock);
    // The server checks the hash over the bytes it receives.
    const std::string wire = platform::Utf8ToCp1252(text);
    std::string hash;
    CUrlHash().GetHash(hash, m_pSettings->GetKeyString(), wire);
    const std::string signedLine = wire + "||hash=" + hash;
    TraceMessage("CActiveProvider::ReportDataConnection%s - Channel: %d url: %s\n", label, line,
                 platform::Cp1252ToUtf8(signedLine).c_str());
    const std::string base = m_pSettings->GetUrlReporting();
    return base.empty() ? std::string() : base + PercentEncode(signedLine);
}

void CReport::ReportData(int line, const std::string& text, const char* label, bool pendingEndLine)
{
    const std::string url = SignedUrl(line, text, label);
    if (url.empty())
        return;
    // LineDown is no error: a kept end line simply stays in the registry for the next connect.
    // Only Failed reaches the caller as an exception.
    const Sent sent = SendURL(url);
    if (sent == Sent::Taken && pendingEndLine) {
        std::lock_guard pendingLock(m_pendingLock);
        m_pSettings->DeleteUserValue(PendingValueName(line));
    }
    if (sent == Sent::Failed)
        throw CHttpTransferException(1);
}

CReport::Sent CReport::SendURL(const std::string& url)
{
    if (!m_pProvider)
        return Sent::LineDown;
    if (m_pProvider->GetConnectionState(-1) != 1)
        return Sent::LineDown;
    bool opened = false;
    if (Deliver(url, opened))
        return Sent::Taken;
    // If the URL could not be opened and the connection has gone meanwhile, the line is to blame,
    // not the server. Once opened, a refusal counts as Failed in any case.
    if (!opened && m_pProvider->GetConnectionState(-1) != 1)
        return Sent::LineDown;
    TraceMessage("URL %s konnte für das Reporting nicht geöffnet werden!!!", url.c_str());
    return Sent::Failed;
}

// Also runs in the send threads, so it must work without the object's state and without m_lock.
// opened tells a server that refused from one that was not reached.
bool CReport::Deliver(const std::string& url, bool& opened)
{
    platform::InternetOptions options;
    options.agent = "Microsoft Internet Browser";
    options.connectTimeoutMs = options.sendTimeoutMs = options.receiveTimeoutMs = kReportTimeoutMs;
    options.secure = !url.empty() && url[0] == 'h' && platform::IsHttpsUrl(url);
    // The end of the program sends the end of its connection: a report is
    // short and bounded by its own time-outs.
    options.partOfTheEnd = true;
    platform::InternetFile file;
    opened = file.Open(url, options);
    if (!opened || file.Status() >= 400)
        return false;
    TraceMessage("URL %s erfolgreich übermittelt\n", url.c_str());
    file.Close();
    return true;
}

// The caller holds m_lock, which guards m_sends, and has already stored the line. The thread gets
// its strings as copies, but lock and list of older lines by reference; the destructor joins it
// before those members go.
void CReport::SendInBackground(int line, const std::string& url, const std::string& stored)
{
    ReapSends();
    // Settings are not for another thread: the value is deleted where they keep it.
    const std::string key = CRegistryDeprecated::UserKey();
    const std::string name = PendingValueName(line);
    const std::string earlierName = EarlierValueName(line);
    Send& send = m_sends.emplace_back();
    send.line = line;
    send.number = ++m_sendsBegun;
    send.stored = stored;
    std::mutex& pendingLock = m_pendingLock;
    std::list<Earlier>& earlier = m_earlier[Index(line)];
    send.thread = platform::ThreadIfGiven([url, key, name, earlierName, stored, outcome = send.outcome, &pendingLock,
                                           &earlier] {
        CRegistry registry;
        registry.SetRootKey(platform::HKEY_CURRENT_USER);
        bool opened = false;
        if (!Deliver(url, opened)) {
            TraceMessage("URL %s konnte für das Reporting nicht geöffnet werden!!!", url.c_str());
            TraceMessage("Reporting: der Endbericht bleibt in %s für die nächste Verbindung", name.c_str());
            outcome->done = true;
            return;
        }
        {
            std::lock_guard guard(pendingLock);
            // A later hang-up of the line may have stored its own end line
            // meanwhile: that one is not taken yet.
            std::string now;
            if (registry.ReadString(key, name, now) && now == stored)
                registry.DeleteValue(key, name);
            // Set under the lock that SendConnectionData holds while it replaces a stored line.
            // Either that sees the line as taken and does not keep it, or it has already listed it
            // and the erase below removes it. Without this the line could be sent twice.
            outcome->taken = true;
            // Replaced meanwhile, it waits among the older lines: it is
            // owed no more.
            if (std::erase_if(earlier, [&outcome](const Earlier& older) { return older.send == outcome; }))
                KeepEarlier(key, earlierName, earlier);
        }
        // The server takes lines again: the older ones the line still owes.
        for (;;) {
            Earlier older;
            {
                std::lock_guard guard(pendingLock);
                if (earlier.empty())
                    break;
                // Taken off the list under the lock, so no other send thread picks up the same
                // line.
                older = std::move(earlier.front());
                earlier.pop_front();
                KeepEarlier(key, earlierName, earlier);
            }
            // The older line is its own send's for as long as that may still
            // be taken (bounded by its time-outs).
            while (older.send && !older.send->done && !older.send->taken)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if ((older.send && older.send->taken) || (!older.url.empty() && Deliver(older.url, opened)))
                continue;
            TraceMessage("URL %s konnte für das Reporting nicht geöffnet werden!!!", older.url.c_str());
            // Kept again where nothing newer waits: the registry holds one
            // line. Else it waits for the next send the server takes.
            std::lock_guard guard(pendingLock);
            // Example: A is stored, then replaced by B, and B is taken and deleted. If A now fails
            // again, the value is empty and A goes back into it. If C was stored meanwhile, A
            // returns to the front of the list. Either way the loop ends, as further tries would
            // likely meet the same server trouble.
            std::string now;
            if (!registry.ReadString(key, name, now) || now.empty()) {
                registry.WriteString(key, name, older.stored);
                TraceMessage("Reporting: der ältere Endbericht bleibt in %s für die nächste Verbindung",
                             name.c_str());
            } else {
                earlier.push_front(std::move(older));
                KeepEarlier(key, earlierName, earlier);
            }
            break;
        }
        // The last step of the thread: ReapSends joins as soon as it sees done, and that join must
        // not have to wait for a request. The early return above sets it for the same reason.
        outcome->done = true;
    });
    // The entry has to go, because ReapSends and WaitForSends join each thread in the list and
    // joining one that never started throws.
    if (!send.thread.joinable()) {
        TraceMessage("Reporting: kein Thread frei, der Endbericht bleibt in %s für die nächste Verbindung",
                     name.c_str());
        m_sends.pop_back();
        return;
    }
    m_lastSend[Index(line)] = send.number;
}

// Joins only threads that have reported done, so it hardly blocks. The caller holds m_lock.
void CReport::ReapSends()
{
    for (auto it = m_sends.begin(); it != m_sends.end();) {
        if (it->outcome->done) {
            it->thread.join();
            it = m_sends.erase(it);
        } else {
            ++it;
        }
    }
}

bool CReport::AnySendUnderWay(int line)
{
    for (const Send& send : m_sends) {
        if (send.line == line && !send.outcome->done)
            return true;
    }
    return false;
}

// Asks about the newest send of the line, unlike AnySendUnderWay, which counts older ones as well.
// FALSE if none was begun for the last hang-up or if it has already been reaped.
bool CReport::EndReportUnderWay(int line)
{
    std::lock_guard lock(m_lock);
    if (!IsLine(line))
        return false;
    const uint64_t number = m_lastSend[Index(line)];
    for (const Send& send : m_sends) {
        if (send.number == number)
            return !send.outcome->done;
    }
    return false;
}

// Joins with m_lock held. That works only because the send threads never take m_lock; code added
// to them must keep to that, or this waits for ever.
void CReport::WaitForSends()
{
    std::lock_guard lock(m_lock);
    for (Send& send : m_sends)
        send.thread.join();
    m_sends.clear();
}

// The threads are joined first, since they use m_earlier and m_pendingLock. The settings must
// still exist here, as the remaining lines are written through them.
CReport::~CReport()
{
    WaitForSends();
    // What no send could deliver stays for a later run: the newest of it
    // where nothing newer waits, so the next connect sends it, the rest
    // among the older lines.
    std::lock_guard pendingLock(m_pendingLock);
    const std::string key = CRegistryDeprecated::UserKey();
    for (int line = 0; line < kLines; ++line) {
        std::list<Earlier>& earlier = m_earlier[Index(line)];
        // A list that was never taken up is empty here although the registry may hold lines of an
        // earlier run; writing it back would delete them.
        if (!m_earlierTakenUp[Index(line)] || !m_pSettings)
            continue;
        std::erase_if(earlier, [](const Earlier& older) { return older.send && older.send->taken; });
        if (!earlier.empty() &&
            (!m_pSettings->ReadUserString(PendingValueName(line)) || m_pSettings->GetLastValue().empty())) {
            m_pSettings->WriteUserString(PendingValueName(line), earlier.back().stored);
            earlier.pop_back();
            TraceMessage("Reporting: der ältere Endbericht bleibt in %s für die nächste Verbindung",
                         PendingValueName(line).c_str());
        }
        KeepEarlier(key, EarlierValueName(line), earlier);
    }
}

// Called at the end of a connection. Stores the end line in any case and sends it only if
// connectionState is 1 and the provider still reports the connection as up.
void CReport::SendConnectionData(int line, int connectionState)
{
    std::unique_lock lock(m_lock);
    if (!m_pSettings || !m_pTarif || !IsLine(line) || m_pSettings->GetReportingSend() == "OFF")
        return;
    const std::string text = ComposeEndLine(line);
    TraceMessage("SendConnectionData: connectionState = %d", connectionState);
    // Forgets the previous send, so EndReportUnderWay does not answer for an older hang-up if this
    // one returns before a send begins.
    m_lastSend[Index(line)] = 0;
    TakeUpEarlier(line);
    // Kept first, so a line that drops during the send or a server that
    // refuses it still leaves the line for the next connect. It replaces
    // an older one, as a stored line always does; an older one that no
    // server has taken yet goes out after a later one the server takes.
    {
        std::lock_guard pendingLock(m_pendingLock);
        std::string older;
        if (m_pSettings->ReadUserString(PendingValueName(line)))
            older = m_pSettings->GetLastValue();
        m_pSettings->WriteUserString(PendingValueName(line), text);
        // An empty value fails the check, so nothing is moved when no line was waiting. The same
        // text again is not kept twice.
        if (older != text && IsStoredEndLine(older)) {
            Earlier earlier;
            earlier.stored = older;
            // The older line's own send, also when it has just ended: one
            // that the server has taken must not be sent a second time, and
            // one it takes from now on leaves the list itself.
            for (const Send& send : m_sends) {
                if (send.line == line && send.stored == older)
                    earlier.send = send.outcome;
            }
            if (!earlier.send || !earlier.send->taken) {
                m_earlier[Index(line)].push_back(std::move(earlier));
                KeepEarlier(CRegistryDeprecated::UserKey(), EarlierValueName(line), m_earlier[Index(line)]);
            }
        }
    }
    if (connectionState != 1)
        return;
    std::string full = text;
    if (!InsertBaseLine(full))
        return;
    const std::string url = SignedUrl(line, full, "End");
    lock.unlock();
    if (url.empty() || !m_pProvider || m_pProvider->GetConnectionState(-1) != 1)
        return;
    // The hang-up waits for it only briefly: the window must not freeze on
    // a server that does not answer.
    lock.lock();
    {
        // The older lines go out with the base line of this moment, as a
        // kept line does at the next connect.
        std::lock_guard pendingLock(m_pendingLock);
        // Must be done before the thread starts, which sends these URLs as they are. An empty URL
        // counts there as not delivered, and the line stays kept.
        for (Earlier& earlier : m_earlier[Index(line)]) {
            std::string olderFull = earlier.stored;
            earlier.url = InsertBaseLine(olderFull) ? SignedUrl(line, olderFull, "End") : std::string();
        }
    }
    SendInBackground(line, url, text);
}
