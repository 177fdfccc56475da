// A moment as a calendar time in UTC, by each system's thread-safe call.
#pragma once

#include <ctime>

inline std::tm utcTime(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    ::gmtime_s(&tm, &t);
#else
    ::gmtime_r(&t, &tm);
#endif
    return tm;
}
