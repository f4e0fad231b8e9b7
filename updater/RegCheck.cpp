#include "updater/RegCheck.h"

#include <cstring>

using namespace platform;

namespace {

constexpr uint32_t kMaxValueBytes = 520;
constexpr uint32_t kMaxKeyName = 512;

std::string QueryText(HKEY key, const char* name)
{
    char buffer[kMaxValueBytes + 1] = {};
    uint32_t size = kMaxValueBytes;
    uint32_t type = 0;
    if (RegQueryValueEx(key, name, &type, buffer, &size) != ERROR_SUCCESS)
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return {};
    return std::string(buffer, strnlen(buffer, size));
}

bool SetText(HKEY key, const char* name, const std::string& text)
{
    return RegSetValueEx(key, name, REG_SZ, text.data(), static_cast<uint32_t>(text.size())) == ERROR_SUCCESS;
}

}  // namespace

CRegCheck::~CRegCheck() { Close(); }

void CRegCheck::SetKeyPath(const std::string& keyPath)
{
    if (keyPath == m_keyPath)
        return;
    m_keyPath = keyPath;
    Close();
}

bool CRegCheck::Open()
{
    if (m_key)
        return true;
    m_readOnly = false;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, m_keyPath, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &m_key) ==
        ERROR_SUCCESS)
        return true;
    m_key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, m_keyPath, 0, KEY_READ, &m_key) == ERROR_SUCCESS) {
        m_readOnly = true;
        return true;
    }
    m_key = nullptr;
    return false;
}

void CRegCheck::Close()
{
    if (m_key)
        RegCloseKey(m_key);
    m_key = nullptr;
}

bool CRegCheck::ReadComponent(const std::string& keyName, RegComponent& component)
{
    component.keyName = keyName;
    component.path.clear();
    component.version.clear();
    component.uninstall.clear();
    if (!Open())
        return false;
    HKEY sub = nullptr;
    if (RegOpenKeyEx(m_key, keyName, 0, KEY_READ, &sub) != ERROR_SUCCESS)
        return false;
    component.path = QueryText(sub, "Path");
    component.version = QueryText(sub, "Version");
    component.uninstall = QueryText(sub, "Uninstall");
    component.date = QueryText(sub, "Date");
    RegCloseKey(sub);
    return !component.path.empty() && !component.version.empty();
}

int CRegCheck::EnumComponents(std::vector<RegComponent>& components, std::vector<std::string>& groups)
{
    components.clear();
    groups.clear();
    if (!Open())
        return 0;
    for (uint32_t index = 0;; ++index) {
        char name[kMaxKeyName + 1];
        uint32_t length = sizeof name;
        const int32_t rc = RegEnumKeyEx(m_key, index, name, &length);
        if (rc == ERROR_MORE_DATA)
            continue;
        if (rc != ERROR_SUCCESS)
            break;
        RegComponent component;
        if (ReadComponent(std::string(name, length), component))
            components.push_back(component);
        else
            groups.emplace_back(name, length);
    }
    return static_cast<int>(components.size());
}

bool CRegCheck::GetComponent(RegComponent& component) { return ReadComponent(component.keyName, component); }

bool CRegCheck::AddComponent(const RegComponent& component)
{
    if (!Open() || m_readOnly || component.keyName.empty() || component.path.empty() || component.version.empty())
        return false;
    HKEY sub = nullptr;
    if (RegCreateKeyEx(m_key, component.keyName, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS)
        return false;
    bool ok = SetText(sub, "Path", component.path);
    ok = SetText(sub, "Version", component.version) && ok;
    ok = SetText(sub, "Date", component.date) && ok;
    if (!component.uninstall.empty())
        ok = SetText(sub, "Uninstall", component.uninstall) && ok;
    RegCloseKey(sub);
    return ok;
}

bool CRegCheck::DeleteComponent(const std::string& keyName)
{
    if (!Open() || m_readOnly || keyName.empty())
        return false;
    return RegDeleteKey(m_key, keyName) == ERROR_SUCCESS;
}

void CReg::SetUserKey(const std::string& keyPath)
{
    m_root = HKEY_CURRENT_USER;
    m_keyPath = keyPath;
}

uint16_t CReg::GetLocalID(uint32_t defaultValue) const
{
    if (!m_root)
        return 0;
    return static_cast<uint16_t>(ReadDword(m_root, m_keyPath, "LocalID", defaultValue));
}

HKEY CReg::OpenKey(HKEY root, const std::string& keyPath, REGSAM access)
{
    HKEY key = nullptr;
    return RegOpenKeyEx(root, keyPath, 0, access, &key) == ERROR_SUCCESS ? key : nullptr;
}

HKEY CReg::OpenOrCreateKey(HKEY root, const std::string& keyPath)
{
    constexpr REGSAM kAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;
    if (HKEY key = OpenKey(root, keyPath, kAccess))
        return key;
    HKEY key = nullptr;
    return RegCreateKeyEx(root, keyPath, REG_OPTION_NON_VOLATILE, kAccess, &key) == ERROR_SUCCESS ? key : nullptr;
}

uint32_t CReg::ReadDword(HKEY root, const std::string& keyPath, const std::string& name, uint32_t defaultValue)
{
    HKEY key = OpenKey(root, keyPath, KEY_READ);
    if (!key)
        return defaultValue;
    uint32_t value = 0;
    uint32_t size = sizeof value;
    const int32_t rc = RegQueryValueEx(key, name, nullptr, &value, &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? value : defaultValue;
}

std::string CReg::ReadString(HKEY root, const std::string& keyPath, const std::string& name)
{
    HKEY key = OpenKey(root, keyPath, KEY_READ);
    if (!key)
        return {};
    std::string text = QueryText(key, name.c_str());
    RegCloseKey(key);
    return text;
}

bool CReg::WriteUserDword(const std::string& keyPath, const std::string& name, uint32_t value)
{
    HKEY key = OpenOrCreateKey(HKEY_CURRENT_USER, keyPath);
    if (!key)
        return false;
    const bool ok = RegSetValueEx(key, name, REG_DWORD, &value, sizeof value) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

bool CReg::WriteString(HKEY root, const std::string& keyPath, const std::string& name, const std::string& value)
{
    HKEY key = OpenOrCreateKey(root, keyPath);
    if (!key)
        return false;
    const bool ok =
        RegSetValueEx(key, name, REG_SZ, value.c_str(), static_cast<uint32_t>(value.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

bool CReg::DeleteHintNrLink(const std::string& keyPath)
{
    HKEY key = OpenKey(HKEY_CURRENT_USER, keyPath, KEY_SET_VALUE);
    if (!key)
        return false;
    const bool ok = RegDeleteValue(key, "HintNrLink") == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

bool CReg::DeleteKeyTree(HKEY root, const std::string& keyPath)
{
    HKEY key = OpenKey(root, keyPath, KEY_ALL_ACCESS);
    if (!key)
        return false;
    for (;;) {
        char name[kMaxKeyName + 1];
        uint32_t length = sizeof name;
        if (RegEnumKeyEx(key, 0, name, &length) != ERROR_SUCCESS)
            break;
        if (!DeleteKeyTree(root, keyPath + "\\" + std::string(name, length)))
            break;
    }
    RegCloseKey(key);
    return RegDeleteKey(root, keyPath) == ERROR_SUCCESS;
}
