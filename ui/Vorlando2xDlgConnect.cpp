// Connect, hang-up and quit around the dial controller.
#include "foundation/Trace.h"
#include "ui/Vorlando2xDlg.h"

void CVorlando2xDlg::CreateDialController() {}
void CVorlando2xDlg::DestroyDialController() {}
void CVorlando2xDlg::RefreshProviderList(platform::WPARAM, platform::LPARAM) {}
void CVorlando2xDlg::ShowTarifInfo() {}
void CVorlando2xDlg::SetRecommendationEnabled(bool) {}
bool CVorlando2xDlg::IsConnected() { return false; }
void CVorlando2xDlg::StoreWatchedLists() {}
void CVorlando2xDlg::ShowProviderTestState() {}
void CVorlando2xDlg::OnVerbinden() {}
void CVorlando2xDlg::OnTrennen() {}
void CVorlando2xDlg::OnCancel() {}
void CVorlando2xDlg::OnCancelWithoutDisconnect()
{
    CloseChildDialogs();
    if (m_quitWithoutQuestionDone)
        return;
    m_quitWithoutQuestionDone = true;
    ReleaseConnectedMutex();
    EndDialog(2);
}
void CVorlando2xDlg::OnRemoteReconnect() {}
void CVorlando2xDlg::OnRemoteDialEntry() {}
void CVorlando2xDlg::OnRemoteHangup() {}
void CVorlando2xDlg::OnRemoteQuit() {}
platform::LRESULT CVorlando2xDlg::OnTimeChange() { return 0; }
void CVorlando2xDlg::OnTimeServerResult(platform::WPARAM, platform::LPARAM) {}
void CVorlando2xDlg::OnDialProgress(int, platform::WPARAM, platform::LPARAM) {}
void CVorlando2xDlg::OnAutoConnect() {}
