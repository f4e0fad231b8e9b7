// Makes the enciphered configuration file of a distribution, and reads one
// back:
//   mkconfig [--key-file FILE] encipher PLAIN.ini config.dat
//   mkconfig [--key-file FILE] decipher config.dat PLAIN.ini
// The key text is [Cipher] KeyText of FILE, by default the secrets.ini
// beside the tool (the program folder).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/KelpoConfig.h"
#include "platform/Env.h"
#include "platform/Folders.h"
#include "platform/Ini.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: mkconfig [--key-file FILE] encipher|decipher IN OUT\n");
    return 2;
}

// The programs take a file without [RAS] EntryName for one they cannot read.
bool HasEntryName(const std::string& plain)
{
    return platform::IniFile::FromBuffer(plain).hasKey("RAS", "EntryName");
}

}  // namespace

int main(int argc, char** argv)
{
    std::filesystem::path keyFile = SecretsFile(platform::ProgramFolder());
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--key-file") == 0) {
        keyFile = argv[arg + 1];
        arg += 2;
    }
    if (argc - arg != 3)
        return Usage();
    const std::string mode = argv[arg];
    const std::filesystem::path in = argv[arg + 1];
    const std::filesystem::path out = argv[arg + 2];
    if (mode != "encipher" && mode != "decipher")
        return Usage();

    const std::string keyText = ReadSecret(keyFile, "Cipher", "KeyText");
    if (keyText.empty()) {
        std::fprintf(stderr, "mkconfig: no [Cipher] KeyText in %s\n", keyFile.c_str());
        return 1;
    }
    std::optional<std::string> bytes = platform::ReadWholeFile(in);
    if (!bytes) {
        std::fprintf(stderr, "mkconfig: cannot read %s\n", in.c_str());
        return 1;
    }
    const std::string result = CipherConfigText(*bytes, keyText);
    const std::string& plain = mode == "encipher" ? *bytes : result;
    if (!HasEntryName(plain)) {
        std::fprintf(stderr, "mkconfig: %s has no [RAS] EntryName%s\n", in.c_str(),
                     mode == "decipher" ? " after deciphering (another key?)" : "; the programs would ignore it");
        return 1;
    }
    if (!platform::WriteFileAtomically(out, result, 0644)) {
        std::fprintf(stderr, "mkconfig: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
