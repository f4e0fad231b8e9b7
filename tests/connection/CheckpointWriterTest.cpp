// The checkpoint of a running connection goes to the disk beside the
// window: a disk that takes its time to sync holds no pulse.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "connection/ConnectionCheckpoint.h"
#include "platform/Folders.h"
#include "tests/support/TestRoot.h"

namespace {

using namespace std::chrono_literals;

// A disk whose writes wait until the test lets them through; what it was
// given, in order, and then the real write.
class SlowDisk {
public:
    CheckpointWriter::WriteFile Writer()
    {
        return [this](const std::filesystem::path& file, const std::string& text) {
            std::unique_lock lock(m_lock);
            m_texts.push_back(text);
            m_changed.notify_all();
            m_changed.wait_for(lock, 10s, [this] { return m_open; });
            return platform::WriteFileAtomically(file, text);
        };
    }
    bool Entered(size_t writes)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, 10s, [&] { return m_texts.size() >= writes; });
    }
    void Open()
    {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard lock(m_lock);
        return m_texts;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_texts;
    bool m_open = false;
};

}  // namespace

// The saves come back while the disk holds the first; of those handed over
// meanwhile only the newest is written after it, and the writer's end still
// writes what waits.
TEST(CheckpointWriter, SavesDoNotWaitForTheDiskAndTheNewestWins)
{
    const std::filesystem::path file = testsupport::FreshMachine("chkwriter") / ConnectionCheckpoint::kFileName;
    SlowDisk disk;
    {
        CheckpointWriter writer(disk.Writer());
        const auto began = std::chrono::steady_clock::now();
        writer.Save(file, "eins");
        ASSERT_TRUE(disk.Entered(1));
        writer.Save(file, "zwei");
        writer.Save(file, "drei");
        EXPECT_LT(std::chrono::steady_clock::now() - began, 5s) << "a save waited for the disk";
        disk.Open();
        writer.Flush();
        EXPECT_EQ(disk.Texts(), (std::vector<std::string>{"eins", "drei"}));
        EXPECT_EQ(testsupport::ReadFile(file), "drei");
        writer.Save(file, "vier");
    }
    EXPECT_EQ(testsupport::ReadFile(file), "vier");
}

// The hang-up's removal waits for a write under way and drops the one that
// waits behind it: no older checkpoint reappears after the hang-up, for the
// next start to bill a second time.
TEST(CheckpointWriter, RemovingLeavesNoCheckpointBehind)
{
    const std::filesystem::path file = testsupport::FreshMachine("chkremove") / ConnectionCheckpoint::kFileName;
    SlowDisk disk;
    CheckpointWriter writer(disk.Writer());
    writer.Save(file, "eins");
    ASSERT_TRUE(disk.Entered(1));
    writer.Save(file, "zwei");
    std::thread later([&disk] {
        std::this_thread::sleep_for(100ms);
        disk.Open();
    });
    writer.Remove(file);
    later.join();
    writer.Flush();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(disk.Texts(), (std::vector<std::string>{"eins"}));
}
