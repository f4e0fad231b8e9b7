#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zip.h>

#include "tests/support/TestRoot.h"

// ZIP archives made by the test with libzip, entries as listed.
namespace ziptest {

struct ZipEntry {
    std::string name;
    std::string data;
    mode_t type = S_IFREG;  // S_IFDIR for a folder, S_IFLNK for a link
};

inline void MakeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries)
{
    if (entries.empty()) {
        // libzip writes no file for an archive without entries: the bare end record.
        testsupport::WriteFile(file, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
        return;
    }
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const ZipEntry& e : entries) {
        zip_int64_t index;
        if (e.type == S_IFDIR) {
            index = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
            index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        }
        ASSERT_GE(index, 0) << zip_strerror(z);
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(e.type | 0644) << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

}  // namespace ziptest
