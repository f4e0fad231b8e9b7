#pragma once

#include <functional>
#include <thread>

#include <QObject>

// Suspend and resume as the login manager announces them on the system bus
// (logind's PrepareForSleep): once before the machine sleeps, once after it
// woke. Where no system bus runs, nothing is announced.
class SleepWatch : public QObject {
    Q_OBJECT
public:
    // onChange runs on the thread the watch is made on, with true before
    // the sleep and false after it.
    explicit SleepWatch(std::function<void(bool sleeping)> onChange);
    ~SleepWatch() override;
    SleepWatch(const SleepWatch&) = delete;
    SleepWatch& operator=(const SleepWatch&) = delete;

    // Until the watch listens, or knows there is nothing to listen to.
    void Wait();

private slots:
    void OnPrepareForSleep(bool sleeping);

private:
    void Listen();

    std::function<void(bool)> m_onChange;
    bool m_listening = false;
    std::thread m_thread;
};
