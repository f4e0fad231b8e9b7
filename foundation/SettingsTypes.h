#pragma once

#include <string>

// The small records the settings hand out.

// The user's provider filter: six flags by byte position (the meaning is
// the tariff list's).
struct TarifFilter {
    bool m_pulse1 = false;
    bool m_pulse60 = false;
    bool m_onlyUsable = false;
    bool m_onlyRegistration = false;
    bool m_noDialInFee = false;
    bool m_noBasicFee = false;
};

// A dial-up entry the dialer protection allows: name and phone number.
class CRasEntrySettings {
public:
    CRasEntrySettings() = default;
    CRasEntrySettings(std::string name, std::string number) : m_name(std::move(name)), m_number(std::move(number)) {}
    const std::string& GetName() const { return m_name; }
    const std::string& GetNumber() const { return m_number; }

private:
    std::string m_name;
    std::string m_number;
};

// An autostart entry the dialer protection knows. The location names the Run
// key or start-up folder it was found in; 7 is the program's own shortcut.
class CAutostartValues {
public:
    static constexpr int kOwnShortcut = 7;

    void SetName(const std::string& name) { m_name = name; }
    void SetCommand(const std::string& command) { m_command = command; }
    void SetLocation(int location) { m_location = location; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetCommand() const { return m_command; }
    int GetLocation() const { return m_location; }

private:
    std::string m_name;
    std::string m_command;
    int m_location = -1;
};

// A window placement as the provider-test result window stores it.
struct SettingsRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const SettingsRect&) const = default;
};

// The tariff dialled when no tariff file can be read. The tariff engine
// builds its record from these values.
struct FallbackTarifValues {
    std::string id;
    std::string phoneNumber;
    std::string name;
    float price = 0;  // cents per minute
    std::string userName;
    std::string password;
};
