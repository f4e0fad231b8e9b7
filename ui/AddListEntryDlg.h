#pragma once

#include <string>

#include <QDialog>

// The two small input dialogs of the protection settings. Both have one
// layout of two edits: 1190 with the first text, 1192 with the second.
// What could not be stored in the list the dialog edits is refused with a
// box, and the dialog stays open.
class CTwoTextDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int { IDC_FIRST = 1190, IDC_SECOND = 1192 };

    // The texts of the last OK: edit 1190, edit 1192.
    const std::string& GetFirst() const { return m_first; }
    const std::string& GetSecond() const { return m_second; }
    int DoModal();
    void accept() override;

protected:
    CTwoTextDlg(QWidget* parent, const QString& caption, const QString& firstLabel, const QString& secondLabel,
                const std::string& first, const std::string& second, bool secondFirst);
    // The text of the refusal, empty when both texts fit.
    virtual std::string Refusal(const std::string& first, const std::string& second) const = 0;

private:
    std::string m_first;
    std::string m_second;
};

// Dialog 206: an allowed number with its name.
class CAddNumber : public CTwoTextDlg {
    Q_OBJECT
public:
    CAddNumber(QWidget* parent, const std::string& name, const std::string& number);
    std::string GetName() const { return GetFirst(); }
    std::string GetNumber() const { return GetSecond(); }

protected:
    std::string Refusal(const std::string& first, const std::string& second) const override;
};

// Dialog 5533: a dialer prefix with its description.
class CAddPresel : public CTwoTextDlg {
    Q_OBJECT
public:
    CAddPresel(QWidget* parent, const std::string& description, const std::string& prefix);
    std::string GetDescription() const { return GetFirst(); }
    std::string GetPrefix() const { return GetSecond(); }

protected:
    std::string Refusal(const std::string& first, const std::string& second) const override;
};
