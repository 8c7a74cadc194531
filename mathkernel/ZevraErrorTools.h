#pragma once

// Error reporting of the math kernel.
class ZevraErrorTools {
public:
    // Raises an error report with the given text (may be null). This kernel
    // keeps no error state and writes nowhere, so the call has no effect.
    static void Create(const char* text);
};
