#pragma once

#include <string>
#include <vector>

// The updater's command line. Flag arguments start with "-" or "/"; each is
// tested in a fixed order, without regard to case, and the first test that
// fits decides, so any flag that begins with p, e, q or r counts as that
// switch ("purge" is p, "repair" is r).
class CUpdateCommandLineInfo {
public:
    CUpdateCommandLineInfo() = default;
    virtual ~CUpdateCommandLineInfo() = default;

    void Parse(const std::vector<std::string>& arguments);  // without the program name
    // One argument without its "-" or "/" (flag true), or a plain argument.
    void ParseParam(const std::string& param, bool flag);

    bool m_p = false;         // resident in the notification area
    bool m_auto = false;      // the standard view presses Update by itself
    bool m_check = false;     // no mutex is taken
    std::string m_url;
    std::string m_logFile;
    bool m_e = false;         // expert view
    bool m_q = false;         // silent
    bool m_version = false;
    bool m_install = true;    // cleared by "r" (uninstall)
    std::string m_component;  // "comp:"
    // Arguments the switch table did not take.
    std::vector<std::string> m_others;
};
