// The controls of the main window, at the places of its dialog template.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/gui/ControlId.h"
#include "foundation/gui/DialogFont.h"
#include "foundation/gui/DialogTemplate.h"
#include "ui/HyperLink.h"
#include "ui/SortListCtrl.h"
#include "ui/Vorlando2xDlg.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 560;

// Creates the controls of a window onto its template.
class TemplateBuilder {
public:
    TemplateBuilder(QWidget* window, QSize size) : m_window(window), m_layout(window, size) {}

    template <class Control>
    Control* Place(Control* control, int controlId, const QRect& place)
    {
        m_layout.Place(control, place);
        if (controlId != 0)
            SetControlId(control, controlId);
        return control;
    }
    QLabel* Label(int controlId, const char* text, const QRect& place)
    {
        return Place(new QLabel(QString::fromUtf8(text), m_window), controlId, place);
    }
    QPushButton* Button(int controlId, const char* text, const QRect& place)
    {
        auto* button = Place(new QPushButton(QString::fromUtf8(text), m_window), controlId, place);
        // Return presses the button that has the focus; elsewhere it is
        // the window's default, "&Verbinden".
        button->setAutoDefault(true);
        return button;
    }
    DialogTemplate& Layout() { return m_layout; }

private:
    QWidget* m_window;
    DialogTemplate m_layout;
};

}  // namespace

void CVorlando2xDlg::CreateControls()
{
    setFont(QFont(kWindowFace, 8));
    TemplateBuilder ui(this, {kWidth, kHeight});

    ui.Label(IDC_LOGO, "", {10, 8, 240, 58});
    ui.Label(IDC_BRISKO, "", {290, 8, 100, 58});
    ui.Label(1247, "... für Sie auf der Suche nach den", {10, 70, 260, 14});
    ui.Label(1219, "günstigsten Internet-Tarifen", {10, 84, 260, 14});
    ui.Label(1248, "der Galaxie!", {10, 98, 260, 14});
    ui.Label(IDC_VERSION, "Version 3.1", {290, 98, 100, 14});
    ui.Button(IDC_TEST, "Test", {290, 70, 60, 22});

    ui.Place(new QGroupBox(QStringLiteral("Anbieterinformationen"), this), 0, {6, 116, 388, 238});
    m_providerList = ui.Place(new CSortListCtrl(this), IDC_PROVIDERLIST, {14, 134, 290, 150});
    ui.Button(IDC_QUICKTEST, "&Quick-Test", {312, 134, 74, 24});
    ui.Button(IDC_DETAILS, "&Details", {312, 164, 74, 24});
    ui.Button(IDC_EDIT_LOGIN, "&Ändern", {312, 194, 74, 24})->setEnabled(false);
    ui.Label(0, "  A - Anmeldepflicht    |    R - Registriert     |     F - Freiminuten", {14, 288, 372, 14});
    ui.Label(0, "Takt (s):", {14, 308, 50, 14});
    ui.Label(IDC_TAKT, "1", {66, 308, 40, 14});
    ui.Label(0, "Einwahl:", {112, 308, 50, 14});
    ui.Label(IDC_EINWAHL, "0 Ct", {164, 308, 50, 14});
    ui.Label(IDC_VALID_LABEL, "gültig bis:", {220, 308, 60, 14});
    ui.Label(IDC_VALID, "", {282, 308, 104, 14});

    ui.Place(new QGroupBox(QStringLiteral("Aktuelle Verbindung"), this), IDC_CONNECTION_GROUP, {6, 358, 388, 118});
    // As wide as the group: the dial progress names the provider, and the
    // provider-test button beside the field is hidden while it shows.
    ui.Label(IDC_INFOFELD, "InfoFeld 1", {14, 376, 372, 14});
    ui.Label(IDC_STATUS, "Nicht verbunden", {14, 392, 280, 14});
    // Three lines in the window's font: the online fields below are hidden
    // while it shows.
    auto* notice = ui.Label(IDC_NOT_CURRENT, "Static", {14, 376, 280, 56});
    notice->setWordWrap(true);
    notice->hide();
    ui.Button(IDC_PROVIDERTEST, "Aktivieren", {300, 374, 86, 22});
    struct OnlineField {
        int id;
        const char* text;
        QRect place;
    };
    const OnlineField online[] = {
        {1127, "Online-Zeit:", {14, 410, 80, 14}},  {1128, "00:00:00", {96, 410, 60, 14}},
        {1131, "Stunden", {158, 410, 50, 14}},      {1129, "Preis/Min:", {214, 410, 70, 14}},
        {1130, "2.5 Ct", {286, 410, 70, 14}},       {1125, "Online-Kosten:", {14, 428, 80, 14}},
        {1126, "200.000", {96, 428, 60, 14}},       {1132, "EUR", {158, 428, 50, 14}},
        {1121, "Takt(s):", {214, 428, 70, 14}},     {1124, "180", {286, 428, 70, 14}},
        {1122, "Einwahl: ", {214, 446, 70, 14}},    {1123, "6.6 Ct", {286, 446, 70, 14}},
    };
    for (const OnlineField& field : online)
        ui.Label(field.id, field.text, field.place)->hide();

    ui.Place(new QGroupBox(this), IDC_BUNDLING_GROUP, {6, 478, 388, 26});
    ui.Place(new QCheckBox(QStringLiteral("doppelt so schnell surfen"), this), IDC_BUNDLING, {14, 482, 200, 18});
    m_bundlingLink = ui.Place(new CHyperLink(this), IDC_BUNDLING_INFO, {220, 482, 80, 18});
    m_bundlingLink->SetLinkText("mehr Info");

    auto* connect = ui.Button(IDC_CONNECT, "&Verbinden", {6, 510, 62, 24});
    connect->setDefault(true);
    auto* hangUp = ui.Button(IDC_HANGUP, "&Trennen", {71, 510, 62, 24});
    hangUp->setEnabled(false);
    // While dialing the button cancels.
    ui.Layout().AlsoShows(hangUp, QStringLiteral("&Abbrechen"));
    ui.Button(IDC_OPTIONS, "&Optionen", {136, 510, 62, 24});
    ui.Button(IDC_COSTS, "&Kosten", {201, 510, 62, 24});
    ui.Button(IDC_QUIT, "&Beenden", {266, 510, 62, 24});
    ui.Button(IDC_HELP, "&Hilfe", {331, 510, 63, 24});
    m_recommendLink = ui.Place(new CHyperLink(this), IDC_RECOMMEND, {6, 540, 200, 16});
    m_recommendLink->SetLinkText("Vorlando weiterempfehlen");

    // The recommendation panel lies below the window's closed height.
    ui.Place(new QGroupBox(QStringLiteral("Vorlando weiterempfehlen"), this), 0, {6, 562, 388, 124});
    const std::pair<int, const char*> fields[] = {
        {IDC_REC_NAME, "Name des Empfängers:"},
        {IDC_REC_MAIL, "E-Mail-Adresse des Empfängers:"},
        {IDC_SENDER_NAME, "Name des Absenders:"},
        {IDC_SENDER_MAIL, "E-Mail Adresse des Absenders:"},
    };
    int y = 578;
    for (const auto& [id, text] : fields) {
        ui.Label(0, text, {14, y, 170, 18});
        ui.Place(new QLineEdit(this), id, {186, y, 200, 18});
        y += 22;
    }
    ui.Button(IDC_REC_SEND, "Senden", {186, y, 62, 22});
    ui.Button(IDC_REC_CANCEL, "Abbrechen", {255, y, 62, 22});
    ui.Button(IDC_REC_PREVIEW, "Vorschau", {324, y, 62, 22});
    ui.Layout().Apply();
}
