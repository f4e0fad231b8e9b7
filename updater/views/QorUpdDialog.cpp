#include "updater/views/QorUpdDialog.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/Env.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "updater/ClosePrograms.h"
#include "updater/LangStrings.h"
#include "updater/QorUpdApp.h"
#include "updater/RegCheck.h"
#include "updater/UpdaterLog.h"
#include "updater/WorkerMessages.h"
#include "updater/views/ErrorReport.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with)
{
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

void BlockOnlyOwnWindows(QDialog& view) { view.setWindowModality(Qt::WindowModal); }

CQorUpdDialog::CQorUpdDialog(CQorUpdApp& app, bool autoUpdate)
    : QDialog(nullptr), platform::MessageTarget(Kind::TopLevel), m_app(app), m_auto(autoUpdate)
{
    const updater::KelpoConfig& config = app.GetConfig();
    m_installer = std::make_unique<CQorInstaller>(platform::ProgramFolder().string(), config.GetRegHKLM(),
                                                  config.GetRegHKCU(), config.GetAppTitle() + " AutoUpdate");
    m_uninstaller = std::make_unique<CQorUninstaller>(config.GetRegHKLM(), config.GetRegHKCU());

    setFont(QFont("MS Sans Serif"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_picture = new QLabel(this);
    const QIcon icon(Q((platform::ProgramFolder() / "icon.ico").string()));
    m_picture->setPixmap(icon.pixmap(64, 64));
    top->addWidget(m_picture, 0, Qt::AlignTop);
    m_mainText = new QLabel(
        QString::fromUtf8("Es sind neue Komponenten vorhanden.\nSoll ein Update durchgeführt werden?\nDer Vorlando muß "
                          "dafür kurzeitig beendet werden."),
        this);
    m_mainText->setObjectName("512");
    m_mainText->setWordWrap(true);
    top->addWidget(m_mainText, 1);
    layout->addLayout(top);
    m_hintLink = new QLabel(this);
    m_hintLink->setObjectName("523");
    m_hintLink->setTextFormat(Qt::RichText);
    m_hintLink->hide();
    connect(m_hintLink, &QLabel::linkActivated, this, [](const QString& url) { platform::ShellOpen(url.toStdString()); });
    layout->addWidget(m_hintLink);
    m_hintText = new QPlainTextEdit(this);
    m_hintText->setObjectName("525");
    m_hintText->setReadOnly(true);
    QFont bold("MS Sans Serif");
    bold.setPixelSize(12);
    bold.setWeight(QFont::ExtraBold);
    m_hintText->setFont(bold);
    m_hintText->setStyleSheet("color: black;");
    m_hintText->hide();
    layout->addWidget(m_hintText);
    m_status = new QLabel(this);
    m_status->setObjectName("508");
    layout->addWidget(m_status);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("507");
    m_progress->setTextVisible(false);
    m_progress->hide();
    layout->addWidget(m_progress);
    auto* buttons = new QHBoxLayout;
    m_details = new QPushButton("Details...", this);
    m_details->setObjectName("509");
    m_details->hide();
    buttons->addWidget(m_details);
    buttons->addStretch(1);
    m_update = new QPushButton("Update", this);
    m_update->setObjectName("500");
    m_update->setDefault(true);
    buttons->addWidget(m_update);
    m_cancel = new QPushButton("Abbrechen", this);
    m_cancel->setObjectName("2");
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    connect(m_update, &QPushButton::clicked, this, [this] { OnUpdate(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_details, &QPushButton::clicked, this, [this] {
        CErrorReport report(this, UpdaterLog::Instance().Lines());
        report.exec();
    });
    if (!icon.isNull())
        setWindowIcon(icon);
    // Wide enough for the caption with the product and its version.
    setMinimumWidth(460);
}

CQorUpdDialog::~CQorUpdDialog()
{
    qApp->removeEventFilter(this);
    m_installer.reset();
    m_uninstaller.reset();
}

int CQorUpdDialog::DoModal()
{
    OnInitDialog();
    BlockOnlyOwnWindows(*this);
    return exec();
}

// The details key: up shows the Details button, down hides it. Only this
// view's own button is meant, whichever window is the main one.
bool CQorUpdDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up)
            PostMessage(UWM_SHOWDETAILS, 1, 0);
        else if (key == Qt::Key_Down)
            PostMessage(UWM_SHOWDETAILS, 0, 0);
    }
    return QDialog::eventFilter(watched, event);
}

bool CQorUpdDialog::ShouldShowHint() const
{
    const int hint = m_app.GetHintId();
    if (hint == -1)
        return false;
    if (hint == 0)
        return true;
    const uint32_t stored =
        CReg::ReadDword(platform::HKEY_CURRENT_USER, m_app.GetConfig().GetRegHKCU() + "\\KelpoUpd", "HintNrLink", 0);
    return static_cast<int64_t>(stored) < hint;
}

void CQorUpdDialog::OnInitDialog()
{
    qApp->installEventFilter(this);
    const int language = m_app.GetLanguage();
    const std::string product = m_app.GetConfig().GetAppTitle() + " AutoUpdate";
    std::string caption;
    if (m_install) {
        m_update->setDefault(true);
        m_update->setFocus();
        caption = "Vorlando Updater (" + product + " " + m_app.GetVersionAttribute() + ")";
        m_mainText->setText(Q(LoadLangString(1000, language)));
        m_update->setText(Q(LoadLangString(1007, language)));
    } else {
        caption = "Vorlando Uninstaller";
        m_mainText->setText("");
        m_update->hide();
        // An uninstallation starts at once.
        m_auto = true;
    }
    setWindowTitle(Q(caption));
    SetWindowText(caption);
    m_cancel->setText(Q(LoadLangString(1005, language)));
    if (m_install && m_updates) {
        m_statusText = DownloadSizeText(*m_updates, language);
        RefreshStatus();
    }

    const std::string url = m_app.GetHintUrl();
    if (m_install && !url.empty() && ShouldShowHint()) {
        const std::string label = m_app.GetHintLabel();
        if (!label.empty() && !platform::StartsWithNoCase(url, "http")) {
            m_hintText->setPlainText(Q(ReplaceAll(label, "\\n", "\n")));
            m_hintText->show();
        } else if (platform::IsSafeLaunchUrl(url)) {
            // The link goes to the browser: a web page, never a file or an
            // option of the program that opens it.
            const std::string text = label.empty() ? LoadLangString(1026, language) : label;
            m_hintLink->setText("<a href=\"" + Q(url).toHtmlEscaped() + "\">" + Q(text).toHtmlEscaped() + "</a>");
            m_hintLink->show();
        } else {
            LogLine(LOG_ERR, "Hint: refused link %s", url.c_str());
        }
    }
    if (m_auto)
        QTimer::singleShot(0, this, [this] { OnUpdate(); });
}

void CQorUpdDialog::RefreshStatus() { m_status->setText(Q(m_statusText)); }

void CQorUpdDialog::OnUpdate()
{
    if (m_finished || !m_update->isEnabled())
        return;
    m_update->setEnabled(false);
    m_hintLink->hide();
    m_hintText->hide();
    m_progress->show();
    const int language = m_app.GetLanguage();
    if (m_install) {
        m_mainText->setText(Q(LoadLangString(1002, language)));
        const size_t count = m_updates ? m_updates->size() : 0;
        m_progress->setRange(0, static_cast<int>(count) * CQorInstaller::GetInstallStageCount());
        m_progress->setValue(0);
        m_update->hide();
        RefreshStatus();
        InstallRunSettings settings;
        settings.tempFolder = m_app.GetTempFolder();
        settings.baseUrl = m_app.GetBaseUrl();
        settings.versionAttribute = m_app.GetVersionAttribute();
        settings.language = language;
        m_installer->SetViewWindow(GetSafeHwnd());
        if (m_updates)
            m_installer->SetUpdateList(*m_updates);
        m_installer->SetRunSettings(settings);
        m_installer->StartInstallThread();
    } else {
        if (!ClosePrograms(false))
            return;
        const size_t count = m_catalogue ? m_catalogue->size() : 0;
        m_progress->setRange(0, static_cast<int>(count) * CQorUninstaller::GetUninstallStageCount());
        m_progress->setValue(0);
        RefreshStatus();
        m_uninstaller->SetViewWindow(GetSafeHwnd());
        m_uninstaller->SetLanguage(language);
        if (m_catalogue)
            m_uninstaller->SetComponentList(*m_catalogue);
        m_uninstaller->StartUninstallThread();
    }
}

bool CQorUpdDialog::ClosePrograms(bool withReadyCode)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CloseProgramsRequest request;
    std::vector<CUpdateFile> none;
    request.catalogue = m_catalogue ? m_catalogue : &none;
    request.updates = m_install ? m_updates : m_catalogue;
    request.install = m_install;
    request.language = m_app.GetLanguage();
    request.appTitle = m_app.GetConfig().GetAppTitle();
    request.setReadyCode = withReadyCode;
    request.box = [this](const std::string& text, const std::string& caption, unsigned flags) {
        QApplication::restoreOverrideCursor();
        const int answer = platform::MessageBox(this, text, caption, flags);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return answer;
    };
    const bool closed = ::ClosePrograms(request);
    QApplication::restoreOverrideCursor();
    if (!closed && m_auto)
        OnCancel();
    return closed;
}

void CQorUpdDialog::OnEndOfThread(int result, int batch)
{
    m_result = result;
    m_finished = true;
    LogLine(LOG_INFO, "UWM_ENDOFTHREAD received. Thread returned %d.", result);
    const int language = m_app.GetLanguage();
    if (m_install) {
        int started = 0;
        if (result == 1) {
            m_mainText->setText(Q(LoadLangString(1008, language)));
            if (m_catalogue)
                started = RunModules(*m_catalogue);
            if (batch)
                m_app.RequestQueuedBatches();
        } else {
            m_mainText->setText(Q(LoadLangString(1009, language)));
            if (m_catalogue)
                started = RestartClosedModules(*m_catalogue);
        }
        if (started > 0)
            KeepAboveStartedPrograms();
        m_installer->KillInstallThread();
    } else {
        if (result == 1) {
            m_mainText->setText(Q(LoadLangString(1017, language)));
        } else {
            m_mainText->setText(Q(LoadLangString(1018, language)));
            m_details->show();
        }
        m_uninstaller->KillUninstallThread();
    }
    m_cancel->setText(Q(LoadLangString(1006, language)));
    m_progress->hide();
    m_statusText.clear();
    RefreshStatus();
    m_cancel->setDefault(true);
    m_cancel->setFocus();
}

void CQorUpdDialog::KeepAboveStartedPrograms()
{
    // The programs started just now open their windows a moment later, in
    // front of this one: the outcome stays in view until the user closes it.
    // On the native window: changing the widget's flags would hide the
    // dialog, which ends its modal run.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, true);
    raise();
}

bool CQorUpdDialog::KeptAbove() const
{
    const QWindow* window = windowHandle();
    return window && (window->flags() & Qt::WindowStaysOnTopHint);
}

void CQorUpdDialog::OnCancel()
{
    qApp->removeEventFilter(this);
    if (m_install) {
        if (m_installer->IsRunning())
            m_installer->KillInstallThread();
    } else if (m_uninstaller->IsRunning()) {
        m_uninstaller->KillUninstallThread();
    }
    QDialog::reject();
}

platform::LRESULT CQorUpdDialog::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam)
{
    switch (msg) {
    case UWM_SETPROGRESS:
        m_progress->setValue(static_cast<int>(wParam));
        return 0;
    case UWM_STEPPROGRESS:
        m_progress->setValue(std::min(m_progress->value() + 1, m_progress->maximum()));
        return 0;
    case UWM_SETSTATUSTEXT:
        if (lParam)
            m_statusText = reinterpret_cast<const char*>(lParam);
        RefreshStatus();
        return 0;
    case UWM_ENDOFTHREAD:
        OnEndOfThread(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    case UWM_SHOWDETAILS:
        m_details->setVisible(wParam != 0);
        return 0;
    case UWM_CLOSEAPPS:
        ClosePrograms(true);
        return 1;
    case platform::WM_CLOSE:
        OnCancel();
        return 0;
    case platform::WM_COMMAND:
        if (wParam == platform::IDCANCEL)
            OnCancel();
        return 0;
    default:
        return 0;
    }
}

std::string CQorUpdDialog::MainText() const { return m_mainText->text().toStdString(); }
bool CQorUpdDialog::DetailsVisible() const { return m_details->isVisible(); }
bool CQorUpdDialog::HintLinkVisible() const { return !m_hintLink->isHidden(); }
bool CQorUpdDialog::HintTextVisible() const { return !m_hintText->isHidden(); }
std::string CQorUpdDialog::HintText() const
{
    return HintTextVisible() ? m_hintText->toPlainText().toStdString() : m_hintLink->text().toStdString();
}
