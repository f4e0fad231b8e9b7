#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "platform/MessageTarget.h"
#include "updater/UpdateFile.h"

class CQorUpdApp;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// Every component of the catalogue with local and remote version, start
// mode and size; the user picks what to install and may close or end a
// component's process.
class CQorExpertDlg : public QDialog, public platform::MessageTarget {
public:
    enum : int { kProduct = 513, kList = 502, kSize = 506, kRefresh = 503, kStart = 500, kSendClose = 504, kKill = 501 };

    CQorExpertDlg(CQorUpdApp& app, QWidget* parent = nullptr);
    ~CQorExpertDlg() override;
    void SetCatalogue(std::vector<CUpdateFile>* catalogue) { m_catalogue = catalogue; }
    int DoModal();

    void FillList();
    void OnStartUpdate();
    void OnRefresh();
    void OnKill();
    void OnSendClose();
    void UpdateSize();

    // WM_COMMAND IDCANCEL closes it, as the resident dialog's "Beenden" asks.
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

    // For tests.
    QTreeWidget* List() const { return m_list; }
    std::string SizeText() const;
    static std::string InfoTip(const CUpdateFile& component);

private:
    void OnInitDialog();
    CUpdateFile* Selected() const;

    CQorUpdApp& m_app;
    std::vector<CUpdateFile>* m_catalogue = nullptr;
    QLabel* m_product;
    QTreeWidget* m_list;
    QLabel* m_size;
    bool m_filling = false;
};
