// The C entry points: argument checks and the copy of texts into the caller's
// buffers; the work is the session's (session.h) and the store's (store.h).
#include "Vantoril.h"

#include "config.h"
#include "session.h"
#include "store.h"

#include <cstring>

using vantoril::Session;

namespace {

int writeText(const QByteArray &text, char *buffer, int size)
{
    if (!buffer || size <= text.size()) {
        if (buffer && size > 0)
            buffer[0] = '\0';
        return -(text.size() + 1);
    }
    std::memcpy(buffer, text.constData(), size_t(text.size()));
    buffer[text.size()] = '\0';
    return text.size();
}

} // namespace

int Vantoril_LidInit(const char *configText, Vantoril_LoginResultCallback onLoginResult, Vantoril_NoticeCallback)
{
    return Session::instance().init(configText, onLoginResult);
}

void Vantoril_LidClose(void)
{
    Session::instance().close();
}

int Vantoril_LidGetLoginStatus(char *buffer, int size)
{
    return writeText(Session::loginStatusText(), buffer, size);
}

int Vantoril_LidLogin(int)
{
    return Session::instance().login();
}

int Vantoril_LidLogout(void)
{
    return Session::instance().logout();
}

int Vantoril_GetDeviceID(const char *configText, char *buffer, int size)
{
    const vantoril::Config config = vantoril::Config::parse(configText);
    return writeText(vantoril::store::deviceId(config.appKey).toLatin1(), buffer, size);
}
