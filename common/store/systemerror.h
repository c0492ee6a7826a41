#pragma once

// The user's words for a system error: the system's own texts (strerror and
// what is built on it) are English, and every box of the product is Chinese.

#include <QString>

// The reason behind a system error number (errno) in Chinese, for a message
// box; a number without words of its own is named by its value.
QString systemErrorText(int error);
