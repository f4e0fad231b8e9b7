#pragma once

#include <string>
#include <vector>

#include <QDialog>

class QListWidget;
class QPushButton;

// The lines of the run's log, with "Save..." into a text file.
class CErrorReport : public QDialog {
public:
    enum : int { kList = 517, kSave = 509 };
    CErrorReport(QWidget* parent, std::vector<std::string> lines);
    ~CErrorReport() override;
    int Count() const;
    // Writes the log to the file; what "Save..." does after its file box.
    bool SaveTo(const std::string& file) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSave();

    std::vector<std::string> m_lines;
    QListWidget* m_list;
    QPushButton* m_save;
    QPushButton* m_ok;
};
