#pragma once

// The library exports only what carries this mark.
#define BRINDLCOMM_API __attribute__((visibility("default")))
