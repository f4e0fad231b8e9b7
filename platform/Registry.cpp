#include "platform/Registry.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <sys/stat.h>

#include "platform/Env.h"
#include "platform/RegistryHive.h"

namespace platform {
namespace {

constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | KEY_DELETE |
                                0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */;

struct KeyState {
    std::shared_ptr<RegistryHive> hive;
    RegistryKeyPath path;
    REGSAM access = 0;
};

// Open keys by handle value. Handles are ids, so a stale or doubly closed
// handle is an error answer, not a dangling pointer.
struct HandleTable {
    std::mutex mutex;
    std::map<uintptr_t, KeyState> keys;
    uintptr_t next = 0x1000;
};

HandleTable& Handles()
{
    static HandleTable* table = new HandleTable;
    return *table;
}

bool RootOf(HKEY key, HiveRoot& root)
{
    if (key == HKEY_CURRENT_USER)
        root = HiveRoot::CurrentUser;
    else if (key == HKEY_LOCAL_MACHINE)
        root = HiveRoot::LocalMachine;
    else if (key == HKEY_CLASSES_ROOT)
        root = HiveRoot::ClassesRoot;
    else
        return false;
    return true;
}

// What a handle stands for, resolved for one call. The predefined roots name
// the hive of the current machine each time.
int32_t Resolve(HKEY key, KeyState& out)
{
    HiveRoot root;
    if (RootOf(key, root)) {
        int32_t status = ERROR_SUCCESS;
        out.hive = RegistryHive::Get(root, status);
        out.path = RegistryKeyPath{};
        out.access = KEY_ALL_ACCESS;
        return status;
    }
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    auto it = table.keys.find(reinterpret_cast<uintptr_t>(key));
    if (it == table.keys.end())
        return ERROR_INVALID_HANDLE;
    out = it->second;
    return ERROR_SUCCESS;
}

HKEY NewHandle(KeyState state)
{
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    uintptr_t id = table.next;
    table.next += 4;
    table.keys.emplace(id, std::move(state));
    return reinterpret_cast<HKEY>(id);
}

// The rights a new handle gets; ERROR_ACCESS_DENIED when it asks to write a
// hive that refuses writing.
int32_t Grant(const RegistryHive& hive, REGSAM wanted, REGSAM& granted)
{
    const bool readOnly = hive.IsReadOnly();
    if (wanted & MAXIMUM_ALLOWED) {
        granted = readOnly ? KEY_READ : KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    if (readOnly && (wanted & kWriteRights))
        return ERROR_ACCESS_DENIED;
    granted = wanted;
    return ERROR_SUCCESS;
}

int32_t NeedWrite(const KeyState& key, REGSAM right)
{
    if (!(key.access & right) || key.hive->IsReadOnly())
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// The key's id for a handle whose key must still exist.
int32_t Locate(KeyState& key, int64_t& id)
{
    int32_t status = key.hive->FindKey(key.path.FoldedText(), id);
    if (status == ERROR_SUCCESS && id == 0)
        return ERROR_KEY_DELETED;
    return status;
}

// What opening a missing child of the key answers: missing, or gone with
// the key itself when that was deleted under its open handle.
int32_t MissingChild(KeyState& parent)
{
    int64_t parentId = 0;
    return parent.path.IsRoot() || Locate(parent, parentId) == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND
                                                                              : ERROR_KEY_DELETED;
}

// One write step: begun, and committed or rolled back with the status.
template <typename Step>
int32_t InWriteTransaction(RegistryHive& hive, Step step)
{
    int32_t status = hive.BeginWrite();
    if (status != ERROR_SUCCESS)
        return status;
    status = step();
    int32_t end = hive.EndWrite(status == ERROR_SUCCESS);
    return status != ERROR_SUCCESS ? status : end;
}

// Copies bytes into a caller's buffer with the RegQueryValueEx rules.
int32_t CopyOut(const std::string& bytes, void* data, uint32_t* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    if (!size)
        return ERROR_SUCCESS;
    const auto needed = static_cast<uint32_t>(bytes.size());
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed)
        std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

int32_t CopyName(const std::string& name, char* buffer, uint32_t* length)
{
    if (!buffer || !length)
        return ERROR_INVALID_PARAMETER;
    if (*length <= name.size())
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *length = static_cast<uint32_t>(name.size());
    return ERROR_SUCCESS;
}

}  // namespace

std::shared_ptr<RegistryHive> HiveOfKey(HKEY key, int32_t& status)
{
    KeyState k;
    status = Resolve(key, k);
    return status == ERROR_SUCCESS ? k.hive : nullptr;
}

int32_t RegOpenKeyEx(HKEY key, std::string_view subKey, uint32_t, REGSAM access, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyState parent;
    int32_t status = Resolve(key, parent);
    if (status != ERROR_SUCCESS)
        return status;
    KeyState child{parent.hive, parent.path.Child(subKey), 0};
    std::lock_guard lock(parent.hive->mutex());
    int64_t id = 0;
    if ((status = parent.hive->FindKey(child.path.FoldedText(), id)) != ERROR_SUCCESS)
        return status;
    if (id == 0)
        return MissingChild(parent);
    if ((status = Grant(*parent.hive, access, child.access)) != ERROR_SUCCESS)
        return status;
    *result = NewHandle(std::move(child));
    return ERROR_SUCCESS;
}

int32_t RegOpenKey(HKEY key, std::string_view subKey, HKEY* result)
{
    return RegOpenKeyEx(key, subKey, 0, MAXIMUM_ALLOWED, result);
}

int32_t RegCreateKeyEx(HKEY key, std::string_view subKey, uint32_t, REGSAM access, HKEY* result,
                       uint32_t* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KeyState parent;
    int32_t status = Resolve(key, parent);
    if (status != ERROR_SUCCESS)
        return status;
    KeyState child{parent.hive, parent.path.Child(subKey), 0};
    RegistryHive& hive = *parent.hive;
    std::lock_guard lock(hive.mutex());
    int64_t id = 0;
    if ((status = hive.FindKey(child.path.FoldedText(), id)) != ERROR_SUCCESS)
        return status;
    bool created = false;
    if (id == 0) {
        if ((status = NeedWrite(parent, KEY_CREATE_SUB_KEY)) != ERROR_SUCCESS)
            return status;
        int64_t parentId = 0;
        if (!parent.path.IsRoot() && (status = Locate(parent, parentId)) != ERROR_SUCCESS)
            return status;
        status = InWriteTransaction(hive, [&] { return hive.CreateKey(child.path, id, created); });
        if (status != ERROR_SUCCESS)
            return status;
    }
    if ((status = Grant(hive, access, child.access)) != ERROR_SUCCESS)
        return status;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(std::move(child));
    return ERROR_SUCCESS;
}

int32_t RegCloseKey(HKEY key)
{
    HiveRoot root;
    if (RootOf(key, root))
        return ERROR_SUCCESS;
    HandleTable& table = Handles();
    std::lock_guard lock(table.mutex);
    return table.keys.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

int32_t RegQueryValueEx(HKEY key, std::string_view name, uint32_t* type, void* data, uint32_t* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    KeyState k;
    int32_t status = Resolve(key, k);
    if (status != ERROR_SUCCESS)
        return status;
    if (!(k.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    uint32_t storedType = REG_NONE;
    std::string stored;
    {
        std::lock_guard lock(k.hive->mutex());
        status = k.hive->ReadValueAt(k.path.FoldedText(), FoldValueName(name), storedType, stored);
        if (status != ERROR_SUCCESS)
            return status;
    }
    if (type)
        *type = storedType;
    return CopyOut(ReadForm(storedType, stored), data, size);
}

int32_t RegSetValueEx(HKEY key, std::string_view name, uint32_t type, const void* data, uint32_t size)
{
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    KeyState k;
    int32_t status = Resolve(key, k);
    if (status != ERROR_SUCCESS)
        return status;
    if ((status = NeedWrite(k, KEY_SET_VALUE)) != ERROR_SUCCESS)
        return status;
    std::string_view bytes(static_cast<const char*>(data), size);
    RegistryHive& hive = *k.hive;
    std::lock_guard lock(hive.mutex());
    return InWriteTransaction(hive, [&] {
        int64_t id = 0;
        int32_t s = Locate(k, id);
        return s != ERROR_SUCCESS ? s : hive.WriteValue(id, name, type, bytes, false);
    });
}

int32_t RegDeleteValue(HKEY key, std::string_view name)
{
    KeyState k;
    int32_t status = Resolve(key, k);
    if (status != ERROR_SUCCESS)
        return status;
    if ((status = NeedWrite(k, KEY_SET_VALUE)) != ERROR_SUCCESS)
        return status;
    RegistryHive& hive = *k.hive;
    std::lock_guard lock(hive.mutex());
    return InWriteTransaction(hive, [&] {
        int64_t id = 0;
        int32_t s = Locate(k, id);
        return s != ERROR_SUCCESS ? s : hive.RemoveValue(id, FoldValueName(name));
    });
}

namespace {

// RegDeleteKey and RegDeleteTree: find the key, refuse the roots and
// hives that refuse writing, then remove.
int32_t DeleteKey(HKEY key, std::string_view subKey, bool tree)
{
    KeyState parent;
    int32_t status = Resolve(key, parent);
    if (status != ERROR_SUCCESS)
        return status;
    RegistryKeyPath path = parent.path.Child(subKey);
    const bool keepKey = tree && subKey.find_first_not_of('\\') == std::string_view::npos;
    if (path.IsRoot() && !keepKey)
        return ERROR_ACCESS_DENIED;
    RegistryHive& hive = *parent.hive;
    std::lock_guard lock(hive.mutex());
    int64_t id = 0;
    const std::string folded = path.FoldedText();
    if ((status = hive.FindKey(folded, id)) != ERROR_SUCCESS)
        return status;
    if (id == 0)
        return parent.path.IsRoot() || path.parts.size() > parent.path.parts.size() ? ERROR_FILE_NOT_FOUND
                                                                                    : ERROR_KEY_DELETED;
    if (hive.IsReadOnly())
        return ERROR_ACCESS_DENIED;
    return InWriteTransaction(hive, [&] {
        if (keepKey)
            return hive.RemoveContents(id, folded);
        if (!tree) {
            bool hasSubKeys = false;
            int32_t s = hive.HasSubKeys(id, hasSubKeys);
            if (s != ERROR_SUCCESS)
                return s;
            // Windows answers a key with sub-keys with "access denied".
            if (hasSubKeys)
                return ERROR_ACCESS_DENIED;
        }
        return hive.RemoveKey(id, folded, tree);
    });
}

}  // namespace

int32_t RegDeleteKey(HKEY key, std::string_view subKey) { return DeleteKey(key, subKey, false); }
int32_t RegDeleteTree(HKEY key, std::string_view subKey) { return DeleteKey(key, subKey, true); }

int32_t RegEnumKeyEx(HKEY key, uint32_t index, char* name, uint32_t* nameLength)
{
    if (!name || !nameLength)
        return ERROR_INVALID_PARAMETER;
    std::string found;
    int32_t status = registry::EnumKey(key, index, found);
    return status != ERROR_SUCCESS ? status : CopyName(found, name, nameLength);
}

int32_t RegEnumValue(HKEY key, uint32_t index, char* name, uint32_t* nameLength, uint32_t* type, void* data,
                     uint32_t* dataSize)
{
    if (!name || !nameLength || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    std::string found;
    registry::Value value;
    int32_t status = registry::EnumValue(key, index, found, &value);
    if (status != ERROR_SUCCESS)
        return status;
    if ((status = CopyName(found, name, nameLength)) != ERROR_SUCCESS)
        return status;
    if (type)
        *type = value.type;
    return CopyOut(value.data, data, dataSize);
}

int32_t RegQueryInfoKey(HKEY key, uint32_t* subKeys, uint32_t* maxSubKeyLength, uint32_t* values,
                        uint32_t* maxValueNameLength, uint32_t* maxValueLength)
{
    KeyState k;
    int32_t status = Resolve(key, k);
    if (status != ERROR_SUCCESS)
        return status;
    if (!(k.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    RegistryHive::KeyInfo info;
    {
        std::lock_guard lock(k.hive->mutex());
        int64_t id = 0;
        if ((status = Locate(k, id)) != ERROR_SUCCESS || (status = k.hive->Info(id, info)) != ERROR_SUCCESS)
            return status;
    }
    if (subKeys)
        *subKeys = info.subKeys;
    if (maxSubKeyLength)
        *maxSubKeyLength = info.maxSubKeyLength;
    if (values)
        *values = info.values;
    if (maxValueNameLength)
        *maxValueNameLength = info.maxValueNameLength;
    if (maxValueLength)
        *maxValueLength = info.maxValueLength;
    return ERROR_SUCCESS;
}

namespace {

std::filesystem::path MachineReadOnlySwitch() { return PlatformRoot() / "hklm-readonly"; }

}  // namespace

bool IsMachineHiveReadOnly()
{
    struct stat st {};
    return ::stat(MachineReadOnlySwitch().c_str(), &st) == 0;
}

bool SetMachineHiveReadOnly(bool readOnly)
{
    std::error_code ec;
    if (!readOnly) {
        std::filesystem::remove(MachineReadOnlySwitch(), ec);
        return !ec;
    }
    FILE* f = std::fopen(MachineReadOnlySwitch().c_str(), "a");
    return f && std::fclose(f) == 0;
}

namespace registry {

bool SplitPath(std::string_view fullPath, HKEY& root, std::string& subKey)
{
    static const std::pair<const char*, HKEY> roots[] = {
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER}, {"HKCU", HKEY_CURRENT_USER},
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {"HKLM", HKEY_LOCAL_MACHINE},
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT}, {"HKCR", HKEY_CLASSES_ROOT},
    };
    size_t slash = fullPath.find('\\');
    std::string_view first = fullPath.substr(0, slash);
    for (const auto& [name, key] : roots) {
        if (first.size() == std::strlen(name) && FoldValueName(first) == FoldValueName(name)) {
            root = key;
            subKey = slash == std::string_view::npos ? std::string() : std::string(fullPath.substr(slash + 1));
            return true;
        }
    }
    return false;
}

std::string RootName(HKEY root)
{
    if (root == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (root == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    if (root == HKEY_CLASSES_ROOT)
        return "HKEY_CLASSES_ROOT";
    return {};
}

int32_t ReadValue(HKEY key, std::string_view subKey, std::string_view name, Value& out)
{
    // What opening the key and querying the value answer, in one look at
    // the hive file (which other processes share) instead of one for the
    // open, one for the size and one for the bytes. Reading needs no right
    // an open could refuse.
    KeyState parent;
    int32_t status = Resolve(key, parent);
    if (status != ERROR_SUCCESS)
        return status;
    const RegistryKeyPath path = parent.path.Child(subKey);
    std::string stored;
    {
        std::lock_guard lock(parent.hive->mutex());
        status = parent.hive->ReadValueAt(path.FoldedText(), FoldValueName(name), out.type, stored);
        if (status == ERROR_KEY_DELETED)
            return MissingChild(parent);
    }
    if (status != ERROR_SUCCESS)
        return status;
    out.data = ReadForm(out.type, stored);
    return ERROR_SUCCESS;
}

int32_t ReadString(HKEY key, std::string_view subKey, std::string_view name, std::string& out)
{
    Value v;
    int32_t status = ReadValue(key, subKey, name, v);
    if (status != ERROR_SUCCESS)
        return status;
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ)
        return ERROR_UNSUPPORTED_TYPE;
    out.assign(StoredForm(v.type, v.data));
    return ERROR_SUCCESS;
}

int32_t ReadDword(HKEY key, std::string_view subKey, std::string_view name, uint32_t& out)
{
    Value v;
    int32_t status = ReadValue(key, subKey, name, v);
    if (status != ERROR_SUCCESS)
        return status;
    if (v.type != REG_DWORD || v.data.size() != 4)
        return ERROR_UNSUPPORTED_TYPE;
    const auto* b = reinterpret_cast<const unsigned char*>(v.data.data());
    out = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return ERROR_SUCCESS;
}

int32_t WriteValue(HKEY key, std::string_view subKey, std::string_view name, uint32_t type, std::string_view data)
{
    HKEY opened = nullptr;
    int32_t status = RegCreateKeyEx(key, subKey, 0, KEY_SET_VALUE, &opened);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueEx(opened, name, type, data.data(), static_cast<uint32_t>(data.size()));
    RegCloseKey(opened);
    return status;
}

int32_t WriteString(HKEY key, std::string_view subKey, std::string_view name, std::string_view text, uint32_t type)
{
    return WriteValue(key, subKey, name, type, text);
}

int32_t WriteDword(HKEY key, std::string_view subKey, std::string_view name, uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
    return WriteValue(key, subKey, name, REG_DWORD, std::string_view(bytes, 4));
}

namespace {

template <typename Call>
int32_t ByFullPath(std::string_view fullKey, Call call)
{
    HKEY root = nullptr;
    std::string subKey;
    if (!SplitPath(fullKey, root, subKey))
        return ERROR_INVALID_HANDLE;
    return call(root, subKey);
}

}  // namespace

int32_t ReadValue(std::string_view fullKey, std::string_view name, Value& out)
{
    return ByFullPath(fullKey, [&](HKEY r, const std::string& s) { return ReadValue(r, s, name, out); });
}

int32_t ReadString(std::string_view fullKey, std::string_view name, std::string& out)
{
    return ByFullPath(fullKey, [&](HKEY r, const std::string& s) { return ReadString(r, s, name, out); });
}

int32_t ReadDword(std::string_view fullKey, std::string_view name, uint32_t& out)
{
    return ByFullPath(fullKey, [&](HKEY r, const std::string& s) { return ReadDword(r, s, name, out); });
}

int32_t WriteValue(std::string_view fullKey, std::string_view name, uint32_t type, std::string_view data)
{
    return ByFullPath(fullKey, [&](HKEY r, const std::string& s) { return WriteValue(r, s, name, type, data); });
}

int32_t WriteString(std::string_view fullKey, std::string_view name, std::string_view text)
{
    return ByFullPath(fullKey, [&](HKEY r, const std::string& s) { return WriteString(r, s, name, text); });
}

int32_t WriteDword(std::string_view fullKey, std::string_view name, uint32_t value)
{
    return ByFullPath(fullKey, [&](HKEY r, const std::string& s) { return WriteDword(r, s, name, value); });
}

int32_t EnumKey(HKEY key, uint32_t index, std::string& name)
{
    KeyState k;
    int32_t status = Resolve(key, k);
    if (status != ERROR_SUCCESS)
        return status;
    if (!(k.access & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(k.hive->mutex());
    int64_t id = 0;
    if ((status = Locate(k, id)) != ERROR_SUCCESS)
        return status;
    return k.hive->SubKeyAt(id, index, name);
}

int32_t EnumValue(HKEY key, uint32_t index, std::string& name, Value* value)
{
    KeyState k;
    int32_t status = Resolve(key, k);
    if (status != ERROR_SUCCESS)
        return status;
    if (!(k.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    uint32_t type = REG_NONE;
    std::string stored;
    {
        std::lock_guard lock(k.hive->mutex());
        int64_t id = 0;
        if ((status = Locate(k, id)) != ERROR_SUCCESS)
            return status;
        if ((status = k.hive->ValueAt(id, index, name, type, stored)) != ERROR_SUCCESS)
            return status;
    }
    if (value) {
        value->type = type;
        value->data = ReadForm(type, stored);
    }
    return ERROR_SUCCESS;
}

}  // namespace registry
}  // namespace platform
