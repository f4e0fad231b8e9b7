#pragma once

#include <cstdint>
#include <optional>
#include <string>

// FormatMessage from the system's message table: the texts a German Windows
// gives for the Win32 error codes the programs can meet. Codes the table
// does not hold have no text, so callers reach their own fallback.
namespace platform {

std::optional<std::string> SystemMessageText(uint32_t code);

}  // namespace platform
