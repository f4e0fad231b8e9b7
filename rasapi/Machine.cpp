/*
 * Answers questions about the simulated machine: where its files lie, which structure sizes its
 * Windows class takes, and which faults are switched on. The file paths all build on one folder,
 * and the size check combines the class with a table per structure. Faults are read from disk at
 * each call, so a change to the file shows at the next one.
 */
#include "rasapi/Machine.h"

#include "platform/Env.h"
#include "platform/OsVersion.h"
#include "rasapi/TextFile.h"

namespace rasapi {

std::filesystem::path RasFolder()
{
    std::filesystem::path folder = platform::PlatformRoot() / "ras";
    // Every path function below comes through here, so merely asking for a path also sets up the
    // folder.
    platform::MakePrivateFolder(folder);
    return folder;
}

std::filesystem::path PhoneBookFile() { return RasFolder() / "rasphone.pbk"; }
std::filesystem::path CredentialsFile() { return RasFolder() / "credentials"; }
std::filesystem::path DevicesFile() { return RasFolder() / "devices"; }
std::filesystem::path NetworkFile() { return RasFolder() / "network"; }
std::filesystem::path ReleaseFile() { return RasFolder() / "release"; }
std::filesystem::path HeldHangUpFile() { return RasFolder() / "hangup.held"; }
std::filesystem::path FaultsFile() { return RasFolder() / "faults"; }
std::filesystem::path DialedLogFile() { return RasFolder() / "dialed.log"; }
std::filesystem::path DialogScriptFile() { return RasFolder() / "dialog.script"; }
std::filesystem::path DialogLogFile() { return RasFolder() / "dialog.log"; }

int OsClass()
{
    return platform::WindowsClass();
}

DWORD ClassSize(RasStruct kind, int osClass)
{
    // Besides turning away Win32s, this keeps the index below within the four elements of each
    // table.
    if (osClass < 1 || osClass > 4)
        return 0;
    const int i = osClass - 1;
    switch (kind) {
    case RasStruct::Entry: {
        static constexpr DWORD sizes[] = {sizeof(RASENTRY_9X), sizeof(RASENTRY_NT), sizeof(RASENTRY_2000),
                                          sizeof(RASENTRY_XP)};
        return sizes[i];
    }
    case RasStruct::DialParams: {
        // Classes 2 to 4 share the NT layout here, while Entry has a layout for each class: class
        // 3 is index 2, RASENTRY_2000.
        static constexpr DWORD sizes[] = {sizeof(RASDIALPARAMS_9X), sizeof(RASDIALPARAMS_NT),
                                          sizeof(RASDIALPARAMS_NT), sizeof(RASDIALPARAMS_NT)};
        return sizes[i];
    }
    case RasStruct::ConnStatus: {
        static constexpr DWORD sizes[] = {sizeof(RASCONNSTATUS_9X), sizeof(RASCONNSTATUS_NT),
                                          sizeof(RASCONNSTATUS_NT), sizeof(RASCONNSTATUS_NT)};
        return sizes[i];
    }
    case RasStruct::Conn: {
        static constexpr DWORD sizes[] = {sizeof(RASCONN_9X), sizeof(RASCONN_NT), sizeof(RASCONN_2000),
                                          sizeof(RASCONN_XP)};
        return sizes[i];
    }
    case RasStruct::EntryName: {
        static constexpr DWORD sizes[] = {sizeof(RASENTRYNAME_9X), sizeof(RASENTRYNAME_9X),
                                          sizeof(RASENTRYNAME_2000), sizeof(RASENTRYNAME_2000)};
        return sizes[i];
    }
    }
    return 0;
}

bool SizeAccepted(RasStruct kind, DWORD size)
{
    DWORD wanted = ClassSize(kind, OsClass());
    // The test for zero matters on class 0, where a caller's size of 0 would otherwise match.
    return wanted != 0 && size == wanted;
}

Faults LoadFaults()
{
    Faults faults;
    auto text = ReadWholeFile(FaultsFile());
    if (!text)
        return faults;
    for (const std::string& raw : Split(*text, '\n')) {
        // Lowering the whole line makes the switch names independent of case.
        std::string line = Lower(Trim(raw));
        if (line.empty() || line[0] == '#')
            continue;
        std::string key = line;
        DWORD code = 0;
        if (size_t eq = line.find('='); eq != std::string::npos) {
            key = Trim(line.substr(0, eq));
            // "enumentries=5" gives the key "enumentries" and code 5. A missing or unreadable
            // number leaves 0, which the numbered faults below replace with their default, so a
            // fault cannot be set to 0.
            code = ParseNumber(line.substr(eq + 1)).value_or(0);
        }
        // Unknown names are ignored, and when a numbered fault appears twice the later line wins.
        if (key == "managerdown")
            faults.managerDown = true;
        else if (key == "wontdrop")
            faults.wontDrop = true;
        else if (key == "holdhangup")
            faults.holdHangUp = true;
        else if (key == "enumconnections")
            faults.enumConnections = code ? code : ERROR_INVALID_PARAMETER;
        else if (key == "enumentries")
            faults.enumEntries = code ? code : ERROR_CANNOT_OPEN_PHONEBOOK;
        else if (key == "enumdevices")
            faults.enumDevices = code ? code : ERROR_INVALID_PARAMETER;
    }
    return faults;
}

}  // namespace rasapi
