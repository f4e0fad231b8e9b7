/*
 * Builds the benchmarks' input texts in memory: a tariff list in XML and a log of billed
 * connections. Each builder seeds one Random and passes it by reference to its helpers, so a draw
 * added, dropped or moved changes what is generated after it, even in unrelated places. The tariff
 * list grows from the outside in, providers holding rules that hold conditions and a value set.
 * The log draws and sorts its start times first, then fills in a record for each.
 */
#include "BenchData.h"

#include <algorithm>
#include <vector>

#include "platform/OleDateTime.h"
#include "tariff/Rechnungseintrag.h"

namespace benchdata {
namespace {

// xorshift32: small, fast and the same everywhere.
class Random {
public:
    // A zero state would stay zero through the shifts and XORs and Next would return 0 for good,
    // so seed 0 is replaced.
    explicit Random(uint32_t seed) : m_state(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // From 0 to n - 1.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    // Both ends can come up: Between(6, 11) is 6 + Below(6). high must not be less than low, or
    // Below gets a zero or negative count.
    int Between(int low, int high) { return low + Below(high - low + 1); }
    bool OneIn(int n) { return Below(n) == 0; }

private:
    uint32_t m_state;
};

std::string Cents(Random& random, int low, int high)
{
    // Whole hundredths keep floating-point rounding out: 205 gives 205 / 100 = 2, then the digits
    // 0 and 5, hence 2.05.
    int hundredths = random.Between(low, high);
    std::string text = std::to_string(hundredths / 100) + ".";
    text += static_cast<char>('0' + hundredths / 10 % 10);
    text += static_cast<char>('0' + hundredths % 10);
    return text;
}

const char* const kWords[] = {"nord", "spree", "mosel", "kranich", "alpen", "welle", "funk", "netz",
                              "surf", "linie", "blitz", "hafen", "stern", "brücke", "tal", "wald"};

std::string Word(Random& random)
{
    return kWords[random.Below(static_cast<int>(std::size(kWords)))];
}

// One comparison of the kinds tariff files use.
std::string Comparison(Random& random)
{
    switch (random.Below(7)) {
    case 0: {
        // The end is drawn from from + 1 up, so the window never runs backwards; the latest start,
        // 12, still leaves 13 to 23.
        int from = random.Between(0, 12);
        return "<in-range var=\"stunde.tag\" wert=\"" + std::to_string(from) + "-" +
               std::to_string(random.Between(from + 1, 23)) + "\"/>";
    }
    case 1: return "<in-range var=\"tag.woche\" wert=\"1-5\"/>";
    case 2: return std::string("<eq var=\"feiertag\" wert=\"") + (random.OneIn(3) ? "N" : "J") + "\"/>";
    case 3: return "<eq var=\"tag.woche\" wert=\"" + std::to_string(random.Below(7)) + "\"/>";
    case 4:
        // A window across midnight is written as two ranges of minutes, for example
        // 1080-1439,0-360 for 18:00 to 06:00.
        return "<in-range var=\"minute.tag\" wert=\"" + std::to_string(random.Between(1000, 1200)) + "-1439,0-" +
               std::to_string(random.Between(240, 420)) + "\"/>";
    case 5: return "<lt var=\"online.monat\" wert=\"" + std::to_string(random.Between(60, 600)) + "\"/>";
    default:
        return "<gt var=\"anmeldungsdauer\" wert=\"0\"/><lt var=\"anmeldungsdauer\" wert=\"" +
               std::to_string(random.Between(10000, 90000)) + "\"/>";
    }
}

std::string SampleConditions(Random& random)
{
    switch (random.Below(5)) {
    case 0:
        return "<in-range var=\"tag.woche\" wert=\"1-5\"/><in-range var=\"stunde.tag\" wert=\"" +
               std::to_string(random.Between(6, 11)) + "-" + std::to_string(random.Between(12, 20)) +
               "\"/><not><eq var=\"feiertag\" wert=\"J\"/></not>";
    case 1: return "<or><eq var=\"feiertag\" wert=\"J\"/><eq var=\"tag.woche\" wert=\"6\"/></or>";
    default: return Comparison(random);
    }
}

// Boolean nodes four deep, a comparison beside the node at every level.
std::string NestedConditions(Random& random, int depth)
{
    // Only a depth of exactly 0 ends the recursion, so depth must not be negative. A depth of 4
    // gives four nodes and five calls of Comparison, the last one innermost.
    if (depth == 0)
        return Comparison(random);
    static const char* const kNodes[] = {"and", "or", "not"};
    const char* node = kNodes[random.Below(3)];
    return std::string("<") + node + ">" + Comparison(random) + NestedConditions(random, depth - 1) + "</" + node +
           ">";
}

std::string ValueSet(Random& random, bool providerLevel)
{
    std::string xml = "<set art=\"preis\" wert=\"" + Cents(random, 0, 290) + "\"";
    // The price takes the unnumbered pair, so extras count from 2. add raises n itself, which
    // leaves no gaps whichever extras are drawn: takt and grundgebuehr alone become art2 and art3.
    int n = 2;
    auto add = [&](const char* keyword, const std::string& number) {
        std::string i = std::to_string(n++);
        xml += std::string(" art") + i + "=\"" + keyword + "\" wert" + i + "=\"" + number + "\"";
    };
    // A provider gets a takt every time, without using up a draw; a rule gets one in about a
    // quarter of cases.
    if (providerLevel || random.OneIn(4)) {
        // Repeated entries act as weights: 60 has three chances in six, 1 has two and 10 has one.
        static const int kPulses[] = {1, 1, 10, 60, 60, 60};
        add("takt", std::to_string(kPulses[random.Below(6)]));
    }
    if (random.OneIn(providerLevel ? 4 : 8))
        add("pfgeinwahl", Cents(random, 0, 990));
    if (random.OneIn(providerLevel ? 10 : 20))
        add("grundgebuehr", Cents(random, 100, 995));
    if (!providerLevel && random.OneIn(10))
        add("freimin", std::to_string(random.Between(30, 300)));
    return xml + "/>";
}

}  // namespace

std::string TariffXml(int providers, int rules, RuleShape shape, uint32_t seed)
{
    Random random(seed);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Providerliste date=\"2026-12-01\">\n";
    for (int p = 0; p < providers; ++p) {
        std::string id = "id-" + std::to_string(20000 + p);
        std::string name = Word(random) + Word(random) + " " + std::to_string(p);
        xml += "<Provider id=\"" + id + "\"" + (random.OneIn(50) ? " active=\"n\"" : "") + ">\n";
        xml += "  <name>" + name + "</name>\n";
        xml += "  <telefonnummer>0193" + std::to_string(random.Between(100, 999)) + "</telefonnummer>\n";
        xml += "  <username>" + Word(random) + "</username>\n  <passwort>" + Word(random) + "</passwort>\n";
        xml += std::string("  <anmeldepflichtig>") + (random.OneIn(6) ? "J" : "N") + "</anmeldepflichtig>\n";
        if (random.OneIn(8))
            xml += "  <freiminuten>J</freiminuten>\n";
        xml += "  <info>Ein Anbieter für Vielsurfer, " + Word(random) + " und " + Word(random) + ".</info>\n";
        if (random.OneIn(2))
            xml += "  <info>Abends und am Wochenende günstiger.</info>\n";
        xml += std::string("  <validdate>") + (random.OneIn(20) ? "31.12.2005" : "31.12.2099") + "</validdate>\n";
        xml += "  " + ValueSet(random, true) + "\n";
        for (int r = 0; r < rules; ++r) {
            std::string conditions =
                shape == RuleShape::Nested ? NestedConditions(random, 4) : SampleConditions(random);
            xml += "  <rule>" + conditions + ValueSet(random, false) + "</rule>\n";
        }
        xml += "</Provider>\n";
    }
    return xml + "</Providerliste>\n";
}

std::string CostLog(int records, int year, uint32_t seed)
{
    Random random(seed);
    const double first = COleDateTime(year, 1, 1, 0, 0, 0).m_dt;
    // Dates count in days, so the distance between two New Years times 86400 fits the year:
    // 31536000 seconds, or 31622400 in a leap year.
    const int secondsInYear = static_cast<int>((COleDateTime(year + 1, 1, 1, 0, 0, 0).m_dt - first) * 86400);
    std::vector<int> starts(static_cast<size_t>(records));
    for (int& s : starts)
        s = random.Below(secondsInYear);
    // Sorting puts the log in time order. Durations are drawn later without regard to the gaps, so
    // connections may overlap.
    std::sort(starts.begin(), starts.end());

    // The literal is split because a hex escape takes in every hex digit after it, and the d that
    // follows is one. The ü is a single byte here, not UTF-8.
    static const char* const kNames[] = {"S\xFC"
                                         "dnetz",
                                         "Callando Spar", "nordlicht Online", "Moselnetz", "Kranich Surf"};
    std::string log;
    log.reserve(static_cast<size_t>(records) * 80);
    for (int s : starts) {
        BillRecord r;
        r.tag = kBillRecordTag;
        COleDateTime start;
        start.m_dt = first + s / 86400.0 + 0.5 / 86400 / 1000;  // whole seconds, never just below one
        r.start = FormatBillStart(start);
        int seconds = random.Between(20, 7200);
        r.duration = FormatBillDuration(seconds);
        r.hasBillCode = !random.OneIn(100);
        r.billCode = "0";
        r.name = kNames[random.Below(static_cast<int>(std::size(kNames)))];
        static const int kPulses[] = {1, 10, 60};
        int pulse = kPulses[random.Below(3)];
        r.interval = std::to_string(pulse);
        double price = random.Between(0, 290) / 100.0;
        double fee = random.OneIn(4) ? random.Between(0, 990) / 100.0 : 0;
        r.price = FormatCutDecimal(price, 2);
        r.fee = FormatCutDecimal(fee, 2);
        // Rounds up, so a begun pulse counts in full: 61 seconds at a pulse of 60 give (61 + 59) /
        // 60 = 2.
        int units = (seconds + pulse - 1) / pulse;
        // price is per minute and, like fee, in hundredths of the unit of cost: two pulses of 60
        // at 1.50 give 3.00, divided by 100 that is 0.03. The 0.0005 is half a step of the third
        // decimal, so that cutting off the rest rounds to nearest.
        r.cost = FormatCutDecimal((pulse / 60.0 * price * units + fee) / 100 + 0.0005, 3);
        r.number = "0193" + std::to_string(random.Between(100, 999));
        std::string text = FormatBillRecord(r);
        if (r.hasBillCode)
            ScrambleBillRecord(text);  // the older form was written in clear
        log += text;
    }
    return log;
}

}  // namespace benchdata
