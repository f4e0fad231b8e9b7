#pragma once

// The RAS declarations define the Win32 error names as macros; the
// platform's own declarations of those names must be seen first.
#include "platform/Registry.h"
#include "brindl/UT_RAS.h"
#include "connection/LineBilling.h"

class ConnectionReport;

// The dialer's live connection: the dialing class with what the cost
// display and the cost log keep per ISDN line. The dial controller owns
// exactly one; its destructor hangs up a connection still held.
class CActiveConnection : public CUT_RAS, public LineBilling {
public:
    // The report may be null.
    explicit CActiveConnection(ConnectionReport* report);
    ~CActiveConnection() override;
};
