#pragma once

#include <string>

// The library's variant of the distribution's configuration: the same
// enciphered INI file as the dialer's ("config.dat", else "kelpo.dll", in
// the library's folder), of which the library reads only its entry name,
// registry roots, trace switches and partner id into the library-wide
// values. Deciphered in memory; no plain copy reaches the disk.
class BrindlKelpoConfig {
public:
    explicit BrindlKelpoConfig(std::string moduleName);
    virtual ~BrindlKelpoConfig() = default;

    // false when the file cannot be read or deciphered, or lacks [RAS] EntryName.
    bool LoadConfig(const std::string& fileName);

private:
    std::string m_keyText;
    std::string m_moduleName;
};
