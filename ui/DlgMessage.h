#pragma once

#include <string>

#include "foundation/KelpoStrings.h"
#include "ui/RichTextDialog.h"

// The message window (daily tip, notices, help texts) for the older
// rich-text control. Callers always make this one; ShowModal runs the
// RichEdit 2.0 window instead when that control is usable. Texts may carry
// "\b" and "\v" marker pairs around bold and underlined passages.
class CDlgMessage_95 : public RichTextDialog {
    Q_OBJECT
public:
    CDlgMessage_95(QWidget* parent, const std::string& title);

    void SetText(const std::string& text) { m_text = text; }
    void SetHelpMode(int helpMode) { m_helpMode = helpMode; }
    // The argument is not used.
    void ShowModal(int unused = 0);

protected:
    void OnInitDialog() override;

private:
    QWidget* m_parent;
    int m_helpMode = 0;
    std::string m_text;
    std::string m_title;
    KelpoStrings m_strings;
};

// The message window for RichEdit 2.0: read-only, links open in the browser.
// Made only by CDlgMessage_95::ShowModal, with the markup converted.
class CDlgMessage : public RichTextDialog {
    Q_OBJECT
public:
    CDlgMessage(QWidget* parent, const std::string& title);

    void SetText(const std::string& text) { m_text = text; }
    void SetHelpMode(int helpMode) { m_helpMode = helpMode; }

protected:
    void OnInitDialog() override;

private:
    std::string m_text;
    std::string m_title;
    int m_helpMode = 0;
    KelpoStrings m_strings;
};
