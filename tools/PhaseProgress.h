#pragma once

// Progress of one phase of zevra-solve (reading, analysis, factorization,
// solves) on a terminal: nothing for a phase that ends within the delay
// (about a second), otherwise one line, rewritten in place while the phase
// runs and closed with its time when it ends.

#include "MatrixMarket.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

class PhaseProgress final : public ReadProgress {
public:
    // Silent when `out` is null. `label` says what runs ("factorizing
    // (1.2e9 operations)"); the line appears once `delaySeconds` have passed,
    // shown by a watcher thread when the phase itself says nothing by then.
    PhaseProgress(std::FILE* out, std::string label, double delaySeconds = 1.0);
    ~PhaseProgress();
    PhaseProgress(const PhaseProgress&) = delete;
    PhaseProgress& operator=(const PhaseProgress&) = delete;

    // How far the phase has got, in bytes of input (total -1: not known).
    void BytesRead(long long done, long long total) override;
    // Ends the phase: closes the line with the time taken, if it was shown.
    void Finish();

private:
    using Clock = std::chrono::steady_clock;
    // Writes the line again with the latest state; the mutex is held.
    void Show();
    // Rewrites the line on the terminal with `line`.
    void Write(const std::string& line);
    void Watch();

    std::FILE* out_;
    std::string label_;
    std::chrono::duration<double> delay_;
    Clock::time_point start_;
    Clock::time_point lastShown_;
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    bool shown_ = false;
    std::size_t shownLength_ = 0;
    long long bytesDone_ = -1;
    long long bytesTotal_ = -1;
    std::thread watcher_;
};
