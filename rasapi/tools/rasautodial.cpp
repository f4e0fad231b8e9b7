// rasautodial ENTRY: what Windows does when a program needs the network and
// ENTRY is the AutoDial connection: it loads the entry's AutoDial library
// and calls its AutoDial function (on Windows 2000 or later, an entry with a
// custom-dial library gets that library's RasCustomDialDlg instead). Prints
// "result;BOOL;RETURNCODE"; exits 0 when the call returned TRUE and code 0.
#include <cstdio>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

#include "rasapi/EntryLibrary.h"
#include "rasapi/Machine.h"
#include "rasapi/PhoneBook.h"
#include "rasapi/TextFile.h"

using namespace rasapi;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: rasautodial ENTRY\n");
        return 2;
    }
    // It loads a library an entry names: only ever for the user who wrote the entry.
    if (::getuid() != ::geteuid()) {
        std::fprintf(stderr, "rasautodial: refuses to run set-user-id\n");
        return 2;
    }
    PhoneBook book = PhoneBook::Load();
    const PhoneBookEntry* e = book.find(argv[1]);
    if (!e) {
        std::fprintf(stderr, "rasautodial: no entry %s\n", argv[1]);
        return 2;
    }
    std::string entry = e->name;
    std::string phonebook = PhoneBookFile().string();
    const std::string customDll = FromField(e->props.szCustomDialDll, sizeof e->props.szCustomDialDll);
    BOOL ok = 0;
    DWORD code = 0;
    if (OsClass() >= 3 && !customDll.empty()) {
        void* library = LoadEntryLibrary(customDll);
        auto dial = library ? reinterpret_cast<RASCUSTOMDIALDLGFN>(::dlsym(library, "RasCustomDialDlg")) : nullptr;
        if (!dial) {
            std::fprintf(stderr, "rasautodial: cannot call RasCustomDialDlg of %s\n", customDll.c_str());
            return 2;
        }
        RASDIALDLG info{};
        info.dwSize = sizeof info;
        ok = dial(library, 0, phonebook.data(), entry.data(), nullptr, &info, nullptr);
        code = info.dwError;
    } else {
        const std::string dll = FromField(e->props.szAutodialDll, sizeof e->props.szAutodialDll);
        std::string function = FromField(e->props.szAutodialFunc, sizeof e->props.szAutodialFunc);
        if (function.empty())
            function = "AutoDialFunc";
        void* library = LoadEntryLibrary(dll);
        void* symbol = library ? ::dlsym(library, function.c_str()) : nullptr;
        if (library && !symbol)
            symbol = ::dlsym(library, (function + "A").c_str());
        if (!symbol) {
            std::fprintf(stderr, "rasautodial: cannot call %s of %s\n", function.c_str(), dll.c_str());
            return 2;
        }
        RASADPARAMS params{};
        params.dwSize = sizeof params;
        ok = reinterpret_cast<RASADFUNCA>(symbol)(phonebook.data(), entry.data(), &params, &code);
    }
    std::printf("result;%d;%u\n", ok, code);
    return ok && code == 0 ? 0 : 1;
}
