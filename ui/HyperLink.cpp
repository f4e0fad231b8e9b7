/*
 * Makes a label look like a link and turns a left click on it into the action its mode selects.
 * Mouse events lead to SetHover and Clicked, which change a flag and call UpdateColour to put the
 * colour from CurrentColour into the palette. Mode, target and callback are just stored and are
 * read at the click, so they can be set in any order.
 */
#include "ui/HyperLink.h"

#include <filesystem>

#include <QApplication>
#include <QMouseEvent>

#include "foundation/Trace.h"
#include "platform/Shell.h"

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent)
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    // Qt always has the hand cursor, so the system's help program is never
    // needed as its source.
    setCursor(Qt::PointingHandCursor);
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setTextFormat(Qt::PlainText);
    UpdateColour();
}

void CHyperLink::SetCallback(Callback callback, void* user)
{
    m_callback = std::move(callback);
    m_user = user;
}

void CHyperLink::SetHelpTopic(const std::string& helpFile, int contextId)
{
    m_helpFile = helpFile;
    m_helpContext = contextId;
}

void CHyperLink::SetLinkText(const std::string& text)
{
    m_linkText = text;
    const QString qtext = QString::fromStdString(text);
    const QSize extent = fontMetrics().size(Qt::TextSingleLine, qtext);
    // Leaves a small margin: a text of 100 by 16 pixels gives a control of 104 by 18.
    resize(extent.width() + 4, extent.height() + 2);
    setText(qtext);
}

QColor CHyperLink::CurrentColour() const
{
    // Visited wins over hover, so after the first click the hover colour is no longer seen.
    if (m_visited)
        return m_visitedColour;
    return m_hover ? m_hoverColour : m_normalColour;
}

std::string CHyperLink::HelpTopicPage(const std::string& helpFile, int contextId)
{
    std::filesystem::path file(helpFile);
    // "help/Abc.chm" with context 12 gives "help/Abc/12.html".
    return (file.parent_path() / file.stem() / (std::to_string(contextId) + ".html")).string();
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    // With a button held, moves arrive from outside the label too, hence the test.
    SetHover(rect().contains(event->position().toPoint()));
    QLabel::mouseMoveEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event)
{
    SetHover(false);
    QLabel::leaveEvent(event);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Releasing outside the label cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Clicked();
}

void CHyperLink::Clicked()
{
    if (m_mode == kModeUrl) {
        if (!platform::ShellOpen(m_url))
            TraceMessage("HyperLink: cannot open the web address");
    } else if (m_mode == kModeHelp) {
        if (!platform::ShellOpen(HelpTopicPage(m_helpFile, m_helpContext)))
            TraceMessage("HyperLink: cannot open help context %d", m_helpContext);
    }
    // Runs in every mode, even when opening failed. Members are used afterwards, so the callback
    // must leave this link alive.
    if (m_callback)
        m_callback(this, m_user, std::string());
    m_visited = true;
    UpdateColour();
    repaint();
}

void CHyperLink::SetHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    UpdateColour();
    update();
}

void CHyperLink::UpdateColour()
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, CurrentColour());
    // A disabled link looks like any other disabled text, not like a link.
    colours.setColor(QPalette::Disabled, QPalette::WindowText,
                     QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    setPalette(colours);
    setAutoFillBackground(false);
}
