#pragma once

#include <functional>
#include <string>

// The debugger output (OutputDebugString). Standard error unless a test
// captures it.
namespace platform {

void DebugOutput(const std::string& text);

// Replaces the sink; an empty function restores standard error.
void SetDebugSink(std::function<void(const std::string&)> sink);

}  // namespace platform
