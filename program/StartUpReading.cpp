/*
 * Reads both hives and then the library's trace setting, in that order, on a thread that the
 * constructor starts and Wait joins.
 */
#include "program/StartUpReading.h"

#include "brindl/BrindlApp.h"
#include "platform/RegistryHive.h"

StartUpReading::StartUpReading()
    : m_thread([] {
          int32_t status = 0;
          // The cache keeps them open for the program's later reads.
          platform::RegistryHive::Get(platform::HiveRoot::LocalMachine, status);
          platform::RegistryHive::Get(platform::HiveRoot::CurrentUser, status);
          CBrindlApp::GetTrace();
      })
{
}

// Destroying a std::thread that is still joinable ends the program, so the join happens here at
// the latest; after an earlier Wait it does nothing.
StartUpReading::~StartUpReading() { Wait(); }

void StartUpReading::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
