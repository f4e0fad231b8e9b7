#pragma once

#include <string>
#include <string_view>

#include "foundation/Md5.h"

// Base64 of RFC 4648 (standard alphabet, "=" fill, no line breaks).
std::string Base64Encode(std::string_view bytes);
// The form for a digest: always 24 characters ending in "==".
std::string Base64Encode(const unsigned char (&digest)[kMd5Size]);
