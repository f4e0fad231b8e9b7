#pragma once

#include <string>

#include "ui/RichTextDialog.h"

// The provider details for the older rich-text control. Callers always make
// this one; ShowModal runs the RichEdit 2.0 window instead when that control
// is usable. No markup, no localisation.
class CDlgProviderdetails_95 : public RichTextDialog {
    Q_OBJECT
public:
    explicit CDlgProviderdetails_95(QWidget* parent);

    void SetTitle(const std::string& title) { m_title = title; }
    void SetText(const std::string& text) { m_text = text; }
    void ShowModal();

protected:
    void OnInitDialog() override;

private:
    std::string m_title;
    std::string m_text;
};

// The provider details for RichEdit 2.0: read-only, links open in the
// browser and close the window. Made only by CDlgProviderdetails_95::ShowModal.
class CDlgProviderDetails : public RichTextDialog {
    Q_OBJECT
public:
    explicit CDlgProviderDetails(QWidget* parent);

    void SetTitle(const std::string& title) { m_title = title; }
    void SetText(const std::string& text) { m_text = text; }

protected:
    void OnInitDialog() override;

private:
    std::string m_title;
    std::string m_text;
};
