// A partner library that fills the caller's buffers to the last byte and
// writes no NUL, as a faulty library might. Each text begins with the size
// of the buffer it was written into, in decimal, so a test can tell whether
// the host took exactly that buffer and nothing after it.

#include "Vantoril.h"

#include <cstdio>
#include <cstring>

namespace {

// Fills size bytes: prefix, the decimal size, fill characters, suffix.
int fillWithoutNul(char *buffer, int size, const char *prefix, char fill, const char *suffix)
{
    if (!buffer || size <= 0)
        return -1;
    char number[16];
    std::snprintf(number, sizeof number, "%d", size);
    const int head = int(std::strlen(prefix) + std::strlen(number));
    const int tail = int(std::strlen(suffix));
    if (head + tail > size)
        return -1;
    std::memcpy(buffer, prefix, std::strlen(prefix));
    std::memcpy(buffer + std::strlen(prefix), number, std::strlen(number));
    std::memset(buffer + head, fill, size_t(size - head - tail));
    std::memcpy(buffer + size - tail, suffix, size_t(tail));
    return size;
}

} // namespace

extern "C" {

VANTORIL_API int Vantoril_LidInit(const char *, Vantoril_LoginResultCallback, Vantoril_NoticeCallback)
{
    return VANTORIL_OK;
}

VANTORIL_API void Vantoril_LidClose(void) { }

VANTORIL_API int Vantoril_LidGetLoginStatus(char *buffer, int size)
{
    return fillWithoutNul(buffer, size, "{\"code\":0,\"loginInfo\":{\"token\":\"", 'T', "\"}}");
}

VANTORIL_API int Vantoril_LidLogin(int)
{
    return VANTORIL_OK;
}

VANTORIL_API int Vantoril_LidLogout(void)
{
    return 0;
}

VANTORIL_API int Vantoril_GetDeviceID(const char *, char *buffer, int size)
{
    return fillWithoutNul(buffer, size, "", 'd', "");
}
}
