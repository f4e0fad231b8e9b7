#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Registry.h"

// Single values below one root key. Every call opens the key, does one
// thing and closes it again; results are true when the registry reports
// success. Values are read whole, whatever their length: a cut read of a
// long provider list would be saved back cut.
class CRegistry {
public:
    void SetRootKey(platform::HKEY root);
    platform::HKEY GetRootKey() const { return m_rootKey; }

    bool ReadDword(const std::string& keyPath, std::string_view name, uint32_t& value) const;
    uint32_t GetDword(const std::string& keyPath, std::string_view name, uint32_t defaultValue) const;
    // A REG_SZ or REG_EXPAND_SZ value, without its terminator.
    bool ReadString(const std::string& keyPath, std::string_view name, std::string& text) const;
    std::string GetString(const std::string& keyPath, std::string_view name, const std::string& defaultValue) const;
    // The value's bytes, whatever its type.
    bool ReadBinary(const std::string& keyPath, std::string_view name, std::string& data) const;

    // The key is created when missing.
    bool WriteString(const std::string& keyPath, std::string_view name, std::string_view text) const;
    bool WriteDword(const std::string& keyPath, std::string_view name, uint32_t value) const;
    bool WriteBinary(const std::string& keyPath, std::string_view name, std::string_view data) const;
    bool DeleteValue(const std::string& keyPath, std::string_view name) const;

private:
    platform::HKEY m_rootKey = platform::HKEY_CURRENT_USER;
};
