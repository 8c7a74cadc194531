/*
 * Draws one progress line for a running phase, from two threads. The constructor starts a watcher
 * that sleeps until the delay is over and then draws the line once; later redraws come from
 * BytesRead, called by the phase itself. The mutex guards the byte counts, the done flag and the
 * state of the line. Finish stops the watcher and closes the line, and the destructor calls it
 * too.
 */
#include "PhaseProgress.h"

#include "Wording.h"

PhaseProgress::PhaseProgress(std::FILE* out, std::string label, double delaySeconds)
    : out_(out), label_(std::move(label)), delay_(delaySeconds), start_(Clock::now())
{
    if (out_ != nullptr) {
        watcher_ = std::thread(&PhaseProgress::Watch, this);
    }
}

PhaseProgress::~PhaseProgress() { Finish(); }

void PhaseProgress::Watch()
{
    // The wait releases the mutex, so BytesRead can store its counts meanwhile.
    std::unique_lock<std::mutex> lock(mutex_);
    if (!finished_.wait_for(lock, delay_, [this] { return done_; })) {
        Show();
    }
}

void PhaseProgress::BytesRead(long long done, long long total)
{
    if (out_ == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    bytesDone_ = done;
    bytesTotal_ = total;
    // Rewritten at most ten times a second, and only once the delay is over.
    const Clock::time_point now = Clock::now();
    if (now - start_ >= delay_ && (!shown_ || now - lastShown_ >= std::chrono::milliseconds(100))) {
        Show();
    }
}

void PhaseProgress::Show()
{
    std::string line = label_;
    if (bytesDone_ >= 0) {
        line += ": " + ByteSize(bytesDone_);
        if (bytesTotal_ > 0) {
            // With 512 of 2048 bytes read this ends in (25%).
            line += " of " + ByteSize(bytesTotal_) + " (" + std::to_string(bytesDone_ * 100 / bytesTotal_) + "%)";
        }
    } else {
        line += " ...";
    }
    Write(line);
    shown_ = true;
    lastShown_ = Clock::now();
}

void PhaseProgress::Write(const std::string& line)
{
    // Blanks over what a longer line before left behind.
    const std::size_t blanks = shownLength_ > line.size() ? shownLength_ - line.size() : 0;
    std::fprintf(out_, "\r%s%s", line.c_str(), std::string(blanks, ' ').c_str());
    std::fflush(out_);
    shownLength_ = line.size();
}

void PhaseProgress::Finish()
{
    if (out_ == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second call, as from the destructor, stops here: a thread can be joined only once.
        if (done_) {
            return;
        }
        done_ = true;
    }
    finished_.notify_all();
    watcher_.join();
    // With the watcher joined, it can no longer write to the line.
    if (shown_) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f s",
                      std::chrono::duration<double>(Clock::now() - start_).count());
        Write(label_ + ": done in " + seconds);
        std::fputc('\n', out_);
        std::fflush(out_);
    }
}
