#include "ui/WzdSimplePages.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/Settings.h"
#include "foundation/gui/ControlId.h"
#include "platform/Handles.h"
#include "platform/MessageBox.h"
#include "platform/Processes.h"
#include "ui/PshSheet.h"
#include "ui/WzdSheetOption.h"

void InstallModem()
{
    platform::StartOptions options;
    options.detached = true;
    const platform::HANDLE process = platform::StartProcess(
        platform::SplitCommandLine("rundll32.exe shell32.dll,Control_RunDLL Modem.cpl,,add"), options);
    if (process)
        platform::CloseHandle(process);
}

// Introduction ----------------------------------------------------------------

CWzdPageOption1::CWzdPageOption1(CWzdSheetOption* sheet) : CWzdPage(sheet, 111)
{
    for (int id : {1218, 1053, 5538, 1051, 1231})
        AddText(id);
    Layout()->addStretch();
    auto* manual = AddButton(kManualButton, QStringLiteral("Manuelle Konfiguration"));
    connect(manual, &QPushButton::clicked, this, [this] { SetActivePage(CWzdSheetOption::kManualPage); });
}

void CWzdPageOption1::OnInitDialog()
{
    PlaceLogo();
    Localize("WzdPageOption1");
    if (m_pSettings)
        m_pSettings->SetAutostart(true);
    SetTextId(1218, 5731);
    SetTextId(1053, 5732);
    SetTextId(5538, 5733);
    SetTextId(1051, 5734);
    SetTextId(1231, 5735);
}

bool CWzdPageOption1::OnSetActive()
{
    SetWizardButtons(kNext);
    return true;
}

// No modem ------------------------------------------------------------------

CWzdPageOption5::CWzdPageOption5(CWzdSheetOption* sheet) : CWzdPage(sheet, 106)
{
    AddText(1053);
    AddText(5538);
    AddText(1051);
    AddText(1159, QStringLiteral("Klicken Sie anschließend auf \"Weiter\"."));
    auto* retry = AddButton(kRetryButton, QStringLiteral("Erneut versuchen"));
    auto* install = AddButton(kInstallButton, QStringLiteral("Modem installieren"));
    Layout()->addStretch();
    auto* manual = AddButton(kManualButton, QStringLiteral("Manuelle Konfiguration"));
    connect(retry, &QPushButton::clicked, this, [this] { SetActivePage(CWzdSheetOption::kSearchPage); });
    connect(install, &QPushButton::clicked, this, [] { InstallModem(); });
    connect(manual, &QPushButton::clicked, this, [this] { SetActivePage(CWzdSheetOption::kManualPage); });
}

// The buttons are set here only: a later visit keeps what the page before
// left.
void CWzdPageOption5::OnInitDialog()
{
    PlaceLogo();
    Localize("WzdPageOption5");
    SetWizardButtons(kBack | kNext);
    SetTextId(1053, 5728);
    SetTextId(5538, 5729);
    SetTextId(1051, 5730);
}

// Download failed -----------------------------------------------------------

CWzdPageOption6::CWzdPageOption6(CWzdSheetOption* sheet) : CWzdPage(sheet, 5535)
{
    AddText(1233,
            QStringLiteral("Es konnten leider noch immer keine aktuellen Tarifdaten heruntergeladen werden. Die "
                           "Installation des Vorlandos wird jetzt dennoch abgeschlossen. Über den Button 'Optionen' "
                           "haben Sie die Möglichkeit, Ihre Einstellungen noch einmal zu überarbeiten."));
    AddText(1234, QStringLiteral("Sollten Sie Hilfe benötigen, wenden Sie sich bitte an die Vorlando-Hotline:"));
    AddText(1224, QStringLiteral("0800 9256352\nMontag bis Freitag von 8 bis 20 Uhr, kostenlos"), true)
        ->setAlignment(Qt::AlignCenter);
    auto* options = AddButton(kOptionsButton, QStringLiteral("Optionen"));
    connect(options, &QPushButton::clicked, this, [this] { OnOptions(); });
    Layout()->addStretch();
    auto* manual = AddButton(kManualButton, QStringLiteral("Manuelle Konfiguration"));
    connect(manual, &QPushButton::clicked, this, [this] { SetActivePage(CWzdSheetOption::kManualPage); });
}

void CWzdPageOption6::OnInitDialog()
{
    PlaceLogo();
    Localize("WzdPageOption6");
    SetWizardButtons(kFinish);
    if (m_pSheet)
        m_pSheet->GetSetup(m_dialString, m_deviceName, m_deviceType);
}

void CWzdPageOption6::OnOptions()
{
    Options dialog(this, m_pSheet ? m_pSheet->GetActiveProvider() : nullptr, m_deviceName, m_dialString);
    if (dialog.DoModal() == platform::IDOK)
        dialog.GetSetup(m_deviceName, m_deviceType, m_dialString);
}

bool CWzdPageOption6::OnWizardFinish()
{
    if (m_pSheet) {
        m_pSheet->SetDevice(m_deviceName, m_deviceType);
        m_pSheet->SetDialString(m_dialString);
        m_pSheet->StoreSettings();
    }
    return true;
}
