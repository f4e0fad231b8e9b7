// Increments a DWORD in the HKCU hive N times, each a read-modify-write in
// one registry transaction. Two of these at once must end with the sum.
// usage: reg_increment KEY NAME N   (KEY below HKEY_CURRENT_USER)
#include <cstdio>
#include <cstdlib>

#include "platform/Registry.h"
#include "platform/RegistryTransaction.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: reg_increment KEY NAME N\n");
        return 2;
    }
    using namespace platform;
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        RegistryTransaction tx(HKEY_CURRENT_USER);
        if (tx.status() != ERROR_SUCCESS) {
            std::fprintf(stderr, "reg_increment: begin failed: %d\n", tx.status());
            return 1;
        }
        uint32_t value = 0;
        int32_t rc = registry::ReadDword(HKEY_CURRENT_USER, argv[1], argv[2], value);
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
            std::fprintf(stderr, "reg_increment: read failed: %d\n", rc);
            return 1;
        }
        if ((rc = registry::WriteDword(HKEY_CURRENT_USER, argv[1], argv[2], value + 1)) != ERROR_SUCCESS ||
            (rc = tx.Commit()) != ERROR_SUCCESS) {
            std::fprintf(stderr, "reg_increment: write failed: %d\n", rc);
            return 1;
        }
    }
    return 0;
}
