#include "foundation/ProgramGlobals.h"

#include <mutex>

namespace program_globals {
namespace {

constexpr const char* kDefaultKey = "SOFTWARE\\Xaldo\\Vorlando";

struct Keys {
    std::mutex lock;
    std::string localMachine = kDefaultKey;
    std::string currentUser = kDefaultKey;
};

Keys& TheKeys()
{
    static Keys keys;
    return keys;
}

}  // namespace

std::string LocalMachineKey()
{
    Keys& k = TheKeys();
    std::lock_guard lock(k.lock);
    return k.localMachine;
}

std::string CurrentUserKey()
{
    Keys& k = TheKeys();
    std::lock_guard lock(k.lock);
    return k.currentUser;
}

void SetSettingsKeys(const std::string& localMachine, const std::string& currentUser)
{
    Keys& k = TheKeys();
    std::lock_guard lock(k.lock);
    k.localMachine = localMachine;
    k.currentUser = currentUser;
}

}  // namespace program_globals
