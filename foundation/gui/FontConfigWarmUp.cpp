/*
 * Runs FcInit on its own thread, which Wait or the destructor joins once.
 */
#include "foundation/gui/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

FontConfigWarmUp::FontConfigWarmUp() : m_thread([] { FcInit(); }) {}

FontConfigWarmUp::~FontConfigWarmUp() { Wait(); }

void FontConfigWarmUp::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
