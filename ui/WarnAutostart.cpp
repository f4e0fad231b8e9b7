/*
 * Builds the window that lists new autostart entries and lets the user accept them, delete them or
 * leave them undecided. The constructor copies the entries, fills the list through the
 * autostartlist helpers and wires the buttons. OnApply and OnCancel both end in done(), which
 * writes the expert flag back and releases the window. Shows() lets the main window find a warning
 * already open for the same entries. Settings and protection are held by reference, so both must
 * outlive the window.
 */
#include "ui/WarnAutostart.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/Settings.h"
#include "protection/AutostartPlaces.h"
#include "protection/DialerProtection.h"
#include "ui/AutostartList.h"
#include "ui/DataExchange.h"

CWarnAutostart::CWarnAutostart(QWidget* parent, const std::vector<CAutostartValues>& entries, CSettings& settings,
                               protection::DialerProtection& protection)
    : QDialog(parent), m_entries(entries), m_settings(settings), m_protection(protection)
{
    setModal(false);
    setWindowTitle(QStringLiteral("Änderung des Autostart-Menüs"));
    auto* text = new QLabel(QStringLiteral("Eine Änderung in Ihrem Autostart-Menü wurde festgestellt. Es besteht die "
                                           "Möglichkeit, dass es sich um einen Dialer handelt.\nBitte überprüfen Sie "
                                           "die Einträge Ihres Autostart-Menüs."),
                            this);
    text->setWordWrap(true);
    m_list = autostartlist::CreateList(this, settings);
    auto* expert = WithControlId(new QCheckBox(QStringLiteral("&Expertenmodus aktivieren"), this),
                                 autostartlist::kExpertCheck);
    auto* deleteFile = WithControlId(new QPushButton(QStringLiteral("Datei löschen"), this), autostartlist::kDeleteFile);
    auto* deleteValue =
        WithControlId(new QPushButton(QStringLiteral("Registry-Eintrag löschen"), this), autostartlist::kDeleteValue);
    auto* apply = WithControlId(new QPushButton(QStringLiteral("Übernehmen"), this), IDC_APPLY);
    auto* cancel = WithControlId(new QPushButton(QStringLiteral("Abbrechen"), this), IDC_CANCEL);
    apply->setDefault(true);
    // In a dialog the focused push button takes Enter over unless autoDefault is off. Switched off
    // here, Enter stays with "Übernehmen" and cannot start a deletion.
    for (QPushButton* button : {deleteFile, deleteValue, cancel})
        button->setAutoDefault(false);
    connect(apply, &QPushButton::clicked, this, &CWarnAutostart::OnApply);
    connect(cancel, &QPushButton::clicked, this, &CWarnAutostart::OnCancel);
    connect(deleteFile, &QPushButton::clicked, this, [this] { autostartlist::DeleteSelectedFile(this, m_list, false); });
    connect(deleteValue, &QPushButton::clicked, this,
            [this] { autostartlist::DeleteSelectedValue(this, m_list, false); });
    // The flag is kept in m_expert from here on; done() is where it goes back to the settings.
    connect(expert, &QCheckBox::toggled, this, [this] { m_expert = autostartlist::OnExpertChanged(this, m_settings); });

    auto* tools = new QHBoxLayout;
    tools->addWidget(expert);
    tools->addStretch();
    tools->addWidget(deleteFile);
    tools->addWidget(deleteValue);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_list);
    layout->addLayout(tools);
    layout->addLayout(buttons);
    ResizeWithinScreen(this, {720, 320});

    m_expert = m_settings.GetExpertMode();
    for (const CAutostartValues& entry : m_entries)
        autostartlist::AddRow(m_list, entry);
    deleteFile->setEnabled(false);
    deleteValue->setEnabled(false);
    {
        // Ticking the box emits toggled, which would run OnExpertChanged as if the user had
        // clicked. ShowExpertButtons below brings the buttons in line with the flag instead.
        const QSignalBlocker quiet(expert);
        expert->setChecked(m_expert != 0);
    }
    autostartlist::ShowExpertButtons(this, m_expert != 0);
}

bool CWarnAutostart::Shows(const std::vector<CAutostartValues>& entries) const
{
    // Length and order count as well: a window opened for A, B does not match B, A, nor A alone.
    return std::equal(m_entries.begin(), m_entries.end(), entries.begin(), entries.end(), protection::SameAutostart);
}

void CWarnAutostart::OnApply()
{
    m_protection.TakePresentAutostartsAsKnown();
    accept();
}

void CWarnAutostart::OnCancel() { reject(); }

void CWarnAutostart::done(int result)
{
    m_settings.SetExpertMode(m_expert);
    QDialog::done(result);
    // This can run inside the click signal of one of the window's own buttons. A plain delete
    // would destroy the button during its signal; deleteLater waits for the event loop.
    deleteLater();
}
