#include "foundation/Registry.h"

#include <utility>

namespace {

using platform::HKEY;

// An open key that closes itself.
class OpenKey {
public:
    OpenKey(HKEY root, const std::string& keyPath, platform::REGSAM access, bool create)
    {
        m_status = create ? platform::RegCreateKeyEx(root, keyPath, platform::REG_OPTION_NON_VOLATILE, access, &m_key)
                          : platform::RegOpenKeyEx(root, keyPath, 0, access, &m_key);
    }
    ~OpenKey()
    {
        if (m_status == platform::ERROR_SUCCESS)
            platform::RegCloseKey(m_key);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    bool ok() const { return m_status == platform::ERROR_SUCCESS; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
    int32_t m_status = platform::ERROR_FILE_NOT_FOUND;
};

bool ReadValue(HKEY root, const std::string& keyPath, std::string_view name, uint32_t& type, std::string& data)
{
    platform::registry::Value value;
    if (platform::registry::ReadValue(root, keyPath, name, value) != platform::ERROR_SUCCESS)
        return false;
    type = value.type;
    data = std::move(value.data);
    return true;
}

bool WriteValue(HKEY root, const std::string& keyPath, std::string_view name, uint32_t type, std::string_view data)
{
    OpenKey key(root, keyPath, platform::KEY_READ | platform::KEY_WRITE, true);
    return key.ok() && platform::RegSetValueEx(key.get(), name, type, data.data(),
                                               static_cast<uint32_t>(data.size())) == platform::ERROR_SUCCESS;
}

}  // namespace

void CRegistry::SetRootKey(platform::HKEY root) { m_rootKey = root; }

bool CRegistry::ReadDword(const std::string& keyPath, std::string_view name, uint32_t& value) const
{
    uint32_t type = 0;
    std::string data;
    if (!ReadValue(m_rootKey, keyPath, name, type, data) || type != platform::REG_DWORD || data.size() != 4)
        return false;
    value = static_cast<uint32_t>(static_cast<unsigned char>(data[0])) |
            static_cast<uint32_t>(static_cast<unsigned char>(data[1])) << 8 |
            static_cast<uint32_t>(static_cast<unsigned char>(data[2])) << 16 |
            static_cast<uint32_t>(static_cast<unsigned char>(data[3])) << 24;
    return true;
}

uint32_t CRegistry::GetDword(const std::string& keyPath, std::string_view name, uint32_t defaultValue) const
{
    uint32_t value = 0;
    return ReadDword(keyPath, name, value) ? value : defaultValue;
}

bool CRegistry::ReadString(const std::string& keyPath, std::string_view name, std::string& text) const
{
    uint32_t type = 0;
    std::string data;
    if (!ReadValue(m_rootKey, keyPath, name, type, data) ||
        (type != platform::REG_SZ && type != platform::REG_EXPAND_SZ))
        return false;
    size_t end = data.find('\0');
    text = data.substr(0, end);
    return true;
}

std::string CRegistry::GetString(const std::string& keyPath, std::string_view name,
                                 const std::string& defaultValue) const
{
    std::string text;
    return ReadString(keyPath, name, text) ? text : defaultValue;
}

bool CRegistry::ReadBinary(const std::string& keyPath, std::string_view name, std::string& data) const
{
    uint32_t type = 0;
    return ReadValue(m_rootKey, keyPath, name, type, data);
}

bool CRegistry::WriteString(const std::string& keyPath, std::string_view name, std::string_view text) const
{
    std::string data(text);
    data.push_back('\0');
    return WriteValue(m_rootKey, keyPath, name, platform::REG_SZ, data);
}

bool CRegistry::WriteDword(const std::string& keyPath, std::string_view name, uint32_t value) const
{
    const char data[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                          static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
    return WriteValue(m_rootKey, keyPath, name, platform::REG_DWORD, std::string_view(data, 4));
}

bool CRegistry::WriteBinary(const std::string& keyPath, std::string_view name, std::string_view data) const
{
    return WriteValue(m_rootKey, keyPath, name, platform::REG_BINARY, data);
}

bool CRegistry::DeleteValue(const std::string& keyPath, std::string_view name) const
{
    OpenKey key(m_rootKey, keyPath, platform::KEY_ALL_ACCESS, false);
    return key.ok() && platform::RegDeleteValue(key.get(), name) == platform::ERROR_SUCCESS;
}
