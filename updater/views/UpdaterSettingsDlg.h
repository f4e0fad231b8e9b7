#pragma once

#include <QDialog>

class QCheckBox;
class CQorUpdApp;

namespace updater {

// The updater's own settings dialog (nothing in common with the dialer's
// settings object): whether the updater starts with the session, in resident
// mode, through a startup shortcut.
class CSettings : public QDialog {
public:
    enum : int { kAutoStart = 524 };
    CSettings(CQorUpdApp& app, QWidget* parent = nullptr);
    ~CSettings() override;

    void SetAutoStart(bool on);
    bool GetAutoStart() const;
    void accept() override;

    // The startup shortcut's file and its target program.
    static std::string StartupLinkPath(int osClass);
    static std::string UpdaterTarget();

private:
    CQorUpdApp& m_app;
    QCheckBox* m_autoStart;
};

}  // namespace updater
