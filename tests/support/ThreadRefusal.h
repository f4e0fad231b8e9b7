#pragma once

#include <cstddef>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace testsupport {

// While one lives, every new thread of the process is refused, as on a
// machine at its process limit or without memory for one more stack: the
// default stack asked for is larger than any machine has. Refused() tells
// whether this machine refuses it indeed (one that overcommits without
// bound may give it); a test skips itself where not.
class ThreadRefusal {
public:
    ThreadRefusal()
    {
        m_saved = pthread_getattr_default_np(&m_defaults) == 0;
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 46);
        m_set = m_saved && pthread_setattr_default_np(&huge) == 0;
        pthread_attr_destroy(&huge);
        if (!m_set)
            return;
        try {
            std::thread([] {}).join();
        } catch (const std::system_error&) {
            m_refused = true;
        }
    }
    ~ThreadRefusal()
    {
        if (m_set)
            pthread_setattr_default_np(&m_defaults);
        if (m_saved)
            pthread_attr_destroy(&m_defaults);
    }
    ThreadRefusal(const ThreadRefusal&) = delete;
    ThreadRefusal& operator=(const ThreadRefusal&) = delete;

    bool Refused() const { return m_refused; }

private:
    pthread_attr_t m_defaults{};
    bool m_saved = false;
    bool m_set = false;
    bool m_refused = false;
};

}  // namespace testsupport
