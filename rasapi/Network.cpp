/*
 * Turns the network text into a Network and finds the rule that governs a dialed number on a given
 * device. LoadNetwork reads the text; ParseNetwork strips trailing comments, fills the defaults
 * and then builds the rules as copies of those defaults, changed by ApplyKeys. The defaults must
 * therefore be complete before the first rule is copied, wherever their section stands in the
 * text. match then chooses among the finished rules, and delayFor and acceptsLogin read the timing
 * and logins such a rule ended up with.
 */
#include "rasapi/Network.h"

#include "rasapi/Machine.h"
#include "rasapi/RasApi.h"
#include "rasapi/TextFile.h"

namespace rasapi {
namespace {

// An absent key leaves its field as it is, which is how a rule keeps what it copied from the
// defaults.
void ApplyKeys(const IniSection& section, Rule& rule)
{
    auto number = [&](const std::string& key, uint32_t& target) {
        if (const std::string* v = section.find(key))
            target = ParseNumber(*v).value_or(target);
    };
    // "delay.5" with the value 300 sets stateDelay[5] to 300; a bad number on either side skips
    // the pair.
    for (const auto& [key, value] : section.values) {
        std::string k = Lower(key);
        if (k.rfind("delay.", 0) == 0) {
            if (auto state = ParseNumber(k.substr(6)); state && ParseNumber(value))
                rule.stateDelay[*state] = *ParseNumber(value);
        }
    }
    if (const std::string* v = section.find("result"))
        ParseOutcome(*v, rule.outcome);
    // Read after "result", because a word such as "busy" brings its own state and an explicit one
    // has to win.
    number("state", rule.outcome.state);
    if (const std::string* v = section.find("channel2")) {
        rule.channel2 = LinkOutcome{};
        rule.hasChannel2 = ParseOutcome(*v, rule.channel2);
    }
    number("channel2.state", rule.channel2.state);
    number("delay", rule.stepDelay);
    number("portopen", rule.portOpenDelay);
    // "user1:abc, guest" gives ("user1", "abc") and ("guest", ""). The list replaces the inherited
    // one, and a list without names admits any login.
    if (const std::string* v = section.find("users")) {
        rule.logins.clear();
        for (const std::string& item : Split(*v, ',')) {
            std::string login = Trim(item);
            size_t colon = login.find(':');
            if (!login.empty())
                rule.logins.emplace_back(login.substr(0, colon),
                                         colon == std::string::npos ? std::string() : login.substr(colon + 1));
        }
    }
    if (const std::string* v = section.find("exact"))
        rule.exact = ParseNumber(*v).value_or(0) != 0;
    if (const std::string* v = section.find("free"))
        rule.free = ParseNumber(*v).value_or(0) != 0;
    number("drop", rule.dropAfter);
    number("droperror", rule.dropError);
    number("drop2", rule.drop2After);
    number("drop2error", rule.drop2Error);
    number("rate", rule.receiveRate);
    number("sendrate", rule.sendRate);
    number("speed", rule.speed);
    if (const std::string* v = section.find("interface"))
        rule.interface = *v;
}

}  // namespace

uint32_t Rule::delayFor(uint32_t state) const
{
    auto it = stateDelay.find(state);
    return it == stateDelay.end() ? stepDelay : it->second;
}

bool Rule::acceptsLogin(const std::string& user, const std::string& password) const
{
    if (free || logins.empty())
        return true;
    for (const auto& [u, p] : logins) {
        if (u == user && p == password)
            return true;
    }
    return false;
}

// "connect" leaves the state alone, the other known words set it. stuck and held are cleared
// first, so an outcome parsed twice keeps neither from the first word.
bool ParseOutcome(const std::string& word, LinkOutcome& out)
{
    std::string w = Lower(Trim(word));
    out.stuck = false;
    out.held = false;
    if (w == "connect") {
        out.error = 0;
        return true;
    }
    struct Named {
        const char* word;
        uint32_t error;
        uint32_t state;
    };
    static const Named named[] = {
        {"busy", ERROR_LINE_BUSY, RASCS_ConnectDevice},
        {"noanswer", ERROR_NO_ANSWER, RASCS_ConnectDevice},
        {"nodialtone", ERROR_NO_DIALTONE, RASCS_ConnectDevice},
        {"nocarrier", ERROR_NO_CARRIER, RASCS_ConnectDevice},
        {"refused", ERROR_AUTHENTICATION_FAILURE, RASCS_Authenticate},
    };
    for (const Named& n : named) {
        if (w == n.word) {
            out.error = n.error;
            out.state = n.state;
            return true;
        }
    }
    if (w == "stuck" || w == "hold") {
        out.error = 0;
        out.stuck = w == "stuck";
        out.held = w == "hold";
        out.state = RASCS_ConnectDevice;
        return true;
    }
    if (auto code = ParseNumber(w); code && *code != 0) {
        out.error = *code;
        out.state = RASCS_ConnectDevice;
        return true;
    }
    return false;
}

// The reference points into this Network, so it is valid only while the Network lives and its
// rules vector is not changed.
const Rule& Network::match(const std::string& dialedNumber, const std::string& deviceName) const
{
    const std::string digits = DigitsOf(dialedNumber);
    const Rule* best = &defaults;
    size_t bestLength = 0;
    bool bestForDevice = false;
    for (const Rule& r : rules) {
        if (digits.compare(0, r.pattern.size(), r.pattern) != 0 || (r.exact && digits != r.pattern))
            continue;
        bool forDevice = !r.device.empty();
        if (forDevice && !IEquals(r.device, deviceName))
            continue;
        size_t length = r.pattern.size();
        // With patterns 019 and 0191, dialing 0191011 takes the second, 4 digits against 3. At
        // equal length a rule naming the device beats one that names none; otherwise the earlier
        // rule stays. The test for the defaults lets the first match in even when its pattern has
        // length 0.
        if (best == &defaults || length > bestLength || (length == bestLength && forDevice && !bestForDevice)) {
            best = &r;
            bestLength = length;
            bestForDevice = forDevice;
        }
    }
    return *best;
}

Network ParseNetwork(const std::string& text)
{
    // Hand-written files carry comments after values: " ; ..." or " # ...".
    std::string plain;
    for (const std::string& line : Split(text, '\n')) {
        size_t cut = std::string::npos;
        // Starts at 1 because a marker counts only after a blank or tab: "busy ; note" is cut to
        // "busy ", while "a;b" and a line beginning with ";" pass through whole.
        for (size_t i = 1; i < line.size() && cut == std::string::npos; ++i) {
            if ((line[i] == ';' || line[i] == '#') && (line[i - 1] == ' ' || line[i - 1] == '\t'))
                cut = i;
        }
        plain += line.substr(0, cut) + "\n";
    }
    IniFile ini = IniFile::Parse(plain);
    Network net;
    if (const IniSection* d = ini.find("defaults")) {
        ApplyKeys(*d, net.defaults);
        if (const std::string* v = d->find("hangup"))
            net.hangUpLag = ParseNumber(*v).value_or(net.hangUpLag);
    }
    for (const IniSection& s : ini.sections) {
        std::string name = Trim(s.name);
        if (Lower(name).rfind("number ", 0) != 0)
            continue;
        std::string key = Trim(name.substr(7));
        // A rule inherits the timing and logins of the defaults, but not
        // their outcome: that one is for numbers no rule knows.
        Rule rule = net.defaults;
        rule.outcome = LinkOutcome{};
        rule.hasChannel2 = false;
        size_t at = key.find('@');
        rule.pattern = DigitsOf(key.substr(0, at));
        if (at != std::string::npos)
            rule.device = Trim(key.substr(at + 1));
        ApplyKeys(s, rule);
        net.rules.push_back(rule);
    }
    return net;
}

Network LoadNetwork() { return ParseNetwork(ReadWholeFile(NetworkFile()).value_or("")); }

}  // namespace rasapi
