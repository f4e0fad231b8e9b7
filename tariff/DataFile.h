#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Whole-file reads and writes of the engine's data files.
namespace tariff {

// The bytes of the file; false with a reason when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes, std::string& error);
// Writes through a temporary file beside the target and a rename, so a
// reader never sees half a file and a failure leaves the old one.
// The temporary file is locked while it is written.
bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, std::string& error);
// Removes the temporary files that writes of file left behind when their
// process died (none of them is locked any more). The number removed.
int RemoveStaleTemporaries(const std::filesystem::path& file);

}  // namespace tariff
