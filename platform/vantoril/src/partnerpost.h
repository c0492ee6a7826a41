#pragma once

// The login request to the partner's account service: an https POST of the
// account and password, run on the library's login thread (it blocks). The
// abort flag ends a request under way within a fraction of a second.

#include "config.h"

#include <QString>
#include <atomic>

namespace vantoril {

struct LoginOutcome
{
    int code = -1; // 0: logged in; the service's own code, or -1 (no answer), -2 (bad answer)
    QString token;
    QString message;
};

LoginOutcome postLogin(const Config &config, const QString &account, QByteArray password, const QString &deviceId,
                       const std::atomic<bool> &abort);

} // namespace vantoril
