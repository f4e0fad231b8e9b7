#pragma once

#include <QWidget>
#include <functional>

// The skinned picture shown over the main window while it initialises. At
// most one exists; it deletes itself when it is destroyed. Keys and clicks
// do not close it.
class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    static void EnableSplash(bool enable);
    // Nothing when the splash is not allowed or one is shown already.
    static void ShowSplash(QWidget* mainWindow);
    // Keeps the splash between one and two seconds from this call, then
    // destroys it; returns at once without one. Blocks the calling thread.
    // `meanwhile` runs first, inside that time, splash or not: work that is
    // due next anyway takes the wait's place instead of following it.
    static void CloseAfterMinimum(const std::function<void()>& meanwhile = {});
    // The one splash window, or null.
    static CSplashWnd* Current();

    ~CSplashWnd() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit CSplashWnd(QWidget* owner);
};
