/*
 * Converts between the phone book's text and PhoneBookEntry objects, and runs changes to them as
 * one locked read, change and write. Parse and format both walk the kFields table, so one row is
 * enough to have a RASENTRY field both read and written. ParseField and FormatField do the
 * conversion by the row's kind, reaching the member through its byte offset. Fields that are zero
 * or empty are left out of the text, and Parse starts from a zeroed entry, so leaving them out
 * loses nothing. Change is the path for modifications: it loads afresh under the lock, so a book
 * obtained earlier through Load must not be written back.
 */
#include "rasapi/PhoneBook.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "rasapi/Machine.h"
#include "rasapi/TextFile.h"

namespace rasapi {
namespace {

enum class Kind { Dword, Text, Ip, Guid };

// Locates one RASENTRY member by offset and size; for Text the size is also the capacity of the
// character array.
struct Field {
    const char* key;
    size_t offset;
    size_t size;
    Kind kind;
};

// The key is what links a stored value to its member, so renaming one makes the values in existing
// files go unread.
#define RAS_FIELD(key, member, kind) {key, offsetof(RASENTRY, member), sizeof(RASENTRY::member), kind}

// Every field a caller can set, by the name it has in the file. The count
// of sub-entries is left out: it follows from the sub-entries.
const Field kFields[] = {
    RAS_FIELD("Options", dwfOptions, Kind::Dword),
    RAS_FIELD("CountryID", dwCountryID, Kind::Dword),
    RAS_FIELD("CountryCode", dwCountryCode, Kind::Dword),
    RAS_FIELD("AreaCode", szAreaCode, Kind::Text),
    RAS_FIELD("PhoneNumber", szLocalPhoneNumber, Kind::Text),
    RAS_FIELD("IpAddress", ipaddr, Kind::Ip),
    RAS_FIELD("DnsAddress", ipaddrDns, Kind::Ip),
    RAS_FIELD("DnsAltAddress", ipaddrDnsAlt, Kind::Ip),
    RAS_FIELD("WinsAddress", ipaddrWins, Kind::Ip),
    RAS_FIELD("WinsAltAddress", ipaddrWinsAlt, Kind::Ip),
    RAS_FIELD("FrameSize", dwFrameSize, Kind::Dword),
    RAS_FIELD("NetProtocols", dwfNetProtocols, Kind::Dword),
    RAS_FIELD("FramingProtocol", dwFramingProtocol, Kind::Dword),
    RAS_FIELD("Script", szScript, Kind::Text),
    RAS_FIELD("AutodialDll", szAutodialDll, Kind::Text),
    RAS_FIELD("AutodialFunc", szAutodialFunc, Kind::Text),
    RAS_FIELD("DeviceType", szDeviceType, Kind::Text),
    RAS_FIELD("DeviceName", szDeviceName, Kind::Text),
    RAS_FIELD("X25PadType", szX25PadType, Kind::Text),
    RAS_FIELD("X25Address", szX25Address, Kind::Text),
    RAS_FIELD("X25Facilities", szX25Facilities, Kind::Text),
    RAS_FIELD("X25UserData", szX25UserData, Kind::Text),
    RAS_FIELD("Channels", dwChannels, Kind::Dword),
    RAS_FIELD("Reserved1", dwReserved1, Kind::Dword),
    RAS_FIELD("Reserved2", dwReserved2, Kind::Dword),
    RAS_FIELD("DialMode", dwDialMode, Kind::Dword),
    RAS_FIELD("DialExtraPercent", dwDialExtraPercent, Kind::Dword),
    RAS_FIELD("DialExtraSampleSeconds", dwDialExtraSampleSeconds, Kind::Dword),
    RAS_FIELD("HangUpExtraPercent", dwHangUpExtraPercent, Kind::Dword),
    RAS_FIELD("HangUpExtraSampleSeconds", dwHangUpExtraSampleSeconds, Kind::Dword),
    RAS_FIELD("IdleDisconnectSeconds", dwIdleDisconnectSeconds, Kind::Dword),
    RAS_FIELD("Type", dwType, Kind::Dword),
    RAS_FIELD("EncryptionType", dwEncryptionType, Kind::Dword),
    RAS_FIELD("CustomAuthKey", dwCustomAuthKey, Kind::Dword),
    RAS_FIELD("Guid", guidId, Kind::Guid),
    RAS_FIELD("CustomDialDll", szCustomDialDll, Kind::Text),
    RAS_FIELD("VpnStrategy", dwVpnStrategy, Kind::Dword),
    RAS_FIELD("Options2", dwfOptions2, Kind::Dword),
    RAS_FIELD("Options3", dwfOptions3, Kind::Dword),
    RAS_FIELD("DnsSuffix", szDnsSuffix, Kind::Text),
    RAS_FIELD("TcpWindowSize", dwTcpWindowSize, Kind::Dword),
    RAS_FIELD("PrerequisitePbk", szPrerequisitePbk, Kind::Text),
    RAS_FIELD("PrerequisiteEntry", szPrerequisiteEntry, Kind::Text),
    RAS_FIELD("RedialCount", dwRedialCount, Kind::Dword),
    RAS_FIELD("RedialPause", dwRedialPause, Kind::Dword),
};

#undef RAS_FIELD

// An empty result means "unset" and makes format leave the key out. A country code of 49 gives
// "49", while 0 gives nothing.
std::string FormatField(const RASENTRY& e, const Field& f)
{
    const char* base = reinterpret_cast<const char*>(&e) + f.offset;
    switch (f.kind) {
    case Kind::Dword: {
        DWORD v;
        std::memcpy(&v, base, sizeof v);
        return v ? std::to_string(v) : std::string();
    }
    case Kind::Text:
        return FromField(base, f.size);
    case Kind::Ip: {
        auto* ip = reinterpret_cast<const unsigned char*>(base);
        if (!ip[0] && !ip[1] && !ip[2] && !ip[3])
            return {};
        return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
               std::to_string(ip[3]);
    }
    // Two digits per byte in memory order, so a byte 0x3f becomes "3f". The unsigned char matters:
    // a negative char shifted right would index in front of the digit table.
    case Kind::Guid: {
        static const char hex[] = "0123456789abcdef";
        std::string out;
        bool any = false;
        for (size_t i = 0; i < f.size; ++i) {
            auto c = static_cast<unsigned char>(base[i]);
            any = any || c;
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        return any ? out : std::string();
    }
    }
    return {};
}

// The counterpart of FormatField. The target is expected to be zeroed, because a malformed address
// or Guid is skipped and leaves the bytes as they were.
void ParseField(RASENTRY& e, const Field& f, const std::string& value)
{
    char* base = reinterpret_cast<char*>(&e) + f.offset;
    switch (f.kind) {
    case Kind::Dword: {
        DWORD v = ParseNumber(value).value_or(0);
        std::memcpy(base, &v, sizeof v);
        break;
    }
    case Kind::Text:
        ToField(base, f.size, value);
        break;
    case Kind::Ip: {
        std::vector<std::string> parts = Split(value, '.');
        // An address without exactly four parts is ignored. Each part is cut to one byte, so 300
        // is stored as 44.
        if (parts.size() == 4) {
            for (size_t i = 0; i < 4; ++i)
                base[i] = static_cast<char>(ParseNumber(parts[i]).value_or(0) & 0xff);
        }
        break;
    }
    case Kind::Guid:
        // Anything but hex digits of the right count leaves the field empty,
        // as a bad number does.
        if (value.size() == f.size * 2 &&
            std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) {
            // stoi cannot throw here, since the length and the hex digits were checked just
            // before; "3f" gives 63.
            for (size_t i = 0; i < f.size; ++i)
                base[i] = static_cast<char>(std::stoi(value.substr(i * 2, 2), nullptr, 16));
        }
        break;
    }
}

std::filesystem::path LockFile() { return RasFolder() / "rasphone.lock"; }

}  // namespace

// Indexes 0 and 1 both mean the entry's own device, whose flags read as 0. Index 2 is
// moreLinks[0], and an index past the end throws std::out_of_range.
SubEntry PhoneBookEntry::subEntry(DWORD index) const
{
    if (index <= 1) {
        return {0, FromField(props.szDeviceType, sizeof props.szDeviceType),
                FromField(props.szDeviceName, sizeof props.szDeviceName),
                FromField(props.szLocalPhoneNumber, sizeof props.szLocalPhoneNumber)};
    }
    return moreLinks.at(index - 2);
}

void PhoneBookEntry::setSubEntry(DWORD index, const SubEntry& link)
{
    if (index <= 1) {
        ToField(props.szDeviceType, sizeof props.szDeviceType, link.deviceType);
        ToField(props.szDeviceName, sizeof props.szDeviceName, link.deviceName);
        ToField(props.szLocalPhoneNumber, sizeof props.szLocalPhoneNumber, link.phoneNumber);
        return;
    }
    // Any index past the end appends directly behind the last link, whatever its number. The
    // caller has to keep it at most subEntryCount() + 1: with three sub-entries, index 4 gives 2,
    // equal to moreLinks.size(), and becomes the fourth.
    if (index - 2 < moreLinks.size())
        moreLinks[index - 2] = link;
    else
        moreLinks.push_back(link);
}

RASENTRY DefaultEntryProperties()
{
    RASENTRY e{};
    e.dwSize = sizeof e;
    e.dwfOptions = RASEO_IpHeaderCompression | RASEO_RemoteDefaultGateway | RASEO_SwCompression |
                   RASEO_ModemLights;
    e.dwCountryID = 49;
    e.dwCountryCode = 49;
    e.dwfNetProtocols = RASNP_Ip;
    e.dwFramingProtocol = RASFP_Ppp;
    return e;
}

DWORD CheckEntryName(const char* name)
{
    if (!name || !*name)
        return ERROR_INVALID_NAME;
    // Looking one character past the limit is enough to recognize a name that is too long, without
    // reading on to its end.
    size_t n = strnlen(name, RAS_MaxEntryName + 1);
    if (n > RAS_MaxEntryName)
        return ERROR_INVALID_NAME;
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        // The name becomes a section heading in the file, where brackets or a line break would
        // spoil the structure. Bytes from 0x80 up pass, which keeps umlauts usable.
        if (c < 0x20 || c == 0x7f || c == '[' || c == ']')
            return ERROR_INVALID_NAME;
    }
    if (Trim(name).empty())
        return ERROR_INVALID_NAME;
    return 0;
}

PhoneBook PhoneBook::Load() { return Parse(ReadWholeFile(PhoneBookFile()).value_or("")); }

PhoneBook PhoneBook::Parse(const std::string& text)
{
    PhoneBook book;
    for (const IniSection& s : IniFile::Parse(text).sections) {
        PhoneBookEntry e;
        e.name = s.name;
        // Starts from zeroes and not from DefaultEntryProperties, because a missing key stands for
        // 0; with the defaults, options a user switched off would come back.
        e.props.dwSize = sizeof e.props;
        for (const Field& f : kFields) {
            if (const std::string* v = s.find(f.key))
                ParseField(e.props, f, *v);
        }
        // Numbering must be without gaps: reading ends at the first number with neither a device
        // name nor a phone number. With Sub2 and Sub4 present, just Sub2 is read.
        for (DWORD n = 2;; ++n) {
            std::string prefix = "Sub" + std::to_string(n) + ".";
            if (!s.find(prefix + "DeviceName") && !s.find(prefix + "PhoneNumber"))
                break;
            SubEntry link;
            link.flags = ParseNumber(s.get(prefix + "Flags")).value_or(0);
            link.deviceType = s.get(prefix + "DeviceType");
            link.deviceName = s.get(prefix + "DeviceName");
            link.phoneNumber = s.get(prefix + "PhoneNumber");
            e.moreLinks.push_back(link);
        }
        e.userName = s.get("UserName");
        e.domain = s.get("Domain");
        e.callbackNumber = s.get("CallbackNumber");
        e.passwordSaved = ParseNumber(s.get("PasswordSaved")).value_or(0) != 0;
        book.entries.push_back(e);
    }
    return book;
}

std::string PhoneBook::format() const
{
    IniFile ini;
    for (const PhoneBookEntry& e : entries) {
        IniSection s{e.name, {}};
        for (const Field& f : kFields) {
            std::string v = FormatField(e.props, f);
            if (!v.empty())
                s.set(f.key, v);
        }
        for (size_t i = 0; i < e.moreLinks.size(); ++i) {
            // The number comes from the position, moreLinks[0] being Sub2, which gives Parse the
            // unbroken sequence it needs.
            std::string prefix = "Sub" + std::to_string(i + 2) + ".";
            const SubEntry& link = e.moreLinks[i];
            s.set(prefix + "Flags", std::to_string(link.flags));
            s.set(prefix + "DeviceType", link.deviceType);
            s.set(prefix + "DeviceName", link.deviceName);
            s.set(prefix + "PhoneNumber", link.phoneNumber);
        }
        if (!e.userName.empty())
            s.set("UserName", e.userName);
        if (!e.domain.empty())
            s.set("Domain", e.domain);
        if (!e.callbackNumber.empty())
            s.set("CallbackNumber", e.callbackNumber);
        if (e.passwordSaved)
            s.set("PasswordSaved", "1");
        ini.sections.push_back(s);
    }
    return ini.format();
}

// The pointer refers into entries, so adding or removing an entry can make it invalid. With
// duplicate names the first one is found.
PhoneBookEntry* PhoneBook::find(const std::string& name)
{
    for (PhoneBookEntry& e : entries) {
        if (IEquals(e.name, name))
            return &e;
    }
    return nullptr;
}

bool PhoneBook::remove(const std::string& name)
{
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (IEquals(it->name, name)) {
            // erase invalidates the iterator, so the loop has to end here.
            entries.erase(it);
            return true;
        }
    }
    return false;
}

// The lock is held until return, and both files are loaded after it is taken, so changes made by
// another process under the same lock are seen and not overwritten.
DWORD PhoneBook::Change(const std::function<DWORD(PhoneBook&, Credentials&)>& change)
{
    FileLock lock(LockFile());
    PhoneBook book = Load();
    Credentials credentials = Credentials::Load();
    // The callback works on copies in memory; returning an error from it discards whatever it
    // altered in either one.
    DWORD result = change(book, credentials);
    if (result != 0)
        return result;
    // The phone book goes first, and if that write fails the credentials are not saved. Mode 0600
    // limits access to the file's owner.
    if (!WriteWholeFile(PhoneBookFile(), book.format(), 0600) || !credentials.save())
        return ERROR_CANNOT_WRITE_PHONEBOOK;
    return 0;
}

}  // namespace rasapi
