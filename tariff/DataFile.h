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
bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, std::string& error);

}  // namespace tariff
