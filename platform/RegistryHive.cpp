#include "platform/RegistryHive.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <QString>
#include <QUtf8StringView>

#include "platform/Env.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"

namespace platform {
namespace {

constexpr int kSchemaVersion = 1;
// Only a sanity bound: writers hold the machine-wide lock file first, so the
// database itself is rarely busy (checkpoints, a reader recovering the log).
constexpr int kBusyTimeoutMs = 30000;
constexpr int kCheckpointWaitMs = 200;

const char* FileName(HiveRoot root)
{
    switch (root) {
    case HiveRoot::ClassesRoot: return "hkcr.sqlite";
    case HiveRoot::CurrentUser: return "hkcu.sqlite";
    case HiveRoot::LocalMachine: return "hklm.sqlite";
    }
    return "unknown.sqlite";
}

bool IsAscii(std::string_view s)
{
    for (unsigned char c : s) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

std::string FoldAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Key names compare as Windows compares them, also beyond ASCII ("Ä" = "ä").
// A name that is not UTF-8 is folded in ASCII only, so no two distinct byte
// strings collapse into one through replacement characters.
std::string FoldKeyName(std::string_view s)
{
    if (IsAscii(s) || !QUtf8StringView(s.data(), static_cast<qsizetype>(s.size())).isValidUtf8())
        return FoldAscii(s);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toCaseFolded().toStdString();
}

std::string Column(sqlite3_stmt* st, int col)
{
    const void* p = sqlite3_column_blob(st, col);
    int n = sqlite3_column_bytes(st, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

void BindBytes(sqlite3_stmt* st, int col, std::string_view bytes)
{
    // A null pointer would bind SQL NULL; the empty value is an empty blob.
    sqlite3_bind_blob(st, col, bytes.empty() ? "" : bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void BindText(sqlite3_stmt* st, int col, std::string_view text)
{
    sqlite3_bind_text(st, col, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Resets the statement when a call is done with it, whatever path it leaves by.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* st) : m_st(st) {}
    ~StatementUse()
    {
        if (m_st) {
            sqlite3_reset(m_st);
            sqlite3_clear_bindings(m_st);
        }
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* m_st;
};

struct HiveCache {
    std::mutex mutex;
    std::map<std::filesystem::path, std::shared_ptr<RegistryHive>> hives;
};

void CheckpointAll();

HiveCache& Cache()
{
    // Never destroyed: handles and threads may outlive static destruction.
    static HiveCache* cache = [] {
        std::atexit(CheckpointAll);
        return new HiveCache;
    }();
    return *cache;
}

// The hives stay open to the end of the process, so SQLite's own checkpoint
// at the last close never comes: without this, recent settings would live
// only in the log, and a copy of the hive file alone would lack them.
void CheckpointAll()
{
    HiveCache& cache = Cache();
    std::unique_lock lock(cache.mutex, std::try_to_lock);
    if (!lock)
        return;
    for (auto& [file, hive] : cache.hives)
        hive->Checkpoint();
}

// Hive files set aside and not yet reported to the user, one path a line.
// A file, not a flag of the process: the dialing library in another
// process or the updater may be the first to find the damage.
std::filesystem::path SetAsideRecord() { return PlatformRoot() / "registry" / "set-aside"; }

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a link cannot replace either.
    return ::link(from.c_str(), to.c_str()) == 0 && ::unlink(from.c_str()) == 0;
}

bool Exists(const std::filesystem::path& file)
{
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 || errno != ENOENT;
}

// Moves a hive file that cannot be read out of the way, with its log, under a
// name no earlier copy has; answers the new name, or empty when another
// process has already done it or the file cannot be moved.
std::filesystem::path SetAside(const std::filesystem::path& file, dev_t device, ino_t inode)
{
    // Every process that finds the damage comes here; the writers' lock
    // lets one of them move the file and shows the others it has gone.
    const std::string lockFile = file.string() + ".lock";
    const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return {};
    // Bounded: a thread of this process may hold the lock in a transaction
    // on the file that was there before.
    bool locked = false;
    for (int attempt = 0; attempt < 300 && !locked; ++attempt) {
        locked = ::flock(lock, LOCK_EX | LOCK_NB) == 0;
        if (!locked)
            ::usleep(10000);
    }
    if (!locked) {
        ::close(lock);
        return {};
    }
    std::filesystem::path target;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode) {
        const std::string log = file.string() + "-wal";
        const std::string index = file.string() + "-shm";
        for (int n = 1; n < 1000 && target.empty(); ++n) {
            std::string name = file.string() + ".damaged" + (n > 1 ? "." + std::to_string(n) : "");
            if (Exists(name) || Exists(name + "-wal"))
                continue;
            // The damaged file's log goes first, while the names still are
            // its own: a log left behind would be played into the fresh
            // hive, and the moment the file has moved another process may
            // make the fresh hive, whose log and index must stay.
            const bool logMoved = Exists(log) && RenameNoReplace(log, name + "-wal");
            if (!logMoved)
                ::unlink(log.c_str());
            ::unlink(index.c_str());
            if (!RenameNoReplace(file, name)) {
                const int why = errno;
                if (logMoved)
                    RenameNoReplace(name + "-wal", log);
                if (why == EEXIST)
                    continue;
                break;
            }
            target = name;
        }
    }
    if (!target.empty()) {
        const std::string line = target.string() + "\n";
        const int record = ::open(SetAsideRecord().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (record >= 0) {
            [[maybe_unused]] ssize_t written = ::write(record, line.data(), line.size());
            ::close(record);
        }
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return target;
}

}  // namespace

RegistryKeyPath RegistryKeyPath::Parse(std::string_view path)
{
    RegistryKeyPath out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start) {
            std::string_view part = path.substr(start, end - start);
            out.parts.emplace_back(part);
            out.folded.push_back(FoldKeyName(part));
        }
        start = end + 1;
    }
    return out;
}

RegistryKeyPath RegistryKeyPath::Child(std::string_view subPath) const
{
    RegistryKeyPath out = *this;
    RegistryKeyPath sub = Parse(subPath);
    out.parts.insert(out.parts.end(), sub.parts.begin(), sub.parts.end());
    out.folded.insert(out.folded.end(), sub.folded.begin(), sub.folded.end());
    return out;
}

namespace {

std::string Join(const std::vector<std::string>& parts, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i)
            out += '\\';
        out += parts[i];
    }
    return out;
}

}  // namespace

std::string RegistryKeyPath::Text() const { return Join(parts, parts.size()); }
std::string RegistryKeyPath::FoldedText() const { return Join(folded, folded.size()); }

std::string FoldValueName(std::string_view name) { return FoldAscii(name); }

std::string_view StoredForm(uint32_t type, std::string_view data)
{
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        while (!data.empty() && data.back() == '\0')
            data.remove_suffix(1);
    }
    return data;
}

size_t ReadLength(uint32_t type, size_t storedLength)
{
    if (type == REG_SZ || type == REG_EXPAND_SZ)
        return storedLength + 1;
    if (type == REG_MULTI_SZ)
        return storedLength + 2;
    return storedLength;
}

std::string ReadForm(uint32_t type, std::string_view stored)
{
    std::string out(stored);
    out.resize(ReadLength(type, stored.size()), '\0');
    return out;
}

std::shared_ptr<RegistryHive> RegistryHive::Get(HiveRoot root, int32_t& status)
{
    status = ERROR_SUCCESS;
    const std::filesystem::path folder = PlatformRoot() / "registry";
    const std::filesystem::path file = folder / FileName(root);
    HiveCache& cache = Cache();
    std::unique_lock cacheLock(cache.mutex);
    auto it = cache.hives.find(file);
    if (it != cache.hives.end()) {
        if (it->second->SameFile())
            return it->second;
        cache.hives.erase(it);
    }
    // Hives of an earlier machine (tests point PLATFORM_ROOT elsewhere) go
    // once nobody holds them any more.
    for (auto old = cache.hives.begin(); old != cache.hives.end();) {
        if (old->first.parent_path() != folder && old->second.use_count() == 1)
            old = cache.hives.erase(old);
        else
            ++old;
    }
    if (!MakePrivateFolder(folder)) {
        status = ERROR_REGISTRY_IO_FAILED;
        return nullptr;
    }
    std::shared_ptr<RegistryHive> hive(new RegistryHive(root, file));
    status = hive->Open();
    // A file that is no hive at all, or one damaged inside, cannot be read
    // by anyone: it is kept for the user under another name and the machine
    // goes on with a fresh hive. Where writing is refused (HKLM for a user who is no
    // administrator) it stays as it is.
    // A name that is gone was set aside by another program a moment ago,
    // which says nothing about whether writing is refused.
    const bool writable = !hive->IsReadOnly() ||
                          (!(root == HiveRoot::LocalMachine && IsMachineHiveReadOnly()) && !Exists(file));
    if (status == ERROR_BADDB && hive->m_damaged && writable) {
        const dev_t device = hive->m_device;
        const ino_t inode = hive->m_inode;
        hive.reset();
        SetAside(file, device, inode);
        hive.reset(new RegistryHive(root, file));
        status = hive->Open();
    }
    if (status != ERROR_SUCCESS)
        return nullptr;
    hive->m_ready = true;
    // Nobody may use the hive before its first-use values are in.
    std::lock_guard hiveLock(hive->mutex());
    cache.hives[file] = hive;
    cacheLock.unlock();

    if (root != HiveRoot::ClassesRoot) {
        const bool machine = root == HiveRoot::LocalMachine;
        const std::vector<ShellFolder> folders = DefaultShellFolders(machine);
        RegistryKeyPath key = RegistryKeyPath::Parse(kShellFoldersKey);
        if (!hive->HasValues(key.FoldedText(), folders) && hive->BeginWrite() == ERROR_SUCCESS) {
            int64_t id = 0;
            bool created = false;
            bool ok = hive->CreateKey(key, id, created) == ERROR_SUCCESS;
            for (const ShellFolder& f : folders) {
                if (ok)
                    ok = hive->WriteValue(id, f.name, REG_SZ, f.folder.string(), true) == ERROR_SUCCESS;
            }
            hive->EndWrite(ok);
        }
    }
    return hive;
}

bool RegistryHive::HasValues(const std::string& foldedPath, const std::vector<ShellFolder>& folders)
{
    // Every process opens the hive, and nearly every time the values are
    // there: one read, without the machine's writer lock and a write
    // transaction, tells it. A value set to something else stays as it is,
    // as the write would leave it.
    if (Exec("BEGIN") != ERROR_SUCCESS)
        return false;
    bool all = true;
    for (const ShellFolder& f : folders) {
        uint32_t type = 0;
        std::string data;
        if (ReadValueAt(foldedPath, FoldValueName(f.name), type, data) != ERROR_SUCCESS) {
            all = false;
            break;
        }
    }
    Exec("COMMIT");
    return all;
}

RegistryHive::RegistryHive(HiveRoot root, std::filesystem::path file) : m_root(root), m_file(std::move(file)) {}

RegistryHive::~RegistryHive()
{
    Checkpoint();
    for (auto& [sql, st] : m_statements)
        sqlite3_finalize(st);
    if (m_db)
        sqlite3_close(m_db);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

int32_t RegistryHive::Error(int rc) const
{
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return ERROR_SUCCESS;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_NOMEM: return ERROR_OUTOFMEMORY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT: return ERROR_BADDB;
    default: return ERROR_REGISTRY_IO_FAILED;
    }
}

int32_t RegistryHive::Open()
{
    // The file is made here so that it gets its mode from us, not the umask;
    // SQLite gives its log files the mode of the database.
    int fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    bool writable = fd >= 0;
    if (!writable)
        fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ERROR_ACCESS_DENIED;
    struct stat st {};
    ::fstat(fd, &st);
    m_device = st.st_dev;
    m_inode = st.st_ino;
    // A file that is no database is told by its header before SQLite sees
    // it: SQLite would take a log beside it for its own and empty it.
    char header[16] = {};
    const bool empty = st.st_size == 0;
    const bool database = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                          std::memcmp(header, "SQLite format 3", sizeof header) == 0;
    ::close(fd);
    if (!empty && !database) {
        m_damaged = true;
        return ERROR_BADDB;
    }

    std::string lockFile = m_file.string() + ".lock";
    m_lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0)
        m_lockFd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);

    // A hive is a few pages: its connection gets them one at a time instead
    // of the page cache SQLite sets aside at a connection's first read
    // (some 90 KB for each hive of every process). Only possible before
    // SQLite's first use in the process; later it is simply refused.
    static std::once_flag pageCacheSet;
    std::call_once(pageCacheSet, [] { sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0); });
    m_writable = writable;
    int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(m_file.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK)
        return Error(rc);
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);

    // Reading the version first tells a file that is no database (garbage,
    // another program's file) without writing a byte into it.
    int32_t status = ERROR_SUCCESS;
    sqlite3_stmt* version = Prepare("PRAGMA user_version", status);
    if (!version)
        return status;
    int userVersion = 0;
    {
        StatementUse use(version);
        rc = sqlite3_step(version);
        if (rc != SQLITE_ROW) {
            m_damaged = (rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT;
            return Error(rc);
        }
        userVersion = sqlite3_column_int(version, 0);
    }
    if (userVersion > kSchemaVersion)
        return ERROR_BADDB;
    if (userVersion == kSchemaVersion && (status = CheckPages()) != ERROR_SUCCESS)
        return status;
    if (!writable)
        return userVersion == kSchemaVersion ? ERROR_SUCCESS : ERROR_BADDB;
    // A fresh hive that several programs open at once: the switch to the log
    // needs the file alone and, unlike a transaction, is refused at once
    // while another connection reads it, without SQLite's busy wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    while ((status = Exec("PRAGMA journal_mode=WAL")) == ERROR_BUSY && std::chrono::steady_clock::now() < until)
        ::usleep(10000);
    if (status != ERROR_SUCCESS)
        return status;
    // Commits survive a crash of the process; only a power loss may take
    // the last few, never the hive's consistency.
    if ((status = Exec("PRAGMA synchronous=NORMAL")) != ERROR_SUCCESS)
        return status;
    if (userVersion == kSchemaVersion)
        return ERROR_SUCCESS;
    if ((status = BeginWrite()) != ERROR_SUCCESS)
        return status;
    // Keys carry their whole folded path as identity: one index lookup per
    // open, and a tree is a range of paths. Value names are blobs: they may
    // hold any byte.
    status = Exec(
        "CREATE TABLE IF NOT EXISTS keys("
        " id INTEGER PRIMARY KEY,"
        " parent INTEGER,"
        " name TEXT NOT NULL,"
        " path TEXT NOT NULL UNIQUE);"
        "CREATE INDEX IF NOT EXISTS keys_parent ON keys(parent, path);"
        "CREATE TABLE IF NOT EXISTS vals("
        " id INTEGER PRIMARY KEY,"
        " key INTEGER NOT NULL,"
        " name BLOB NOT NULL,"
        " fold BLOB NOT NULL,"
        " type INTEGER NOT NULL,"
        " data BLOB NOT NULL,"
        " UNIQUE(key, fold));"
        "INSERT OR IGNORE INTO keys(id, parent, name, path) VALUES(1, NULL, '', '');"
        "PRAGMA user_version=1;");
    return EndWrite(status == ERROR_SUCCESS) == ERROR_SUCCESS ? status : ERROR_REGISTRY_IO_FAILED;
}

int32_t RegistryHive::CheckPages()
{
    // A sound header says nothing of the pages behind it: a hive damaged
    // inside (a cut copy, a disk fault) would fail call after call, and
    // every setting with it, without a word. Reading each page once, as the
    // hive is opened, tells it while it can still be set aside; a hive is a
    // few pages.
    sqlite3_stmt* check = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA quick_check(1)", -1, &check, nullptr);
    bool sound = false;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(check);
        const unsigned char* text = rc == SQLITE_ROW ? sqlite3_column_text(check, 0) : nullptr;
        sound = text && std::strcmp(reinterpret_cast<const char*>(text), "ok") == 0;
    }
    sqlite3_finalize(check);
    // The pages read stay out of the process's memory.
    sqlite3_db_release_memory(m_db);
    if (sound)
        return ERROR_SUCCESS;
    const int primary = rc & 0xFF;
    // Busy, out of memory, a read error: nothing says the file is damaged.
    if (primary != SQLITE_ROW && primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB &&
        primary != SQLITE_FORMAT && primary != SQLITE_ERROR)
        return Error(rc);
    m_damaged = true;
    return ERROR_BADDB;
}

void RegistryHive::Checkpoint()
{
    // A thread still at work on the hive, or another process writing it,
    // will leave the log to the next checkpoint: the process ending last
    // writes it back.
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock || !m_ready || !m_writable || m_depth > 0)
        return;
    if (m_lockFd >= 0 && ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
        return;
    // Other processes' readers are brief; one in the middle of a read is
    // waited for a moment, not for the busy timeout.
    sqlite3_busy_timeout(m_db, kCheckpointWaitMs);
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    if (m_lockFd >= 0)
        ::flock(m_lockFd, LOCK_UN);
}

bool RegistryHive::SameFile() const
{
    struct stat st {};
    return ::stat(m_file.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode;
}

bool RegistryHive::IsReadOnly() const
{
    if (m_root == HiveRoot::LocalMachine && IsMachineHiveReadOnly())
        return true;
    return ::access(m_file.c_str(), W_OK) != 0;
}

int32_t RegistryHive::Exec(const char* sql)
{
    return Error(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr));
}

sqlite3_stmt* RegistryHive::Prepare(const char* sql, int32_t& status)
{
    // Statements are string literals: the pointer identifies them.
    for (auto& [text, st] : m_statements) {
        if (text == sql)
            return st;
    }
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) {
        status = Error(rc);
        return nullptr;
    }
    m_statements.emplace_back(sql, st);
    return st;
}

int32_t RegistryHive::BeginWrite()
{
    if (m_depth > 0) {
        int32_t status = Exec("SAVEPOINT nested");
        if (status == ERROR_SUCCESS)
            ++m_depth;
        return status;
    }
    // One writer per hive on the whole machine. The kernel wakes the next
    // writer the moment the lock is free, where SQLite's own busy wait would
    // poll with growing sleeps; a writer that dies frees it as well.
    if (m_lockFd >= 0) {
        while (::flock(m_lockFd, LOCK_EX) != 0) {
            if (errno != EINTR)
                return ERROR_REGISTRY_IO_FAILED;
        }
    }
    int32_t status = Exec("BEGIN IMMEDIATE");
    if (status != ERROR_SUCCESS) {
        if (m_lockFd >= 0)
            ::flock(m_lockFd, LOCK_UN);
        return status;
    }
    m_depth = 1;
    return ERROR_SUCCESS;
}

int32_t RegistryHive::EndWrite(bool commit)
{
    if (m_depth <= 0)
        return ERROR_INVALID_PARAMETER;
    int32_t status = ERROR_SUCCESS;
    if (m_depth > 1) {
        if (!commit)
            Exec("ROLLBACK TO nested");
        status = Exec("RELEASE nested");
    } else {
        status = Exec(commit ? "COMMIT" : "ROLLBACK");
        if (status != ERROR_SUCCESS && sqlite3_get_autocommit(m_db) == 0)
            Exec("ROLLBACK");
        if (m_lockFd >= 0)
            ::flock(m_lockFd, LOCK_UN);
    }
    --m_depth;
    return status;
}

int32_t RegistryHive::FindKey(const std::string& foldedPath, int64_t& id)
{
    id = 0;
    int32_t status = ERROR_SUCCESS;
    sqlite3_stmt* st = Prepare("SELECT id FROM keys WHERE path = ?", status);
    if (!st)
        return status;
    StatementUse use(st);
    BindText(st, 1, foldedPath);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        id = sqlite3_column_int64(st, 0);
    return Error(rc);
}

int32_t RegistryHive::CreateKey(const RegistryKeyPath& path, int64_t& id, bool& created)
{
    created = false;
    int64_t parent = 0;
    int32_t status = FindKey("", parent);
    if (status != ERROR_SUCCESS)
        return status;
    sqlite3_stmt* insert = Prepare("INSERT INTO keys(parent, name, path) VALUES(?, ?, ?)", status);
    if (!insert)
        return status;
    for (size_t i = 0; i < path.parts.size(); ++i) {
        std::string folded = Join(path.folded, i + 1);
        int64_t existing = 0;
        if ((status = FindKey(folded, existing)) != ERROR_SUCCESS)
            return status;
        created = existing == 0;
        if (existing) {
            parent = existing;
            continue;
        }
        StatementUse use(insert);
        sqlite3_bind_int64(insert, 1, parent);
        BindText(insert, 2, path.parts[i]);
        BindText(insert, 3, folded);
        int rc = sqlite3_step(insert);
        if (rc != SQLITE_DONE)
            return Error(rc);
        parent = sqlite3_last_insert_rowid(m_db);
    }
    id = parent;
    return ERROR_SUCCESS;
}

int32_t RegistryHive::HasSubKeys(int64_t id, bool& has)
{
    int32_t status = ERROR_SUCCESS;
    sqlite3_stmt* st = Prepare("SELECT 1 FROM keys WHERE parent = ? LIMIT 1", status);
    if (!st)
        return status;
    StatementUse use(st);
    sqlite3_bind_int64(st, 1, id);
    int rc = sqlite3_step(st);
    has = rc == SQLITE_ROW;
    return Error(rc);
}

int32_t RegistryHive::RemoveContents(int64_t id, const std::string& foldedPath)
{
    int32_t status = ERROR_SUCCESS;
    sqlite3_stmt* values = nullptr;
    sqlite3_stmt* keys = nullptr;
    if (foldedPath.empty()) {
        values = Prepare("DELETE FROM vals", status);
        keys = values ? Prepare("DELETE FROM keys WHERE id <> ?1", status) : nullptr;
    } else {
        // Everything below a path: the paths from "path\" up to, not
        // including, "path]" (']' follows '\' in byte order).
        values = Prepare("DELETE FROM vals WHERE key = ?1 OR key IN "
                         "(SELECT id FROM keys WHERE path > ?2 AND path < ?3)",
                         status);
        keys = values ? Prepare("DELETE FROM keys WHERE path > ?2 AND path < ?3", status) : nullptr;
    }
    if (!keys)
        return status;
    for (sqlite3_stmt* st : {values, keys}) {
        StatementUse use(st);
        if (sqlite3_bind_parameter_count(st) >= 1)
            sqlite3_bind_int64(st, 1, id);
        if (!foldedPath.empty()) {
            BindText(st, 2, foldedPath + '\\');
            BindText(st, 3, foldedPath + ']');
        }
        int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE)
            return Error(rc);
    }
    return ERROR_SUCCESS;
}

int32_t RegistryHive::RemoveKey(int64_t id, const std::string& foldedPath, bool withSubKeys)
{
    int32_t status = ERROR_SUCCESS;
    if (withSubKeys)
        status = RemoveContents(id, foldedPath);
    else {
        sqlite3_stmt* values = Prepare("DELETE FROM vals WHERE key = ?", status);
        if (!values)
            return status;
        StatementUse use(values);
        sqlite3_bind_int64(values, 1, id);
        status = Error(sqlite3_step(values));
    }
    if (status != ERROR_SUCCESS)
        return status;
    sqlite3_stmt* key = Prepare("DELETE FROM keys WHERE id = ?", status);
    if (!key)
        return status;
    StatementUse use(key);
    sqlite3_bind_int64(key, 1, id);
    return Error(sqlite3_step(key));
}

int32_t RegistryHive::ReadValueAt(const std::string& foldedPath, const std::string& foldedName, uint32_t& type,
                                  std::string& data)
{
    // One statement is one look into the file, which other processes
    // share: the key and its value together, not one after the other.
    int32_t status = ERROR_SUCCESS;
    sqlite3_stmt* st = Prepare(
        "SELECT vals.type, vals.data FROM keys LEFT JOIN vals ON vals.key = keys.id AND vals.fold = ? "
        "WHERE keys.path = ?",
        status);
    if (!st)
        return status;
    StatementUse use(st);
    BindBytes(st, 1, foldedName);
    BindText(st, 2, foldedPath);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE)
        return ERROR_KEY_DELETED;
    if (rc != SQLITE_ROW)
        return Error(rc);
    if (sqlite3_column_type(st, 0) == SQLITE_NULL)
        return ERROR_FILE_NOT_FOUND;
    type = static_cast<uint32_t>(sqlite3_column_int64(st, 0));
    data = Column(st, 1);
    return ERROR_SUCCESS;
}

int32_t RegistryHive::WriteValue(int64_t key, std::string_view name, uint32_t type, std::string_view data,
                                 bool keepExisting)
{
    // A value written again keeps its place in the enumeration and the
    // spelling of its name, as on Windows.
    int32_t status = ERROR_SUCCESS;
    sqlite3_stmt* st = keepExisting
                           ? Prepare("INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?) "
                                     "ON CONFLICT(key, fold) DO NOTHING",
                                     status)
                           : Prepare("INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?) "
                                     "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data",
                                     status);
    if (!st)
        return status;
    StatementUse use(st);
    sqlite3_bind_int64(st, 1, key);
    BindBytes(st, 2, name);
    BindBytes(st, 3, FoldValueName(name));
    sqlite3_bind_int64(st, 4, type);
    BindBytes(st, 5, StoredForm(type, data));
    return Error(sqlite3_step(st));
}

int32_t RegistryHive::RemoveValue(int64_t key, const std::string& foldedName)
{
    int32_t status = ERROR_SUCCESS;
    sqlite3_stmt* st = Prepare("DELETE FROM vals WHERE key = ? AND fold = ?", status);
    if (!st)
        return status;
    StatementUse use(st);
    sqlite3_bind_int64(st, 1, key);
    BindBytes(st, 2, foldedName);
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE)
        return Error(rc);
    return sqlite3_changes(m_db) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

int32_t RegistryHive::SubKeyAt(int64_t key, uint32_t index, std::string& name)
{
    int32_t status = ERROR_SUCCESS;
    sqlite3_stmt* st = Prepare("SELECT name FROM keys WHERE parent = ? ORDER BY path LIMIT 1 OFFSET ?", status);
    if (!st)
        return status;
    StatementUse use(st);
    sqlite3_bind_int64(st, 1, key);
    sqlite3_bind_int64(st, 2, index);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return Error(rc);
    name = Column(st, 0);
    return ERROR_SUCCESS;
}

int32_t RegistryHive::ValueAt(int64_t key, uint32_t index, std::string& name, uint32_t& type, std::string& data)
{
    int32_t status = ERROR_SUCCESS;
    sqlite3_stmt* st =
        Prepare("SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?", status);
    if (!st)
        return status;
    StatementUse use(st);
    sqlite3_bind_int64(st, 1, key);
    sqlite3_bind_int64(st, 2, index);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE)
        return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW)
        return Error(rc);
    name = Column(st, 0);
    type = static_cast<uint32_t>(sqlite3_column_int64(st, 1));
    data = Column(st, 2);
    return ERROR_SUCCESS;
}

int32_t RegistryHive::Info(int64_t key, KeyInfo& info)
{
    info = KeyInfo{};
    int32_t status = ERROR_SUCCESS;
    sqlite3_stmt* keys = Prepare("SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys "
                                 "WHERE parent = ?",
                                 status);
    sqlite3_stmt* values =
        keys ? Prepare("SELECT length(name), type, length(data) FROM vals WHERE key = ?", status) : nullptr;
    if (!values)
        return status;
    {
        StatementUse use(keys);
        sqlite3_bind_int64(keys, 1, key);
        int rc = sqlite3_step(keys);
        if (rc != SQLITE_ROW)
            return Error(rc);
        info.subKeys = static_cast<uint32_t>(sqlite3_column_int64(keys, 0));
        info.maxSubKeyLength = static_cast<uint32_t>(sqlite3_column_int64(keys, 1));
    }
    StatementUse use(values);
    sqlite3_bind_int64(values, 1, key);
    int rc;
    while ((rc = sqlite3_step(values)) == SQLITE_ROW) {
        ++info.values;
        auto nameLength = static_cast<uint32_t>(sqlite3_column_int64(values, 0));
        auto type = static_cast<uint32_t>(sqlite3_column_int64(values, 1));
        auto length = static_cast<uint32_t>(ReadLength(type, static_cast<size_t>(sqlite3_column_int64(values, 2))));
        info.maxValueNameLength = std::max(info.maxValueNameLength, nameLength);
        info.maxValueLength = std::max(info.maxValueLength, length);
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : Error(rc);
}

std::vector<std::filesystem::path> UnreadableHives()
{
    std::vector<std::filesystem::path> files;
    for (HiveRoot root : {HiveRoot::CurrentUser, HiveRoot::LocalMachine}) {
        int32_t status = ERROR_SUCCESS;
        RegistryHive::Get(root, status);
        if (status == ERROR_BADDB)
            files.push_back(PlatformRoot() / "registry" / FileName(root));
    }
    return files;
}

std::vector<std::filesystem::path> TakeSetAsideHives()
{
    // Opening the hives is what finds a damaged one.
    UnreadableHives();
    // Taken by renaming, so that two programs starting at once do not both
    // report the same files.
    const std::filesystem::path record = SetAsideRecord();
    const std::filesystem::path taken = record.string() + "." + std::to_string(::getpid());
    std::vector<std::filesystem::path> files;
    if (::rename(record.c_str(), taken.c_str()) != 0)
        return files;
    if (FILE* in = std::fopen(taken.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, in)) {
            std::string path(line);
            while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
                path.pop_back();
            if (!path.empty())
                files.emplace_back(path);
        }
        std::fclose(in);
    }
    ::unlink(taken.c_str());
    return files;
}

}  // namespace platform
