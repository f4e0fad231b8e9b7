#pragma once

#include <map>
#include <optional>
#include <string>

// The saved passwords of the phone-book entries. Kept apart from the phone
// book in a 0600 file, each password enciphered (AES-256-GCM) with a key of
// the machine that sits beside it, also 0600; so a copied phone book or a
// glance at the file shows no password.
namespace rasapi {

class Credentials {
public:
    static Credentials Load();
    bool save() const;

    std::optional<std::string> password(const std::string& entry) const;
    void setPassword(const std::string& entry, const std::string& password);
    void remove(const std::string& entry);
    void rename(const std::string& from, const std::string& to);

private:
    std::map<std::string, std::string> m_sealed;  // lower-case entry name -> hex of nonce, text, tag
};

}  // namespace rasapi
