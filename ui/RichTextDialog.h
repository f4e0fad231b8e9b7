#pragma once

#include <string>

#include <QDialog>
#include <QString>

class QTextEdit;
class QUrl;

// What the message and provider-details windows share: a rich-text control
// above one OK button. The windows for RichEdit 2.0 get the program's own
// control (read-only, links that open in the browser and close the window)
// and the window icon; those for the older control a plain editable one.
class RichTextDialog : public QDialog {
    Q_OBJECT
public:
    // controlId: the rich-text control's id in the dialog.
    RichTextDialog(QWidget* parent, bool richEdit20, int controlId, const QString& templateTitle);

    bool IsRichEdit20() const { return m_richEdit20; }
    QTextEdit* RichText() const { return m_richText; }
    // Plain text in; URL detection marks the links of the newer control.
    void SetControlText(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Runs once, before the window is first shown.
    virtual void OnInitDialog() = 0;
    // Version 2.0: the icon, link clicks, URL detection, read-only.
    void PrepareRichEdit20();

private:
    void OpenLink(const QUrl& link);

    bool m_richEdit20;
    bool m_initialised = false;
    QTextEdit* m_richText = nullptr;
};
