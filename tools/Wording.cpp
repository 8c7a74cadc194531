/*
 * Puts counts and byte sizes into words for messages and reports.
 */
#include "Wording.h"

#include <cstdio>

std::string CountOf(long long count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string ByteSize(long long bytes)
{
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) {
        return CountOf(bytes, "byte", "bytes");
    }
    double scaled = bytes / 1024.0;
    int unit = 0;
    // Stops at TiB, the last unit, however large the number. 1536 bytes scale once to 1.5 and give
    // "1.5 KiB"; whole values drop the decimal.
    while (scaled >= 1024.0 && unit < 3) {
        scaled /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, scaled == static_cast<long long>(scaled) ? "%.0f %s" : "%.1f %s", scaled,
                  units[unit]);
    return text;
}
