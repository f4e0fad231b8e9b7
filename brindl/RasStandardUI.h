#pragma once

#include "brindl/BrindlExport.h"
#include "platform/Library.h"
#include "platform/WinTypes.h"
#include "rasapi/RasApi.h"

// The operating system's own dialog for one phone-book entry: the entry
// dialog of "RASDLG.DLL" when there is one, else the older editing call of
// RAS. For the program's own entry on Windows 2000 or later the custom-dial
// library is taken out of the entry while the dialog is open and put back
// afterwards, so the user edits the entry and not the hand-over to us.
class BRINDL_API CRasStandardUI {
public:
    using HWND = platform::HWND;

    CRasStandardUI() = default;
    virtual ~CRasStandardUI();
    CRasStandardUI(const CRasStandardUI&) = delete;
    CRasStandardUI& operator=(const CRasStandardUI&) = delete;

    // Once before showing: loads "RASDLG.DLL"; without it the older dialog is used.
    void InitRasUI();
    // 92 when the entry dialog is not there (or InitRasUI did not run);
    // 1 when the user confirmed it, 0 when cancelled or failed.
    int EditPhonebookEntryDlgNT(HWND owner, const char* entryName);
    // owner HWND{}: the desktop. True in every case.
    bool ShowPhonebookDlg(HWND owner, const char* entryName);

private:
    bool m_useEntryDlg = true;
    platform::LibraryHandle m_hRasDlg = nullptr;
    PFN_RasEntryDlgA m_pRasEntryDlgA = nullptr;
};
