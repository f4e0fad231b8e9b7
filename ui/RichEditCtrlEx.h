#pragma once

#include <QString>
#include <QTextBrowser>

// RichEdit 2.0, the rich-text control the message windows prefer. Qt's text
// browser is always there; the Windows name "RICHED20.DLL" stands for it, so
// marking that library absent (platform/Library.h) gives the windows of the
// older control.
//
// Loads it once for the process at start-up; true when it is usable. The
// answer stays for the life of the process.
bool InitRichEdit20();
// What InitRichEdit20 answered; false before it ran.
bool IsRichEdit20Initialized();
// Whether the library loads now (the message windows ask again each time).
bool LoadRichEdit20();

// The program's rich-text control: read-only text whose web addresses,
// once automatic URL detection is on, are links that report clicks.
class CRichEditCtrlEx : public QTextBrowser {
    Q_OBJECT
public:
    explicit CRichEditCtrlEx(QWidget* parent = nullptr);

    // Marks web addresses in the text as links, now and for every text set
    // through SetWindowText.
    void SetAutoURLDetect(bool on);
    bool GetAutoURLDetect() const { return m_autoUrl; }
    // Plain text in, formatting cleared.
    void SetWindowText(const QString& text);

    // Character ranges [start, end) of the text that are links.
    struct LinkRange {
        int start;
        int end;
        QString url;
    };
    static QList<LinkRange> FindUrls(const QString& text);

private:
    void MarkUrls();

    bool m_autoUrl = false;
};
