#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QAbstractButton>

#include "foundation/Settings.h"
#include "tests/foundation/SettingsTestFixture.h"
#include "tests/ui/FreeMinutesTestHost.h"
#include "ui/DlgPop3.h"

namespace {

using uidialogtest::Enabled;
using uidialogtest::Press;
using uidialogtest::Text;
using uidialogtest::Type;
using uidialogtest::Visible;

bool Checked(QWidget* dialog, int id) { return qobject_cast<QAbstractButton*>(FindControl(dialog, id))->isChecked(); }

class DlgPop3Test : public settingstest::ProgramFolderTest {
protected:
    void Configure(int mailRequest, int ssl)
    {
        WriteConfig(std::string(settingstest::kMinimalConfig) + "[POP]\npopEnabled=1\npopSSLEnabled=" + std::to_string(ssl) +
                    "\nmailRequestEnabled=" + std::to_string(mailRequest) + "\n");
        settings = std::make_unique<CSettings>();
    }
    std::string Stored(const char* name)
    {
        return settings->ReadUserString(name) ? settings->GetLastValue() : std::string("<none>");
    }
    std::unique_ptr<CSettings> settings;
};

TEST_F(DlgPop3Test, WebMailModeWithoutWebMailInTheConfigurationStoresPlainCheck)
{
    Configure(0, 1);
    settings->SetPOP3("2");
    CDlgPop3 dlg;
    dlg.SetSettings(settings.get());
    dlg.show();
    EXPECT_TRUE(Checked(&dlg, CDlgPop3::IDC_CHECK));
    EXPECT_FALSE(Checked(&dlg, CDlgPop3::IDC_WEBMAIL));
    EXPECT_FALSE(Enabled(&dlg, CDlgPop3::IDC_WEBMAIL));
    Press(&dlg, platform::IDOK);
    EXPECT_EQ(Stored("POP3"), "1");
}

TEST_F(DlgPop3Test, WebMailModeIsShownAndKept)
{
    Configure(1, 1);
    settings->SetPOP3("2");
    CDlgPop3 dlg;
    dlg.SetSettings(settings.get());
    dlg.show();
    EXPECT_TRUE(Checked(&dlg, CDlgPop3::IDC_WEBMAIL));
    EXPECT_TRUE(Enabled(&dlg, CDlgPop3::IDC_WEBMAIL));
    Press(&dlg, CDlgPop3::IDC_CHECK);  // off: the web mailbox goes with it
    EXPECT_FALSE(Enabled(&dlg, CDlgPop3::IDC_WEBMAIL));
    Press(&dlg, CDlgPop3::IDC_CHECK);
    EXPECT_TRUE(Enabled(&dlg, CDlgPop3::IDC_WEBMAIL));
    Press(&dlg, platform::IDOK);
    EXPECT_EQ(Stored("POP3"), "2");
}

TEST_F(DlgPop3Test, ClearingSaveDeletesThePasswordAndAnEmptyUserBecomesBenutzer)
{
    Configure(1, 0);
    settings->SetPOP3("1");
    settings->SetPOPSpeichern("1");
    settings->SetDefaultBit("geheim");
    settings->SetSSLLogin(1);
    CDlgPop3 dlg;
    dlg.SetSettings(settings.get());
    dlg.show();
    EXPECT_EQ(Text(&dlg, CDlgPop3::IDC_USER), "Benutzer");
    EXPECT_EQ(Text(&dlg, CDlgPop3::IDC_PASSWORD), "geheim");
    EXPECT_FALSE(Visible(&dlg, CDlgPop3::IDC_SSL));
    Type(&dlg, CDlgPop3::IDC_USER, "");
    Press(&dlg, CDlgPop3::IDC_SAVE);
    Press(&dlg, platform::IDOK);
    EXPECT_EQ(settings->GetPOP3Postfach(), "Benutzer");
    EXPECT_EQ(settings->GetDefaultBit(), "");
    EXPECT_EQ(settings->GetPOPSpeichern(), "0");
}

TEST_F(DlgPop3Test, PromptShowsTheUserAndReturnsWhatWasTyped)
{
    Configure(1, 1);
    CDlgPop3Abfrage prompt(nullptr, settings.get());
    prompt.m_userName = "alice";
    prompt.show();
    EXPECT_EQ(Text(&prompt, CDlgPop3Abfrage::IDC_USER), "alice");
    Type(&prompt, CDlgPop3Abfrage::IDC_PASSWORD, "pw");
    Press(&prompt, CDlgPop3Abfrage::IDC_SAVE);
    Press(&prompt, platform::IDOK);
    EXPECT_EQ(prompt.m_password, "pw");
    EXPECT_TRUE(prompt.m_savePassword);
}

}  // namespace
