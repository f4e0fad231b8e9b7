#include "updater/UpdateCommandLineInfo.h"

#include <strings.h>

namespace {

bool StartsWith(const std::string& text, const char* prefix)
{
    const size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

void CUpdateCommandLineInfo::Parse(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        if (!argument.empty() && (argument[0] == '-' || argument[0] == '/'))
            ParseParam(argument.substr(1), true);
        else
            ParseParam(argument, false);
    }
}

void CUpdateCommandLineInfo::ParseParam(const std::string& param, bool flag)
{
    if (!flag) {
        m_others.push_back(param);
        return;
    }
    if (StartsWith(param, "p"))
        m_p = true;
    else if (strcasecmp(param.c_str(), "auto") == 0)
        m_auto = true;
    else if (strcasecmp(param.c_str(), "check") == 0)
        m_check = true;
    else if (StartsWith(param, "url:"))
        m_url = param.substr(4);
    else if (StartsWith(param, "log:"))
        m_logFile = param.substr(4);
    else if (StartsWith(param, "e"))
        m_e = true;
    else if (StartsWith(param, "q"))
        m_q = true;
    else if (StartsWith(param, "version"))
        m_version = true;
    else if (StartsWith(param, "r"))
        m_install = false;
    else if (StartsWith(param, "comp:")) {
        m_component = param.substr(5);
        m_others.push_back(param);
    } else
        m_others.push_back(param);
}
