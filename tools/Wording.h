#pragma once

// Numbers in the words of the tools' messages and reports.

#include <string>

// "1 entry", "2 entries", "0 entries": the count and the word that goes with it.
std::string CountOf(long long count, const char* one, const char* many);

// A number of bytes for people: "1536 bytes", "12.5 MiB", "64 GiB".
std::string ByteSize(long long bytes);
