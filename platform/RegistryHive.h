#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

struct sqlite3;
struct sqlite3_stmt;

// The storage behind the registry calls: one SQLite file per root, opened
// once per process and shared by its threads. Not part of the public
// interface; Registry.h is.
namespace platform {

struct RegistryKeyHandle;
struct ShellFolder;

enum class HiveRoot { ClassesRoot, CurrentUser, LocalMachine };

// A key path split into its parts, each as written and case-folded.
struct RegistryKeyPath {
    std::vector<std::string> parts;
    std::vector<std::string> folded;

    // Backslash-separated; empty parts are dropped.
    static RegistryKeyPath Parse(std::string_view path);
    RegistryKeyPath Child(std::string_view subPath) const;
    std::string Text() const;        // as written
    std::string FoldedText() const;  // the identity of the key
    bool IsRoot() const { return parts.empty(); }
};

// Case folding of value names: ASCII letters only, every other byte as is
// (enciphered names are arbitrary bytes).
std::string FoldValueName(std::string_view name);

// Strings are stored without their terminating NULs and read with exactly
// one (a multi-string with two), so a string written either way reads alike.
std::string_view StoredForm(uint32_t type, std::string_view data);
std::string ReadForm(uint32_t type, std::string_view stored);
size_t ReadLength(uint32_t type, size_t storedLength);

class RegistryHive {
public:
    // The hive of the root under the current PLATFORM_ROOT. status is set
    // when it cannot be opened (ERROR_BADDB for a file that is no hive).
    static std::shared_ptr<RegistryHive> Get(HiveRoot root, int32_t& status);

    RegistryHive(const RegistryHive&) = delete;
    RegistryHive& operator=(const RegistryHive&) = delete;
    ~RegistryHive();

    HiveRoot root() const { return m_root; }
    // Writing is refused: the machine's switch for HKLM, or a hive file the
    // process may not write.
    bool IsReadOnly() const;

    // Every call below runs with this held. Recursive, so that a transaction
    // of a thread can hold it across the calls it spans.
    std::recursive_mutex& mutex() { return m_mutex; }

    // Write transactions nest: the outermost takes the machine-wide writer
    // lock and begins an immediate transaction, inner ones are savepoints.
    int32_t BeginWrite();
    int32_t EndWrite(bool commit);

    // Key ids: 0 when the key does not exist.
    int32_t FindKey(const std::string& foldedPath, int64_t& id);
    // Needs a write transaction. created tells whether the last part was new.
    int32_t CreateKey(const RegistryKeyPath& path, int64_t& id, bool& created);
    int32_t HasSubKeys(int64_t id, bool& has);
    // Removes the key, its values and (withSubKeys) everything below it.
    int32_t RemoveKey(int64_t id, const std::string& foldedPath, bool withSubKeys);
    int32_t RemoveContents(int64_t id, const std::string& foldedPath);

    // type and stored bytes as written (strings without their NULs) of a
    // value of the key at a path, found in the same step:
    // ERROR_KEY_DELETED when there is no such key.
    int32_t ReadValueAt(const std::string& foldedPath, const std::string& foldedName, uint32_t& type,
                        std::string& data);
    int32_t WriteValue(int64_t key, std::string_view name, uint32_t type, std::string_view data, bool keepExisting);
    int32_t RemoveValue(int64_t key, const std::string& foldedName);
    int32_t SubKeyAt(int64_t key, uint32_t index, std::string& name);
    int32_t ValueAt(int64_t key, uint32_t index, std::string& name, uint32_t& type, std::string& data);

    // Writes the log back into the hive file and empties it, when nobody
    // is writing; called as the process lets go of the hive.
    void Checkpoint();

    struct KeyInfo {
        uint32_t subKeys = 0, maxSubKeyLength = 0, values = 0, maxValueNameLength = 0, maxValueLength = 0;
    };
    int32_t Info(int64_t key, KeyInfo& info);

private:
    RegistryHive(HiveRoot root, std::filesystem::path file);
    int32_t Open();
    int32_t CheckPages();
    // Whether the key at the path holds a value of every folder's name.
    bool HasValues(const std::string& foldedPath, const std::vector<ShellFolder>& folders);
    int32_t Exec(const char* sql);
    sqlite3_stmt* Prepare(const char* sql, int32_t& status);
    bool SameFile() const;
    int32_t Error(int rc) const;

    const HiveRoot m_root;
    const std::filesystem::path m_file;
    std::recursive_mutex m_mutex;
    sqlite3* m_db = nullptr;
    bool m_damaged = false;  // no database, or one whose pages cannot be read
    bool m_writable = false;
    bool m_ready = false;  // opened and in use: a failed open is left untouched
    int m_lockFd = -1;
    int m_depth = 0;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::vector<std::pair<const char*, sqlite3_stmt*>> m_statements;
};

// The hive a registry handle (a root or an open key) belongs to.
std::shared_ptr<RegistryHive> HiveOfKey(RegistryKeyHandle* key, int32_t& status);

}  // namespace platform
