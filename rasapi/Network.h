#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The simulated telephone network: what happens when a number is dialed.
// Read from the file "network" under the RAS folder (format in README.md):
// a [defaults] section and one [number DIGITS] or [number DIGITS@DEVICE]
// section per rule. A rule matches every dialed number whose digits start
// with DIGITS; the longest match wins, a rule for the device before one
// without. All times are program milliseconds (the clock's time scale applies).
namespace rasapi {

// How one link's dial ends: connected (error 0), an error at a state, or
// stuck at a state until hung up; held, it waits at its state until the
// machine's release file is there and then connects.
struct LinkOutcome {
    uint32_t error = 0;
    uint32_t state = 2;
    bool stuck = false;
    bool held = false;
};

struct Rule {
    std::string pattern;  // digits; empty for the defaults
    std::string device;   // empty: any device
    bool exact = false;   // only the number itself, not the numbers it begins
    LinkOutcome outcome;
    bool hasChannel2 = false;
    LinkOutcome channel2;
    uint32_t stepDelay = 100;
    std::map<uint32_t, uint32_t> stateDelay;  // per RASCONNSTATE
    uint32_t portOpenDelay = 100;
    std::vector<std::pair<std::string, std::string>> logins;  // empty: any login
    bool free = false;                                       // any login, always
    uint32_t dropAfter = 0;  // the line drops this long after connecting (0: never)
    uint32_t dropError = 628;
    uint32_t drop2After = 0;  // the second channel alone drops
    uint32_t drop2Error = 628;
    uint32_t receiveRate = 4000;  // bytes per second
    uint32_t sendRate = 1000;
    uint32_t speed = 0;  // bits per second per link; 0: by device type
    std::string interface;

    uint32_t delayFor(uint32_t state) const;
    bool acceptsLogin(const std::string& user, const std::string& password) const;
};

struct Network {
    uint32_t hangUpLag = 1000;
    Rule defaults;
    std::vector<Rule> rules;

    const Rule& match(const std::string& dialedNumber, const std::string& deviceName) const;
};

Network ParseNetwork(const std::string& text);
Network LoadNetwork();

// "connect", "busy", "noanswer", "nodialtone", "nocarrier", "refused",
// "stuck", "hold" or an error number; false when the word means nothing.
bool ParseOutcome(const std::string& word, LinkOutcome& out);

}  // namespace rasapi
