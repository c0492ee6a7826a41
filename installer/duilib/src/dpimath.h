// Integer scaling as the skins' sizes need it: a * b / c rounded to the
// nearest integer, halves away from zero.
#pragma once

#include <cstdint>

namespace DuiLib {

inline int mulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const int64_t n = int64_t(a) * b;
    const int64_t half = (c < 0 ? -c : c) / 2;
    const bool negative = (n < 0) != (c < 0);
    const int64_t q = ((n < 0 ? -n : n) + half) / (c < 0 ? -c : c);
    return int(negative ? -q : q);
}

} // namespace DuiLib
