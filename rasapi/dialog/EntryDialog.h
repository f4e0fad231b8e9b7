#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "rasapi/Devices.h"
#include "rasapi/RasApi.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace rasapi {

// What the entry dialog shows and edits of one phone-book entry.
struct EntryValues {
    std::string name;
    std::string areaCode;
    std::string phoneNumber;
    std::string deviceType;
    std::string deviceName;
    std::string userName;
    std::string password;  // the placeholder while the saved one is kept
    bool savePassword = false;
};

// The stand-in's dialog for creating or editing a phone-book entry.
class EntryDialog : public QDialog {
    Q_OBJECT
public:
    // owner: the caller's window it opens over, or null (the desktop).
    EntryDialog(const EntryValues& values, bool newEntry, bool mayRename, std::vector<Device> devices,
                QWidget* owner = nullptr);

    EntryValues values() const;
    void setValue(const std::string& key, const std::string& value);  // a script's edit, by field name
    DWORD saveError() const { return m_saveError; }

    void accept() override;

private:
    EntryValues m_original;
    bool m_newEntry;
    std::vector<Device> m_devices;
    DWORD m_saveError = 0;
    QLineEdit* m_name;
    QLineEdit* m_areaCode;
    QLineEdit* m_number;
    QComboBox* m_device;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QCheckBox* m_save;
    QLabel* m_error;
};

// Writes the values into the phone book; the RAS result.
DWORD SaveEntry(const EntryValues& values, const std::string& originalName, bool newEntry);

}  // namespace rasapi
