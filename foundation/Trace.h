#pragma once

#include <string>

// The dialer's one diagnostic writer. Off unless switched on (the "Trace"
// and "TraceFile" values read at start-up); the disabled writer costs one test.
// "\n" and "\r" written as two characters in the format become line breaks;
// never pass outside text as the format, and never trace a password.
int TraceMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace trace {

// Set once at start-up from the registry; read by every TraceMessage.
void Configure(bool enabled, const std::string& traceFile);
bool Enabled();
// The module name written into each line; defaults to the program's file name.
void SetModuleName(const std::string& name);

}  // namespace trace
