#pragma once

#include <QWidget>

class QLineEdit;

// Up and down arrows beside an edit, its "buddy": each step reads the
// buddy's number, moves it by one within the range and writes it back.
// As with the Windows control, the range does not hold the edit to it: the
// user can still type any text there, and the dialog checks it on OK. The
// up and down arrow keys in the buddy step it as the arrows do; the arrows
// stand as high as the buddy, beside it.
class CSpinButtonCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CSpinButtonCtrl(QWidget* parent = nullptr);

    void SetBuddy(QLineEdit* buddy);
    QLineEdit* GetBuddy() const { return m_buddy; }
    void SetRange(int lower, int upper);
    int GetLower() const { return m_lower; }
    int GetUpper() const { return m_upper; }
    // The buddy's number held to the range (the lower end when it is none).
    int GetPos() const;
    void StepBy(int steps);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_buddy = nullptr;
    int m_lower = 0;
    int m_upper = 100;
};
