#include "ui/WzdPageOption7.h"

#include <cstdio>

#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "brindl/UT_RAS.h"
#include "connection/ActiveProvider.h"
#include "connection/RasDialHelper.h"
#include "foundation/Settings.h"
#include "foundation/SystemTime.h"
#include "foundation/Trace.h"
#include "foundation/gui/ControlId.h"
#include "online/ServerInfo.h"
#include "online/TarifUpdate.h"
#include "online/TransferExceptions.h"
#include "platform/Clock.h"
#include "tariff/Zuordnung.h"
#include "ui/ServingProgressBar.h"
#include "ui/WzdSheetOption.h"

namespace {

constexpr unsigned kFirstDownloadMs = 1000;
constexpr unsigned kRetryDownloadMs = 100;

std::string InstallDateNow()
{
    const std::tm now = platform::clock::LocalNow();
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &now);
    return text;
}

// "dd.mm.yyyy", as the message of the day compares it.
std::string TodayGerman()
{
    const std::tm now = platform::clock::LocalNow();
    char text[40];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
    return text;
}

}  // namespace

CWzdPageOption7::CWzdPageOption7(CWzdSheetOption* sheet, CUT_RAS* ras)
    : CWzdPage(sheet, 5536), m_pRas(ras), m_installDate(InstallDateNow())
{
    AddText(1224, {}, true);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    SetControlId(m_progress, kProgressBar);
    Layout()->addWidget(m_progress);
    AddText(kProgressText);
    auto* retry = AddButton(kRetryDownloadButton, QStringLiteral("Tarifdownload erneut versuchen"));
    auto* search = AddButton(kSearchAgainButton, QStringLiteral("Modemerkennung erneut starten"));
    Layout()->addStretch();
    auto* manual = AddButton(kManualButton, QStringLiteral("Manuelle Konfiguration"));
    connect(retry, &QPushButton::clicked, this, [this] { OnRetryDownload(); });
    connect(search, &QPushButton::clicked, this, [this] { SetActivePage(CWzdSheetOption::kSearchPage); });
    connect(manual, &QPushButton::clicked, this, [this] {
        HangUp();
        SetActivePage(CWzdSheetOption::kManualPage);
    });
}

CWzdPageOption7::~CWzdPageOption7()
{
    if (m_lineMayBeUp)
        HangUp();
}

void CWzdPageOption7::OnInitDialog()
{
    PlaceLogo();
    Localize("WzdPageOption7");
}

bool CWzdPageOption7::OnSetActive()
{
    m_lineMayBeUp = true;
    SetTimer(TIMER_DOWNLOAD, kFirstDownloadMs);
    SetCancelEnabled(false);
    SetWizardButtons(kDisabledFinish);
    ShowControl(kRetryDownloadButton, false);
    ShowControl(kSearchAgainButton, false);
    m_progress->setValue(0);
    ShowControl(kProgressBar, true);
    ShowControl(kProgressText, true);
    SetTextId(1224, 5711);
    SetTextId(kProgressText, 5713);
    return true;
}

void CWzdPageOption7::OnTimer(platform::UINT_PTR id)
{
    if (id == TIMER_DOWNLOAD)
        DownloadTariffData();
}

bool CWzdPageOption7::DownloadTariffData()
{
    ShowControl(kProgressBar, true);
    ShowControl(kProgressText, true);
    SetTextId(1224, 5711);
    ShowControl(kRetryDownloadButton, false);
    ShowControl(kSearchAgainButton, false);
    // The window serves its events while the transfer waits: nothing may
    // leave the page or close the sheet under it (the end of the program
    // still does).
    SetCancelEnabled(false);
    SetWizardButtons(kDisabledFinish);
    EnableControl(kManualButton, false);

    bool installed = false;
    if (m_pActiveProvider && m_pSettings) {
        OnlineHost& host = m_pActiveProvider->GetOnlineHost();
        ServingProgressBar bar(m_progress, &host);
        CServerInfo serverInfo;
        if (serverInfo.UpdateServerInfo(&host, true, false, &bar)) {
            TraceMessage("msg.xml Update erfolgreich");
            // No message of the day on the day of the installation.
            m_pSettings->SetMessageOfDay(TodayGerman());
        } else {
            TraceMessage("msg.xml Update nicht erfolgreich");
        }
        CTarifUpdate update(&host);
        update.SetProgressCallback([this](int, intptr_t, const std::string& text) { SetText(kProgressText, text); },
                                   0);
        try {
            installed = update.DownloadTarif(&bar, m_installDate, 0);
        } catch (const CHttpTransferException&) {
            installed = false;
        }
    }
    EnableControl(kManualButton, true);
    if (installed) {
        TraceMessage("tarif.xml Update erfolgreich");
        m_pSettings->SetCheckTarif(CSystemTime::GetTodayText());
        m_pSettings->SetCurrentTarif(m_pSettings->GetTarifDate());
        if (CZuordnung* assignments = m_pActiveProvider->GetZuordnung())
            assignments->Load();
        SetTextId(1224, 5715);
        HangUp();
    } else {
        TraceMessage("tarif.xml Update nicht erfolgreich");
        SetTextId(1224, 5712);
        ShowControl(kRetryDownloadButton, true);
        ShowControl(kSearchAgainButton, true);
    }
    ShowControl(kProgressBar, false);
    ShowControl(kProgressText, false);
    SetCancelEnabled(true);
    SetWizardButtons(kFinish);
    return installed;
}

void CWzdPageOption7::OnRetryDownload()
{
    m_progress->setValue(0);
    ShowControl(kProgressBar, true);
    ShowControl(kProgressText, true);
    SetTimer(TIMER_DOWNLOAD, kRetryDownloadMs);
}

void CWzdPageOption7::HangUp()
{
    m_lineMayBeUp = false;
    if (!m_pRas)
        return;
    TraceMessage("before CWzdPageOption7::HangUp");
    const std::string entryName =
        m_pSettings ? m_pSettings->GetConfig().GetEntryName() : CSettings().GetConfig().GetEntryName();
    const int step = devicecheck::HangUpCheckEntry(m_pRas, entryName, "CWzdPageOption7");
    TraceMessage("after CWzdPageOption7::HangUp %d", step);
}

int CWzdPageOption7::OnWizardNext()
{
    HangUp();
    return kFollowing;
}

int CWzdPageOption7::OnWizardBack()
{
    HangUp();
    return kFollowing;
}

void CWzdPageOption7::OnCancel()
{
    KillTimer(TIMER_DOWNLOAD);
    if (m_lineMayBeUp)
        HangUp();
}

bool CWzdPageOption7::OnWizardFinish()
{
    KillTimer(TIMER_DOWNLOAD);
    HangUp();
    return true;
}
