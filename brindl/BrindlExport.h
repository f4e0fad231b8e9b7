#pragma once

// The library is built with hidden visibility: only what carries this mark
// is seen by the dialer program and by the Windows side that loads us.
#define BRINDL_API __attribute__((visibility("default")))
