#pragma once

#include <functional>
#include <string>

#include <QColor>
#include <QLabel>

// A static text turned into a link: underlined, hand cursor, a hover colour
// while the mouse is over it and a visited colour after the first click. A
// click opens a web address or a help topic, or only tells the owner.
class CHyperLink : public QLabel {
    Q_OBJECT
public:
    enum Mode { kModeCallback = 0, kModeUrl = 1, kModeHelp = 2 };
    // The control, the user value given with the callback, a text (always
    // empty for a click).
    using Callback = std::function<void(CHyperLink* link, void* user, const std::string& text)>;

    explicit CHyperLink(QWidget* parent = nullptr);

    void SetCallback(Callback callback, void* user);
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    void SetUrl(const std::string& url) { m_url = url; }
    // The help topic opens as the page "<context>.html" in the folder named
    // after the help file beside it ("VorlandoHilfe.chm" -> "VorlandoHilfe/").
    void SetHelpTopic(const std::string& helpFile, int contextId);
    // Shows the text and sizes the control to it, keeping its position.
    void SetLinkText(const std::string& text);
    std::string GetLinkText() const { return m_linkText; }

    bool IsVisited() const { return m_visited; }
    bool IsHover() const { return m_hover; }
    // The colour the text is drawn in now.
    QColor CurrentColour() const;

    // The page a help topic opens.
    static std::string HelpTopicPage(const std::string& helpFile, int contextId);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Clicked();
    void SetHover(bool hover);
    void UpdateColour();

    bool m_hover = false;
    bool m_visited = false;
    std::string m_linkText;
    std::string m_url;
    QColor m_hoverColour{100, 100, 255};
    QColor m_normalColour{0, 0, 255};
    QColor m_visitedColour{0, 0, 255};
    std::string m_helpFile;
    int m_helpContext = 0;
    Callback m_callback;
    void* m_user = nullptr;
    int m_mode = kModeCallback;
};
