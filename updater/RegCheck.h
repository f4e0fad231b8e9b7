#pragma once

#include <string>
#include <vector>

#include "platform/Registry.h"

// One installed component as recorded below the product's machine key.
struct RegComponent {
    std::string keyName;
    std::string path;
    std::string version;
    std::string uninstall;
    std::string date;
};

// The installed-component records: below the HKEY_LOCAL_MACHINE key, one
// subkey per component with the strings "Path", "Version", "Date" and, when
// there is one, "Uninstall". A subkey without both a path and a version is a
// grouping key, not a record. Where the machine hive refuses writing (a user
// without administrator rights) the key is opened read-only: the records can
// be read but neither written nor deleted.
class CRegCheck {
public:
    CRegCheck() = default;
    explicit CRegCheck(std::string keyPath) : m_keyPath(std::move(keyPath)) {}
    virtual ~CRegCheck();
    CRegCheck(const CRegCheck&) = delete;
    CRegCheck& operator=(const CRegCheck&) = delete;

    void SetKeyPath(const std::string& keyPath);
    const std::string& GetKeyPath() const { return m_keyPath; }
    bool Open();
    void Close();
    bool IsReadOnly() const { return m_readOnly; }

    // Records into components, other subkeys' names into groups; the number of records.
    int EnumComponents(std::vector<RegComponent>& components, std::vector<std::string>& groups);
    // Fills path, version and uninstall of the record named by keyName.
    bool GetComponent(RegComponent& component);
    bool AddComponent(const RegComponent& component);
    bool DeleteComponent(const std::string& keyName);

private:
    bool ReadComponent(const std::string& keyName, RegComponent& component);

    platform::HKEY m_key = nullptr;
    std::string m_keyPath = "Software\\Xaldo\\Vorlando";
    bool m_readOnly = false;
};

// Plain registry helpers of the updater.
class CReg {
public:
    CReg() = default;
    virtual ~CReg() = default;

    void SetUserKey(const std::string& keyPath);
    // The DWORD "LocalID" below the key set with SetUserKey (16 bits), the
    // default when it is missing, 0 when no key was set.
    uint16_t GetLocalID(uint32_t defaultValue) const;

    // Up to four bytes of the value whatever its type; the default on any failure.
    static uint32_t ReadDword(platform::HKEY root, const std::string& keyPath, const std::string& name,
                              uint32_t defaultValue);
    // Empty on any failure.
    static std::string ReadString(platform::HKEY root, const std::string& keyPath, const std::string& name);
    static bool WriteUserDword(const std::string& keyPath, const std::string& name, uint32_t value);
    static bool WriteString(platform::HKEY root, const std::string& keyPath, const std::string& name,
                            const std::string& value);
    static bool DeleteHintNrLink(const std::string& keyPath);
    static bool DeleteKeyTree(platform::HKEY root, const std::string& keyPath);

    static platform::HKEY OpenKey(platform::HKEY root, const std::string& keyPath, platform::REGSAM access);
    static platform::HKEY OpenOrCreateKey(platform::HKEY root, const std::string& keyPath);

private:
    platform::HKEY m_root = nullptr;
    std::string m_keyPath;
};
