#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "connection/LineBilling.h"

// What a dialer killed while connected leaves for its next start: who
// wrote it, the entry and the tariff of the line, the running rate and each
// line's billing so far with its moments, rewritten whole at every pulse.
// The next start settles it: it takes over a line that is still up, or
// writes the records of one that went down meanwhile, ending them at the
// last checkpoint. A file of its own in the data folder, in clear: it holds
// nothing the cost log does not.
struct ConnectionCheckpoint {
    static constexpr const char* kFileName = "verbindung.chk";

    struct Line {
        bool up = false;
        LineMoment start;         // of the running rate segment, as the record shows it
        LineMoment billingStart;  // of the running time
        double cost = 0;          // Ct, dial-in fee included
        int64_t units = 0;        // intervals of the segment billed
    };

    int pid = 0;
    std::string entryName;
    std::string tarifId;
    double price = 0;
    int pulse = 60;
    bool rateChanged = false;
    int billCode = 0;
    LineMoment at;  // when it was written
    std::array<Line, LineBilling::kLines> lines;

    // The file's text.
    std::string Serialize() const;
    // Written whole (temporary file and rename); false when it could not be.
    bool Save(const std::filesystem::path& file) const;
    // None when the file is missing or not a checkpoint.
    static std::optional<ConnectionCheckpoint> Load(const std::filesystem::path& file);
};

// Writes a controller's checkpoints beside the window: the pulse hands over
// the newest text and goes on, whatever the disk takes to sync it. A text
// still waiting is replaced by a newer one, never queued behind it. Where
// no thread can be had, the text is written at once.
class CheckpointWriter {
public:
    using WriteFile = std::function<bool(const std::filesystem::path&, const std::string&)>;

    // Writes whole: temporary file, sync, rename.
    CheckpointWriter();
    explicit CheckpointWriter(WriteFile write);
    // Writes what still waits, then ends.
    ~CheckpointWriter();
    CheckpointWriter(const CheckpointWriter&) = delete;
    CheckpointWriter& operator=(const CheckpointWriter&) = delete;

    void Save(const std::filesystem::path& file, std::string text);
    // What waits is dropped, a write under way is waited for, then the file
    // is removed: no older checkpoint comes back after it.
    void Remove(const std::filesystem::path& file);
    // Until everything handed over is written.
    void Flush();

private:
    void Run();

    WriteFile m_write;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::optional<std::pair<std::filesystem::path, std::string>> m_waiting;
    bool m_writing = false;
    bool m_stop = false;
    std::thread m_thread;
};
