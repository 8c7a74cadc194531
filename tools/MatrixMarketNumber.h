#pragma once

// The numbers of a Matrix Market file, read from one token each, exactly by
// the format's grammar and whatever their length:
//   integer  [+|-] digit {digit}
//   real     [+|-] (digit {digit} [. {digit}] | . digit {digit}) [(e|E) [+|-] digit {digit}]
// No hexadecimal, no inf or nan, no second sign, nothing after the number.

#include <string_view>

enum class NumberRead {
    Read,         // the token is a number, and `value` holds it
    NotANumber,   // the token breaks the grammar
    OutOfRange,   // a number, but too large for what it is read into
};

// An integer as a 64-bit count or index; OutOfRange from 10^18 on (either
// sign), which no size or index of a file can reach. Leading zeros are
// allowed and do not count.
NumberRead ReadInteger(std::string_view token, long long& value);

// An integer as the value of an entry: the double nearest to it (exact below
// 2^53); OutOfRange when that is infinite.
NumberRead ReadIntegerValue(std::string_view token, double& value);

// A real as the nearest double; OutOfRange when that is infinite (an
// underflow gives a subnormal number or zero, which is read).
NumberRead ReadRealValue(std::string_view token, double& value);
