/*
 * Turns the state of a live connection into key=value text and back, and puts such text on disk
 * from a thread of its own. Serialize and Load must agree on the first line and on the key names,
 * so a change to one needs the same change in the other. CheckpointWriter has a single slot for
 * the newest text: Save fills it, Run empties it and writes. The slot and its flags are guarded by
 * one mutex, which Run gives up while the disk works; Remove and Flush wait on the shared
 * condition variable until that write has ended.
 */
#include "connection/ConnectionCheckpoint.h"

#include <charconv>
#include <map>
#include <sstream>

#include "foundation/Trace.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace {

// Load compares the first row with this exactly and refuses the whole text on any difference.
constexpr const char* kMagic = "vorlando-checkpoint 1";

// Local times as the OLE date's double, counts as integers: both read back
// exactly, whatever the zone or the locale.
std::string Moment(const LineMoment& moment)
{
    return platform::FormatDoubleShortest(static_cast<double>(moment.local)) + " " + std::to_string(moment.tick);
}

// The number must fill the text to its last character: "60" gives 60, while "60 ", "+60" and an
// empty text give nothing.
std::optional<int64_t> Integer(std::string_view text)
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<LineMoment> ParseMoment(const std::string& text)
{
    const size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return std::nullopt;
    std::optional<double> local = platform::ParseDouble(std::string_view(text).substr(0, blank));
    std::optional<int64_t> tick = Integer(std::string_view(text).substr(blank + 1));
    if (!local || !tick)
        return std::nullopt;
    LineMoment moment;
    moment.local = COleDateTime(*local);
    moment.tick = *tick;
    // A double that parses can still be no date COleDateTime can hold.
    if (moment.local.GetStatus() != COleDateTime::valid)
        return std::nullopt;
    return moment;
}

}  // namespace

std::string ConnectionCheckpoint::Serialize() const
{
    std::ostringstream out;
    out << kMagic << "\n";
    out << "pid=" << pid << "\n";
    out << "entry=" << entryName << "\n";
    out << "tarif=" << tarifId << "\n";
    out << "price=" << platform::FormatDoubleShortest(price) << "\n";
    out << "pulse=" << pulse << "\n";
    out << "ratechanged=" << (rateChanged ? 1 : 0) << "\n";
    out << "billcode=" << billCode << "\n";
    out << "at=" << Moment(at) << "\n";
    for (size_t line = 0; line < lines.size(); ++line) {
        const Line& l = lines[line];
        // A line that is down writes no keys at all; Load takes a missing "start" key to mean just
        // that.
        if (!l.up)
            continue;
        const std::string key = "line" + std::to_string(line) + ".";
        out << key << "start=" << Moment(l.start) << "\n";
        out << key << "billingstart=" << Moment(l.billingStart) << "\n";
        out << key << "cost=" << platform::FormatDoubleShortest(l.cost) << "\n";
        out << key << "units=" << l.units << "\n";
    }
    return out.str();
}

bool ConnectionCheckpoint::Save(const std::filesystem::path& file) const
{
    return platform::WriteFileAtomically(file, Serialize());
}

std::optional<ConnectionCheckpoint> ConnectionCheckpoint::Load(const std::filesystem::path& file)
{
    std::optional<std::string> text = platform::ReadWholeFile(file);
    if (!text)
        return std::nullopt;
    std::map<std::string, std::string> values;
    std::istringstream in(*text);
    std::string row;
    if (!std::getline(in, row) || row != kMagic)
        return std::nullopt;
    while (std::getline(in, row)) {
        const size_t equals = row.find('=');
        // The split is at the first '=', so an entry name may contain further ones. Of a key that
        // occurs twice the last value counts.
        if (equals != std::string::npos)
            values[row.substr(0, equals)] = row.substr(equals + 1);
    }
    // For a missing key the map yields an empty text, which Integer refuses, so missing and
    // malformed numbers end the same way.
    auto integer = [&](const std::string& key) { return Integer(values[key]); };
    ConnectionCheckpoint checkpoint;
    std::optional<int64_t> pid = integer("pid");
    std::optional<double> price = platform::ParseDouble(values["price"]);
    std::optional<int64_t> pulse = integer("pulse");
    std::optional<int64_t> rateChanged = integer("ratechanged");
    std::optional<int64_t> billCode = integer("billcode");
    std::optional<LineMoment> at = ParseMoment(values["at"]);
    // One bad value refuses the whole checkpoint instead of leaving a default in its place. The
    // entry name is not checked and may come back empty.
    if (!pid || !price || !pulse || *pulse <= 0 || !rateChanged || !billCode || !at)
        return std::nullopt;
    checkpoint.pid = static_cast<int>(*pid);
    checkpoint.entryName = values["entry"];
    checkpoint.tarifId = values["tarif"];
    checkpoint.price = *price;
    checkpoint.pulse = static_cast<int>(*pulse);
    checkpoint.rateChanged = *rateChanged != 0;
    checkpoint.billCode = static_cast<int>(*billCode);
    checkpoint.at = *at;
    bool anyLine = false;
    for (size_t line = 0; line < checkpoint.lines.size(); ++line) {
        const std::string key = "line" + std::to_string(line) + ".";
        if (!values.count(key + "start"))
            continue;
        std::optional<LineMoment> start = ParseMoment(values[key + "start"]);
        std::optional<LineMoment> billingStart = ParseMoment(values[key + "billingstart"]);
        std::optional<double> cost = platform::ParseDouble(values[key + "cost"]);
        std::optional<int64_t> units = integer(key + "units");
        // Once its "start" key exists a line must be complete; a gap in it discards the other
        // lines too.
        if (!start || !billingStart || !cost || !units)
            return std::nullopt;
        checkpoint.lines[line] = Line{true, *start, *billingStart, *cost, *units};
        anyLine = true;
    }
    if (!anyLine || checkpoint.tarifId.empty())
        return std::nullopt;
    return checkpoint;
}

CheckpointWriter::CheckpointWriter()
    : CheckpointWriter([](const std::filesystem::path& file, const std::string& text) {
          return platform::WriteFileAtomically(file, text);
      })
{
}

CheckpointWriter::CheckpointWriter(WriteFile write) : m_write(std::move(write)) {}

// The flag is set under the lock so that Run cannot miss it between testing its condition and
// falling asleep. The thread exists only if a Save started it, hence the test before the join.
CheckpointWriter::~CheckpointWriter()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CheckpointWriter::Save(const std::filesystem::path& file, std::string text)
{
    {
        std::lock_guard lock(m_lock);
        // The thread starts with the first Save, and a failed start is tried again at the next
        // one. It blocks on m_lock until this block is left.
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
            }
        }
        if (m_thread.joinable()) {
            // Replaces whatever waits: of three texts saved during one slow write, only the third
            // is written after it.
            m_waiting.emplace(file, std::move(text));
            m_changed.notify_all();
            return;
        }
    }
    // Reached only without a thread; the caller then waits for the disk itself.
    if (!m_write(file, text))
        TraceMessage("checkpoint not written: %s", file.string().c_str());
}

void CheckpointWriter::Remove(const std::filesystem::path& file)
{
    std::unique_lock lock(m_lock);
    m_waiting.reset();
    // The wait lets go of the lock so that Run can finish, and holds it again afterwards. It stays
    // held through the removal, since Run needs it to take up a text.
    m_changed.wait(lock, [this] { return !m_writing; });
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

void CheckpointWriter::Flush()
{
    std::unique_lock lock(m_lock);
    // Both conditions are needed: while Run writes, the slot is already empty.
    m_changed.wait(lock, [this] { return !m_writing && !m_waiting; });
}

void CheckpointWriter::Run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || m_waiting; });
        // A stop alone does not end the loop: a text still in the slot is written first, and the
        // next round finds the slot empty and returns.
        if (!m_waiting)
            return;
        const auto [file, text] = std::move(*m_waiting);
        m_waiting.reset();
        // Set under the same hold of the lock that empties the slot, so Flush cannot see both
        // clear while a text is in hand.
        m_writing = true;
        lock.unlock();
        const bool written = m_write(file, text);
        if (!written)
            TraceMessage("checkpoint not written: %s", file.string().c_str());
        lock.lock();
        m_writing = false;
        m_changed.notify_all();
    }
}
