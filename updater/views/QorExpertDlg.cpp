#include "updater/views/QorExpertDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/Env.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "updater/ClosePrograms.h"
#include "updater/ProcessAPI.h"
#include "updater/QorUpdApp.h"
#include "updater/views/QorUpdDialog.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string Kilobytes(long long bytes) { return std::to_string(bytes / 1024) + " kB"; }

}  // namespace

CQorExpertDlg::CQorExpertDlg(CQorUpdApp& app, QWidget* parent)
    : QDialog(parent), platform::MessageTarget(Kind::TopLevel), m_app(app)
{
    setWindowTitle("Gavro Updater - Expert Mode");
    const QIcon icon(Q((platform::ProgramFolder() / "icon.ico").string()));
    if (!icon.isNull())
        setWindowIcon(icon);
    auto* layout = new QVBoxLayout(this);
    m_product = new QLabel("Aktuelles Produkt: ", this);
    m_product->setObjectName("513");
    layout->addWidget(m_product);
    m_list = new QTreeWidget(this);
    m_list->setObjectName("502");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({"Komponente", "Lokal", "Remote", "Start", QString::fromUtf8("Größe")});
    const int widths[] = {185, 70, 70, 50, 60};
    for (int i = 0; i < 5; ++i)
        m_list->setColumnWidth(i, widths[i]);
    layout->addWidget(m_list);
    auto* sizeLine = new QHBoxLayout;
    sizeLine->addWidget(new QLabel(QString::fromUtf8("Größe der ausgewählten Komponenten :"), this));
    m_size = new QLabel(this);
    m_size->setObjectName("506");
    sizeLine->addWidget(m_size, 1);
    layout->addLayout(sizeLine);
    auto* buttons = new QHBoxLayout;
    struct Button {
        const char* text;
        int id;
        void (CQorExpertDlg::*handler)();
    };
    const Button list[] = {{"Aktualisieren", kRefresh, &CQorExpertDlg::OnRefresh},
                           {"Start Update", kStart, &CQorExpertDlg::OnStartUpdate},
                           {"send Close", kSendClose, &CQorExpertDlg::OnSendClose},
                           {"Kill EXE", kKill, &CQorExpertDlg::OnKill}};
    for (const Button& b : list) {
        auto* button = new QPushButton(b.text, this);
        button->setObjectName(QString::number(b.id));
        const auto handler = b.handler;
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        buttons->addWidget(button);
    }
    auto* close = new QPushButton("Beenden", this);
    close->setObjectName("2");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (column == 0 && !m_filling)
            UpdateSize();
    });
    resize(520, 360);
}

CQorExpertDlg::~CQorExpertDlg() = default;

int CQorExpertDlg::DoModal()
{
    OnInitDialog();
    BlockOnlyOwnWindows(*this);
    return exec();
}

void CQorExpertDlg::OnInitDialog()
{
    m_product->setText(m_product->text() +
                       Q(m_app.GetConfig().GetAppTitle() + " AutoUpdate " + m_app.GetVersionAttribute()));
    FillList();
}

std::string CQorExpertDlg::InfoTip(const CUpdateFile& component)
{
    if (component.GetObsolete())
        return "This file is obsolete.";
    std::string tip = component.GetLocalPath();
    if (component.GetExist())
        tip += "\nComponent update only if already existing.";
    if (component.GetQueue())
        tip += "\nComponent uses queued copy.";
    if (!component.GetInstall().empty())
        tip += "\nInstall: " + component.GetInstall();
    if (!component.GetUninstall().empty())
        tip += "\nUninstall: " + component.GetUninstall();
    return tip;
}

void CQorExpertDlg::FillList()
{
    m_filling = true;
    m_list->clear();
    if (m_catalogue) {
        for (size_t i = 0; i < m_catalogue->size(); ++i) {
            const CUpdateFile& component = (*m_catalogue)[i];
            const char* start = component.GetRun() ? "run" : component.GetRunCond() ? "cond" : "";
            auto* item = new QTreeWidgetItem(
                {Q(component.GetName()), Q(component.GetLocalVersion()), Q(component.GetRemoteVersion()), start,
                 Q(Kilobytes(component.GetFileSize()))});
            for (int c = 1; c < 5; ++c)
                item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
            item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            const bool check = component.IsNewer(m_app.GetOsClass()) &&
                               (!component.GetExist() || !component.GetLocalVersion().empty());
            item->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
            const QString tip = Q(InfoTip(component));
            for (int c = 0; c < 5; ++c) {
                item->setToolTip(c, tip);
                if (component.GetPid() != 0 || component.GetInUse())
                    item->setBackground(c, QColor(255, 200, 200));
                if (component.GetObsolete())
                    item->setForeground(c, QColor(255, 0, 0));
            }
            m_list->addTopLevelItem(item);
        }
    }
    m_filling = false;
    UpdateSize();
}

void CQorExpertDlg::UpdateSize()
{
    long long sum = 0;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked && m_catalogue)
            sum += (*m_catalogue)[item->data(0, Qt::UserRole).toULongLong()].GetFileSize();
    }
    m_size->setText(Q(Kilobytes(sum)));
}

std::string CQorExpertDlg::SizeText() const { return m_size->text().toStdString(); }

CUpdateFile* CQorExpertDlg::Selected() const
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !m_catalogue)
        return nullptr;
    return &(*m_catalogue)[item->data(0, Qt::UserRole).toULongLong()];
}

void CQorExpertDlg::OnStartUpdate()
{
    if (!m_catalogue)
        return;
    std::vector<CUpdateFile> updates;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            updates.push_back((*m_catalogue)[item->data(0, Qt::UserRole).toULongLong()]);
    }
    if (updates.empty())
        return;
    CQorUpdDialog view(m_app, true);
    // The installation holds this list (a second "Start Update" must wait
    // for it), but not the resident updater's tray menu.
    view.setParent(this, view.windowFlags());
    view.SetMode(true);
    view.SetCatalogue(m_catalogue);
    view.SetUpdateList(&updates);
    // While the installation runs it is the view a resident updater's
    // "Beenden" cancels; this list comes back unless that happened.
    m_app.SetActiveView(view.GetSafeHwnd());
    view.DoModal();
    if (!m_app.GetActiveView()) {
        reject();
        return;
    }
    m_app.SetActiveView(GetSafeHwnd());
}

platform::LRESULT CQorExpertDlg::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM)
{
    if (msg == platform::WM_CLOSE || (msg == platform::WM_COMMAND && wParam == platform::IDCANCEL))
        reject();
    return 0;
}

void CQorExpertDlg::OnRefresh()
{
    m_app.ReadLocalVersions();
    if (m_catalogue)
        FindRunningComponents(nullptr, *m_catalogue);
    FillList();
}

void CQorExpertDlg::OnKill()
{
    CUpdateFile* component = Selected();
    if (!component || component->GetPid() == 0)
        return;
    // A library's row carries the process that has it loaded (the dialing
    // library's the dialer's): that process's own program is what ends,
    // as long as it still has this file loaded.
    const platform::DWORD pid = component->GetPid();
    const std::string file = component->GetInstalledFile();
    std::string program = file;
    CSimpleProcessAPI simple;
    ProcessMap process{{std::to_string(pid), ""}}, users;
    if (simple.FindProcessesUsingFile(process, users, file))
        program = simple.GetProcessExePath(pid);
    CProcessAPI processes;
    processes.KillProcess(pid, program);
}

void CQorExpertDlg::OnSendClose()
{
    CUpdateFile* component = Selected();
    if (!component || component->GetPid() == 0)
        return;
    const std::string name = ComponentFileName(*component);
    CProcessAPI processes;
    if (name == LocalFileName("Vorlando.exe") || name == "Vorlando.exe")
        processes.SendCloseToProcess_3(component->GetPid());
    else
        processes.SendCloseToProcess(component->GetPid());
}
