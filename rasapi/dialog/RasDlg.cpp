// librasdlg.so: RasEntryDlgA. The dialog runs for real on a display; a test
// (or any headless caller) answers it from the file "dialog.script" in the
// RAS folder: "action=accept" or "action=cancel", then field edits such as
// "PhoneNumber=0101901929", "DeviceName=ISDN-Adapter", "name=Neu" (new
// entries), "UserName=", "Password=", "SavePassword=1". Without a script and
// without a display it answers cancel. Every showing is logged to
// "dialog.log" as "create|edit;ENTRY;accept|cancel", followed by ";" and the
// owner window's title when the caller gave one of its windows as owner.
#include <memory>

#include <QApplication>
#include <QGuiApplication>

#include "platform/MessageTarget.h"
#include "platform/Messages.h"
#include "rasapi/Credentials.h"
#include "rasapi/Machine.h"
#include "rasapi/PhoneBook.h"
#include "rasapi/TextFile.h"
#include "rasapi/dialog/EntryDialog.h"

using namespace rasapi;

namespace {

bool RunDialog(EntryDialog& dialog)
{
    auto script = ReadWholeFile(DialogScriptFile());
    if (script) {
        bool accept = false;
        for (const std::string& raw : Split(*script, '\n')) {
            std::string line = Trim(raw);
            size_t eq = line.find('=');
            if (line.empty() || line[0] == '#' || eq == std::string::npos)
                continue;
            std::string key = Trim(line.substr(0, eq)), value = UnescapeValue(Trim(line.substr(eq + 1)));
            if (IEquals(key, "action"))
                accept = IEquals(value, "accept");
            else
                dialog.setValue(key, value);
        }
        if (!accept)
            return false;
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal"))
        return false;
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

extern "C" BOOL RasEntryDlgA(LPCSTR, LPCSTR lpszEntry, LPRASENTRYDLGA info)
{
    if (!info)
        return 0;
    if (info->dwSize != sizeof(RASENTRYDLGA)) {
        info->dwError = ERROR_INVALID_SIZE;
        return 0;
    }
    info->dwError = 0;
    const std::string asked = lpszEntry ? lpszEntry : "";
    const bool newEntry = (info->dwFlags & RASEDFLAG_NewEntry) || asked.empty();
    EntryValues values;
    values.name = asked;
    if (!newEntry) {
        PhoneBook book = PhoneBook::Load();
        const PhoneBookEntry* e = book.find(asked);
        if (!e) {
            info->dwError = ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
            return 0;
        }
        values.name = e->name;
        values.areaCode = FromField(e->props.szAreaCode, sizeof e->props.szAreaCode);
        values.phoneNumber = FromField(e->props.szLocalPhoneNumber, sizeof e->props.szLocalPhoneNumber);
        values.deviceType = FromField(e->props.szDeviceType, sizeof e->props.szDeviceType);
        values.deviceName = FromField(e->props.szDeviceName, sizeof e->props.szDeviceName);
        values.userName = e->userName;
        values.savePassword = e->passwordSaved;
        if (e->passwordSaved)
            values.password = kPasswordPlaceholder;
    }

    // A caller without an application object of its own (a tool, a test) gets one for the dialog.
    std::unique_ptr<QApplication> ownApp;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "rasdlg";
        static char* argv[] = {name, nullptr};
        ownApp = std::make_unique<QApplication>(argc, argv);
    }
    bool accepted = false;
    std::string finalName = values.name;
    std::string ownerTitle;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // The caller's window, when it gave one of its own: the dialog opens
        // over it and comes and goes with it, as a window it owns.
        QWidget* owner = dynamic_cast<QWidget*>(platform::GetWindowTarget(static_cast<platform::HWND>(info->hwndOwner)));
        EntryDialog dialog(values, newEntry, !(info->dwFlags & RASEDFLAG_NoRename), LoadDevices(), owner);
        if (QWidget* parent = dialog.parentWidget())
            ownerTitle = parent->windowTitle().toStdString();
        accepted = RunDialog(dialog);
        if (accepted)
            finalName = dialog.values().name;
        else
            info->dwError = dialog.saveError();
    }
    AppendLine(DialogLogFile(), std::string(newEntry ? "create" : "edit") + ";" + finalName + ";" +
                                    (accepted ? "accept" : "cancel") + (ownerTitle.empty() ? "" : ";" + ownerTitle));
    if (accepted)
        ToField(info->szEntry, sizeof info->szEntry, finalName);
    return accepted ? 1 : 0;
}
