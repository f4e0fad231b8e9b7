#include "rasapi/dialog/EntryDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/SystemMessages.h"
#include "rasapi/Machine.h"
#include "rasapi/PhoneBook.h"
#include "rasapi/RasErrors.h"
#include "rasapi/TextFile.h"

namespace rasapi {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// What the user reads when the entry cannot be saved: the code with the
// RAS text, or the system's for a code RAS has none for. A device that went
// while the dialog was open is refused as an invalid parameter, as RAS
// refuses it; the user is told that the device is not there.
std::string SaveErrorText(DWORD code, const EntryValues& v)
{
    DWORD shown = code;
    if (code == ERROR_INVALID_PARAMETER && !DeviceKnown(LoadDevices(), v.deviceType, v.deviceName))
        shown = ERROR_DEVICE_DOES_NOT_EXIST;
    if (const char* sentence = RasErrorSentence(shown))
        return std::to_string(shown) + " " + sentence;
    if (std::optional<std::string> system = platform::SystemMessageText(shown))
        return std::to_string(shown) + " " + Trim(*system);
    return std::to_string(shown);
}

}  // namespace

EntryDialog::EntryDialog(const EntryValues& values, bool newEntry, bool mayRename, std::vector<Device> devices,
                         QWidget* owner)
    : QDialog(owner), m_original(values), m_newEntry(newEntry), m_devices(std::move(devices))
{
    setWindowTitle(newEntry ? QStringLiteral("Neue Verbindung") : Q(values.name));
    auto* form = new QFormLayout;
    m_name = new QLineEdit(Q(values.name));
    m_name->setReadOnly(!newEntry && !mayRename);
    m_areaCode = new QLineEdit(Q(values.areaCode));
    m_number = new QLineEdit(Q(values.phoneNumber));
    m_device = new QComboBox;
    for (const Device& d : m_devices) {
        QString label = Q(d.name) + " (" + Q(d.type) + ")";
        if (m_device->findText(label) < 0)
            m_device->addItem(label, Q(d.name));
    }
    int current = m_device->findData(Q(values.deviceName));
    // The entry's device may have gone from the machine: it stays the
    // entry's until the user picks another, rather than the first in the list.
    if (current < 0 && !values.deviceName.empty()) {
        m_device->addItem(Q(values.deviceName) + " (" + Q(values.deviceType) + ")", Q(values.deviceName));
        m_devices.push_back({values.deviceType, values.deviceName, std::string(), false});
        current = m_device->count() - 1;
    }
    if (current >= 0)
        m_device->setCurrentIndex(current);
    m_user = new QLineEdit(Q(values.userName));
    m_password = new QLineEdit(Q(values.password));
    m_password->setEchoMode(QLineEdit::Password);
    m_save = new QCheckBox(QStringLiteral("Kennwort speichern"));
    m_save->setChecked(values.savePassword);
    form->addRow(QStringLiteral("Name der Verbindung:"), m_name);
    form->addRow(QStringLiteral("Vorwahl:"), m_areaCode);
    form->addRow(QStringLiteral("Rufnummer:"), m_number);
    form->addRow(QStringLiteral("Gerät:"), m_device);
    form->addRow(QStringLiteral("Benutzername:"), m_user);
    form->addRow(QStringLiteral("Kennwort:"), m_password);
    form->addRow(QString(), m_save);
    m_error = new QLabel;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The system's own dialog speaks the system's language.
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &EntryDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &EntryDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
}

EntryValues EntryDialog::values() const
{
    EntryValues v = m_original;
    v.name = m_name->text().toStdString();
    v.areaCode = m_areaCode->text().toStdString();
    v.phoneNumber = m_number->text().toStdString();
    v.deviceName = m_device->currentData().toString().toStdString();
    for (const Device& d : m_devices) {
        if (d.name == v.deviceName)
            v.deviceType = d.type;
    }
    v.userName = m_user->text().toStdString();
    v.password = m_password->text().toStdString();
    v.savePassword = m_save->isChecked();
    return v;
}

void EntryDialog::setValue(const std::string& key, const std::string& value)
{
    const std::string k = Lower(key);
    if (k == "name" && !m_name->isReadOnly())
        m_name->setText(Q(value));
    else if (k == "areacode")
        m_areaCode->setText(Q(value));
    else if (k == "phonenumber")
        m_number->setText(Q(value));
    else if (k == "devicename") {
        int i = m_device->findData(Q(value));
        if (i >= 0)
            m_device->setCurrentIndex(i);
    } else if (k == "username")
        m_user->setText(Q(value));
    else if (k == "password")
        m_password->setText(Q(value));
    else if (k == "savepassword")
        m_save->setChecked(ParseNumber(value).value_or(0) != 0);
}

void EntryDialog::accept()
{
    m_saveError = SaveEntry(values(), m_original.name, m_newEntry);
    if (m_saveError == 0) {
        QDialog::accept();
        return;
    }
    m_error->setText(Q(SaveErrorText(m_saveError, values())));
}

DWORD SaveEntry(const EntryValues& v, const std::string& originalName, bool newEntry)
{
    if (DWORD code = CheckEntryName(v.name.c_str()))
        return code;
    if (!DeviceKnown(LoadDevices(), v.deviceType, v.deviceName))
        return ERROR_INVALID_PARAMETER;
    return PhoneBook::Change([&](PhoneBook& book, Credentials& credentials) -> DWORD {
        PhoneBookEntry* e = newEntry ? nullptr : book.find(originalName);
        if (!newEntry && !e)
            return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
        if (PhoneBookEntry* other = book.find(v.name); other && other != e)
            return ERROR_ALREADY_EXISTS;
        if (!e) {
            book.entries.push_back({});
            e = &book.entries.back();
            e->props = DefaultEntryProperties();
            e->name = v.name;
        }
        if (e->name != v.name) {
            credentials.rename(e->name, v.name);
            e->name = v.name;
        }
        ToField(e->props.szAreaCode, sizeof e->props.szAreaCode, v.areaCode);
        ToField(e->props.szLocalPhoneNumber, sizeof e->props.szLocalPhoneNumber, v.phoneNumber);
        ToField(e->props.szDeviceType, sizeof e->props.szDeviceType, v.deviceType);
        ToField(e->props.szDeviceName, sizeof e->props.szDeviceName, v.deviceName);
        e->userName = v.userName;
        if (!v.savePassword) {
            e->passwordSaved = false;
            credentials.remove(e->name);
        } else if (v.password != kPasswordPlaceholder) {
            credentials.setPassword(e->name, v.password);
            e->passwordSaved = true;
        }
        return 0;
    });
}

}  // namespace rasapi
