#include "brindl/RasStandardUI.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "brindl/BrindlApp.h"
#include "brindl/RasInternal.h"
#include "brindl/UT_RAS.h"

using brindl::CopyText;
using brindl::FieldText;

namespace {

constexpr DWORD kEntryDlgFlags = RASEDFLAG_NoRename;

// Reads the entry, lets change its custom-dial library, and writes it back.
template <class Change>
bool RewriteCustomDial(CUT_RAS& ras, const char* entryName, Change&& change)
{
    DWORD size = 0;
    RASENTRY* entry = CUT_RAS::GetRasEntry(entryName, &ras, nullptr, &size);
    if (!entry)
        return false;
    bool written = false;
    if (size >= sizeof(RASENTRY_2000)) {
        change(*entry);
        written = ras.SetEntryProperties(entryName, entry, size) == 0;
    }
    std::free(entry);
    return written;
}

}  // namespace

CRasStandardUI::~CRasStandardUI()
{
    if (m_hRasDlg)
        platform::FreeLibrary(m_hRasDlg);
}

void CRasStandardUI::InitRasUI()
{
    if (!m_hRasDlg)
        m_hRasDlg = platform::LoadLibrary("RASDLG.DLL");
    if (!m_hRasDlg) {
        m_useEntryDlg = false;
        return;
    }
    // The dialog's window classes stay registered with Qt after it closed:
    // once shown, the library must stay in the process, whoever frees it.
    static const platform::LibraryHandle resident = platform::LoadLibrary("RASDLG.DLL");
    (void)resident;
    m_pRasEntryDlgA = reinterpret_cast<PFN_RasEntryDlgA>(platform::GetProcAddress(m_hRasDlg, "RasEntryDlgA"));
}

int CRasStandardUI::EditPhonebookEntryDlgNT(HWND owner, const char* entryName)
{
    return brindl::Shield(
        [&] {
            if (!m_useEntryDlg || !m_pRasEntryDlgA)
                return 92;
            const std::string name = entryName ? entryName : "";
            CUT_RAS ras;
            ras.SetHangUpOnDestroy(false);
            std::string customDial;
            bool hidden = false;
            if (CUT_RAS::Is2000OrLater() && name == CBrindlApp::GetEntryName()) {
                hidden = RewriteCustomDial(ras, name.c_str(), [&](RASENTRY& entry) {
                    customDial = FieldText(entry.szCustomDialDll, sizeof entry.szCustomDialDll);
                    entry.szCustomDialDll[0] = '\0';
                });
            }
            RASENTRYDLGA dialog{};
            dialog.dwSize = sizeof dialog;
            dialog.hwndOwner = static_cast<DWORD>(owner);
            dialog.dwFlags = kEntryDlgFlags;
            const BOOL confirmed = m_pRasEntryDlgA(nullptr, name.c_str(), &dialog);
            if (hidden) {
                RewriteCustomDial(ras, name.c_str(), [&](RASENTRY& entry) {
                    CopyText(entry.szCustomDialDll, sizeof entry.szCustomDialDll, customDial);
                });
            }
            return confirmed ? 1 : 0;
        },
        0);
}

bool CRasStandardUI::ShowPhonebookDlg(HWND owner, const char* entryName)
{
    if (m_useEntryDlg) {
        EditPhonebookEntryDlgNT(owner, entryName);
        return true;
    }
    brindl::Shield(
        [&] {
            CUT_RAS ras;
            ras.SetHangUpOnDestroy(false);
            return ras.EditPhonebookEntryDlg(owner, entryName);
        },
        0);
    return true;
}
