#include "updater/views/ErrorReport.h"

#include <QFileDialog>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSizeGrip>

#include "platform/MessageBox.h"
#include "updater/UpdaterLog.h"

CErrorReport::CErrorReport(QWidget* parent, std::vector<std::string> lines) : QDialog(parent), m_lines(std::move(lines))
{
    setWindowTitle("Update Report");
    setSizeGripEnabled(true);
    m_list = new QListWidget(this);
    m_list->setObjectName("517");
    m_save = new QPushButton("Save...", this);
    m_save->setObjectName("509");
    m_ok = new QPushButton("OK", this);
    m_ok->setObjectName("1");
    m_ok->setDefault(true);
    for (const std::string& line : m_lines)
        m_list->addItem(QString::fromStdString(line));
    connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, 320);
}

CErrorReport::~CErrorReport() = default;

int CErrorReport::Count() const { return m_list->count(); }

void CErrorReport::resizeEvent(QResizeEvent* event)
{
    const int width = event->size().width();
    const int height = event->size().height();
    m_list->setGeometry(10, 10, width - 20, height - 50);
    m_save->move(10, height - 30);
    m_ok->move(width - 85, height - 30);
    QDialog::resizeEvent(event);
}

bool CErrorReport::SaveTo(const std::string& file) const { return UpdaterLog::Instance().WriteLogFile(file); }

void CErrorReport::OnSave()
{
    QFileDialog box(this);
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setNameFilter("*.txt");
    // A name without an extension of its own gets ".txt", whatever dots the
    // folders on its path have; an existing file is asked about first.
    box.setDefaultSuffix("txt");
    box.selectFile("report.txt");
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return;
    const std::string file = box.selectedFiles().first().toStdString();
    // A report that did not reach the disk must not look saved.
    if (!SaveTo(file))
        platform::MessageBox(this, "The report could not be saved to\n" + file, "Update Report",
                             platform::MB_OK | platform::MB_ICONERROR);
}
