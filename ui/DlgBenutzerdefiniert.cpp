#include "ui/DlgBenutzerdefiniert.h"

#include <QApplication>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

#include "foundation/KelpoStrings.h"
#include "foundation/Settings.h"
#include "foundation/SystemTime.h"
#include "foundation/WindowsVersion.h"
#include "foundation/gui/ControlId.h"
#include "platform/MessageBox.h"
#include "tariff/Rechnungsprotokoll.h"
#include "ui/DataExchange.h"
#include "ui/DialogHelp.h"
#include "ui/OptionsPages.h"

namespace {

constexpr int kProgramTitle = 5104;

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

}  // namespace

bool ParseBillDate(const std::string& text, int& day, int& month, int& year)
{
    if (text.size() < 6 || text.size() > 10)
        return false;
    const std::size_t first = text.find('.');
    if (first == std::string::npos)
        return false;
    const std::string dayText = text.substr(0, first);
    const std::string rest = text.substr(first + 1);
    const std::size_t second = rest.find('.');
    if (second == std::string::npos)
        return false;
    const std::string monthText = rest.substr(0, second);
    const std::string yearText = rest.substr(second + 1);
    if (dayText.size() > 2 || !AllDigits(dayText) || monthText.size() > 2 || !AllDigits(monthText))
        return false;
    if ((yearText.size() != 2 && yearText.size() != 4) || !AllDigits(yearText))
        return false;
    day = std::stoi(dayText);
    month = std::stoi(monthText);
    year = std::stoi(yearText);
    if (year < 50)
        year += 2000;
    else if (year < 100)
        year += 1900;
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return false;
    if ((month == 4 || month == 6 || month == 9 || month == 11) && day > 30)
        return false;
    if (month == 2 && day > (IsLeapYear(year) ? 29 : 28))
        return false;
    return true;
}

bool ParseBillTime(const std::string& text, int& hour, int& minute)
{
    if (text.size() > 5 || text.size() < 3 || text[2] != ':' || text.find(':') != 2)
        return false;
    const std::string hourText = text.substr(0, 2);
    const std::string minuteText = text.substr(3);
    if (minuteText.empty() || minuteText.size() > 2 || !AllDigits(hourText) || !AllDigits(minuteText))
        return false;
    hour = std::stoi(hourText);
    minute = std::stoi(minuteText);
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

CDlgBenutzerdefiniert::CDlgBenutzerdefiniert(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Benutzerdefinierte Rechnung"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Von (Datum/Zeit):"), this), 0, 0);
    grid->addWidget(WithControlId(new QLineEdit(this), IDC_FROM_DATE), 0, 1);
    auto* fromTime = WithControlId(new QLineEdit(this), IDC_FROM_TIME);
    fromTime->setMaxLength(5);
    grid->addWidget(fromTime, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Bis (Datum/Zeit):"), this), 1, 0);
    grid->addWidget(WithControlId(new QLineEdit(this), IDC_TO_DATE), 1, 1);
    auto* toTime = WithControlId(new QLineEdit(this), IDC_TO_TIME);
    toTime->setMaxLength(5);
    grid->addWidget(toTime, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* show = WithControlId(new QPushButton(QStringLiteral("&Anzeigen"), this), IDC_SHOW);
    show->setDefault(true);
    auto* close = WithControlId(new QPushButton(QStringLiteral("&Schließen"), this), platform::IDCANCEL);
    auto* help = WithControlId(new QPushButton(QStringLiteral("&Hilfe"), this), IDC_HELP);
    for (QPushButton* button : {show, close, help})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    QObject::connect(show, &QPushButton::clicked, this, [this] { OnShow(); });
    QObject::connect(close, &QPushButton::clicked, this, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });
}

int CDlgBenutzerdefiniert::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CDlgBenutzerdefiniert::OnInitDialog()
{
    unsigned long major = 0, minor = 0, build = 0;
    if (GetBrowserVersion(&major, &minor, &build) != 0)
        major = 0;
    const CSystemTime now = CSystemTime::GetNow();
    std::string date, time;
    if (major < 5) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%d.%d.%d", now.GetDay(), now.GetMonth(), now.GetYear());
        date = buffer;
        std::snprintf(buffer, sizeof buffer, "%02d:%02d", now.GetHour(), now.GetMinute());
        time = buffer;
    } else {
        const QLocale locale = QLocale::system();
        date = locale.toString(QDate(now.GetYear(), now.GetMonth(), now.GetDay()), QLocale::ShortFormat).toStdString();
        time = locale.toString(QTime(now.GetHour(), now.GetMinute(), now.GetSecond()), QLocale::ShortFormat)
                   .toStdString();
    }
    time = QString::fromStdString(time).left(5).toStdString();
    for (int id : {IDC_FROM_DATE, IDC_TO_DATE})
        WriteTextField(this, id, date);
    for (int id : {IDC_FROM_TIME, IDC_TO_TIME})
        WriteTextField(this, id, time);
}

void CDlgBenutzerdefiniert::OnShow()
{
    CSettings* settings = m_pSettings;
    CRechnungsprotokoll bill{CRechnungsprotokoll::DataFolderSource{
        [settings] { return settings ? settings->GetDataFolder() : std::string(); }}};
    bill.SetSortByProvider(m_sortByProvider != 0);
    if (!ReadTextField(this, IDC_FROM_DATE, m_fromDate) || !ReadTextField(this, IDC_FROM_TIME, m_fromTime, 5) ||
        !ReadTextField(this, IDC_TO_DATE, m_toDate) || !ReadTextField(this, IDC_TO_TIME, m_toTime, 5))
        return;
    const std::string title = KelpoStrings().GetString(kProgramTitle);
    int fromDay = 0, fromMonth = 0, fromYear = 0, toDay = 0, toMonth = 0, toYear = 0;
    if (!ParseBillDate(m_fromDate, fromDay, fromMonth, fromYear)) {
        platform::MessageBox(this, "Fehler bei der Eingebe des Datums bei \"Von\"", title, platform::MB_OK);
        return;
    }
    if (!ParseBillDate(m_toDate, toDay, toMonth, toYear)) {
        platform::MessageBox(this, "Fehler bei der Eingebe des Datums bei \"Bis\"", title, platform::MB_OK);
        return;
    }
    int fromHour = 0, fromMinute = 0, toHour = 0, toMinute = 0;
    if (!ParseBillTime(m_fromTime, fromHour, fromMinute)) {
        platform::MessageBox(this, "Fehler bei der Eingabe der Uhrzeit im Feld \"Von\"", title,
                             platform::MB_ICONEXCLAMATION);
        return;
    }
    const COleDateTime from(fromYear, fromMonth, fromDay, fromHour, fromMinute, 0);
    if (!ParseBillTime(m_toTime, toHour, toMinute)) {
        platform::MessageBox(this, "Fehler bei der Eingabe der Uhrzeit im Feld \"Bis\"", title,
                             platform::MB_ICONEXCLAMATION);
        return;
    }
    const COleDateTime to(toYear, toMonth, toDay, toHour, toMinute, 0);
    if (static_cast<double>(from) > static_cast<double>(to)) {
        platform::MessageBox(this, "Das Enddatum liegt vor dem Anfangsdatum", title, platform::MB_ICONEXCLAMATION);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = bill.GetRechnung(from, to);
    QApplication::restoreOverrideCursor();
    if (!written)
        platform::MessageBox(this, CPpg_Kosten::BillFailureText(bill), title, platform::MB_ICONERROR);
}

void CDlgBenutzerdefiniert::OnHelp()
{
    if (m_pSettings)
        ShowHelpContext(m_pSettings->GetProgramFolder(), kHelpContext);
}
