/*
 * Vantoril: the partner firm's account library (Linux stand-in).
 *
 * The library logs a user in to the partner's account service and keeps the
 * login for later runs. Its login shows a small window of its own (account and
 * password), posts them over https to the login address that the
 * configuration text names, stores the login and reports the outcome through
 * the login-result callback.
 *
 * Threads
 *   - Every function may be called from any thread; the library serialises
 *     them. The login window lives on the Qt application's GUI thread (the
 *     host must have a QApplication).
 *   - The login-result callback runs on a thread of the library's own, never
 *     while the library holds a lock, so it may call back into the library.
 *     The text it receives is valid only during the call.
 *   - Vantoril_LidClose waits for that thread; no callback comes after it.
 *
 * Configuration text (NUL-terminated UTF-8 JSON object):
 *   "loginUrl"  the partner's login address; only https is accepted
 *   "appKey"    the host application's key at the partner (optional; it
 *               makes the device id differ between applications)
 *   "caFile"    a PEM file of the certificates that the login server's
 *               certificate must chain to (optional; default: the system's)
 *
 * Texts the library writes into the caller's buffers are NUL-terminated
 * UTF-8. Such a function returns the length of the text in bytes; when the
 * buffer is null or too small for the text and its NUL, it writes the empty
 * text (where size > 0) and returns the negative of the size it needs.
 *
 * Login texts (stored login and login result) are JSON objects:
 *   {"code": 0, "loginInfo": {"token": "...", "account": "..."}}   logged in
 *   {"code": n, "message": "..."}                                   not (n != 0)
 */
#pragma once

#include <stdint.h>

#if defined(__GNUC__)
#define VANTORIL_API __attribute__((visibility("default")))
#else
#define VANTORIL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of Vantoril_LidInit and Vantoril_LidLogin (0 = done or started). */
#define VANTORIL_OK 0
#define VANTORIL_ERR_NOT_INITIALISED 1
#define VANTORIL_ERR_CONFIG 2 /* the configuration text is unusable */
#define VANTORIL_ERR_NO_GUI 3 /* the host has no QApplication */

/* The outcome of a login attempt made in the login window, as a login text. */
typedef void (*Vantoril_LoginResultCallback)(const char *json);
/* Reserved for later notices; the stand-in never calls it. */
typedef void (*Vantoril_NoticeCallback)(intptr_t arg);

/* Takes the configuration and the callbacks; a second call replaces them. */
VANTORIL_API int Vantoril_LidInit(const char *configText, Vantoril_LoginResultCallback onLoginResult,
                                  Vantoril_NoticeCallback onNotice);
/* Closes the login window, waits for a login under way and drops the
 * callbacks. */
VANTORIL_API void Vantoril_LidClose(void);
/* The stored login as a login text ({"code": 1, ...} when there is none). */
VANTORIL_API int Vantoril_LidGetLoginStatus(char *buffer, int size);
/* Shows the login window (raises it when it is already open). mode: 0. The
 * outcome comes later through the login-result callback. */
VANTORIL_API int Vantoril_LidLogin(int mode);
/* Forgets the stored login. 0 when none is stored afterwards. */
VANTORIL_API int Vantoril_LidLogout(void);
/* This device's id for the application that the configuration names: 32
 * hexadecimal digits, the same on every call and in every run. */
VANTORIL_API int Vantoril_GetDeviceID(const char *configText, char *buffer, int size);

#ifdef __cplusplus
}
#endif
