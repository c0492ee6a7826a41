// The earlier form of the user-information request. It behaves exactly as
// UserNetRequest (same address, headers and reply reading) and nothing in
// the recorder creates it; it is kept for code that still names it.
#pragma once

#include "account/usernetrequest.h"

class StartNetRequest : public UserNetRequest
{
    Q_OBJECT

public:
    StartNetRequest() = default;
};
