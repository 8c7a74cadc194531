#include "MatrixMarketNumber.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves `at` past a run of digits; returns how many there were.
std::size_t SkipDigits(std::string_view text, std::size_t& at)
{
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
    }
    return at - start;
}

// Whether the text follows the grammar of a real number (an integer is one).
bool IsRealNumber(std::string_view text)
{
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    std::size_t digits = SkipDigits(text, at);
    if (at < text.size() && text[at] == '.') {
        ++at;
        digits += SkipDigits(text, at);
    }
    if (digits == 0) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        if (SkipDigits(text, at) == 0) {
            return false;
        }
    }
    return at == text.size();
}

// The nearest double to a number that follows the grammar. from_chars takes
// no '+'; it reports a result beyond the doubles for an underflow too, which
// strtod then rounds to a subnormal number or zero.
NumberRead NearestDouble(std::string_view number, double& value)
{
    if (!number.empty() && number[0] == '+') {
        number.remove_prefix(1);
    }
    double parsed = 0.0;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), parsed, std::chars_format::general);
    if (end != number.data() + number.size()) {
        return NumberRead::NotANumber;
    }
    if (error == std::errc::result_out_of_range) {
        const std::string copy(number);
        parsed = std::strtod(copy.c_str(), nullptr);
    } else if (error != std::errc()) {
        return NumberRead::NotANumber;
    }
    if (!std::isfinite(parsed)) {
        return NumberRead::OutOfRange;
    }
    value = parsed;
    return NumberRead::Read;
}

}  // namespace

NumberRead ReadInteger(std::string_view token, long long& value)
{
    std::size_t at = 0;
    const bool negative = !token.empty() && token[0] == '-';
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        at = 1;
    }
    if (at == token.size()) {
        return NumberRead::NotANumber;
    }
    // Up to 18 significant digits the sum cannot overflow; past them the
    // digits are still checked, for the answer between the two failures.
    long long whole = 0;
    int significant = 0;
    for (; at < token.size(); ++at) {
        if (!IsDigit(token[at])) {
            return NumberRead::NotANumber;
        }
        if (whole != 0 || token[at] != '0') {
            ++significant;
        }
        if (significant <= 18) {
            whole = whole * 10 + (token[at] - '0');
        }
    }
    if (significant > 18) {
        return NumberRead::OutOfRange;
    }
    value = negative ? -whole : whole;
    return NumberRead::Read;
}

NumberRead ReadIntegerValue(std::string_view token, double& value)
{
    long long whole = 0;
    const NumberRead read = ReadInteger(token, whole);
    if (read == NumberRead::Read) {
        value = static_cast<double>(whole);  // rounds to nearest past 2^53
        return read;
    }
    // 18 digits and more: the same digits read as a real.
    return read == NumberRead::OutOfRange ? NearestDouble(token, value) : read;
}

NumberRead ReadRealValue(std::string_view token, double& value)
{
    if (!IsRealNumber(token)) {
        return NumberRead::NotANumber;
    }
    return NearestDouble(token, value);
}
