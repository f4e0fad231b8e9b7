#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QSize>
#include <QString>
#include <map>

// A word-wrapped text whose height for a width is laid out once per width.
// A dialog's layout asks its wrapped texts for the same width again and
// again (the dialog's fit, its layout's activation, its show), and a label
// lays its whole text out anew for each answer: hundreds of characters
// shaped each time. The heights are kept with everything they depend on,
// and asked afresh when any of it differs (a screen of another density
// gives the same font other metrics); a label that is not plain text
// (rich text, a picture, a buddy's shortcut) answers as any label does.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget* parent = nullptr);
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    // The font is resolved anew for the density of a new screen, while it
    // compares equal to the one before.
    void changeEvent(QEvent* event) override;

private:
    // What a plain text's height for a width is made of.
    struct Inputs {
        QString text;
        QFont font;
        int alignment = 0;
        int margin = 0;
        int indent = 0;
        int frameWidth = 0;
        QMargins contents;
        QSize minimum;
        QSize maximum;
        int direction = 0;
        const void* style = nullptr;
        int dpiX = 0;
        int dpiY = 0;
        bool operator==(const Inputs&) const = default;
    };
    bool PlainText() const;
    Inputs Current() const;

    mutable Inputs m_measured;
    mutable std::map<int, int> m_heights;
};
