#pragma once

#include <filesystem>

// Puts a checked download in place of the file in use with one rename, so
// the file in use is at every moment either the old or the new one. False,
// with the old file untouched and the download left where it is, when the
// rename fails.
bool InstallDownloadedFile(const std::filesystem::path& download, const std::filesystem::path& target);
