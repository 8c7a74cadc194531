#pragma once

// The text layer under the Matrix Market readers: loading a file whole, a
// progress line for big files, a scanner that walks the text line by line and
// token by token, and the header of a file.

#include "MatrixMarket.h"

#include <string>
#include <string_view>

// A progress line on a stream, rewritten in place with '\r'; silent when the
// stream is null.
class ProgressLine {
public:
    ProgressLine(std::FILE* out, std::string label, long long total);
    // Shows `stage` and the share of the total that `done` stands for, when it
    // has grown by at least a percent since the last update.
    void Update(const char* stage, long long done);
    // Ends the line (if anything was shown).
    void Finish();

private:
    std::FILE* out_;
    std::string label_;
    long long total_;
    int shownPercent_ = -1;
    const char* shownStage_ = nullptr;
};

// The progress line for reading `path`: shown on options.progress when the
// file holds at least options.progressBytes.
ProgressLine ProgressFor(const std::string& path, const MatrixMarketReadOptions& options);

// Reads the whole file into `text`, showing progress for big files.
MatrixMarketStatus LoadFile(const std::string& path, std::string& text, ProgressLine& progress);

// Walks the text of a file. Tokens are separated by blanks or tabs; a line
// ends at '\n' (a '\r' before it counts as a blank). After a failed read,
// Malformed() describes what was found at the place of the failure.
class MatrixMarketScanner {
public:
    explicit MatrixMarketScanner(std::string_view text) : text_(text) {}

    long long Line() const { return line_; }
    std::size_t Offset() const { return position_; }
    std::size_t Size() const { return text_.size(); }

    // Moves to the next line that is neither blank nor a comment ('%' first);
    // false when only such lines remain.
    bool NextContentLine();
    // The next token on the current line; false (and nothing consumed) when
    // the line holds no more.
    bool Token(std::string_view& token);
    // The next token as a decimal integer / as a finite decimal number.
    bool Integer(long long& value);
    bool Real(double& value);
    // True when the rest of the current line is blank; then moves past it.
    bool EndOfLine();

    // A Malformed status on the current line: `expected` there, and found the
    // token last looked at, "end of line" or "end of file".
    MatrixMarketStatus Malformed(std::string expected) const;

private:
    void SkipBlanks();
    void SkipLine();

    std::string_view text_;
    std::size_t position_ = 0;
    long long line_ = 1;
    std::string_view lastToken_;
};

// The first line of a file: %%MatrixMarket matrix <format> <field> <symmetry>,
// the words lower-cased.
struct MatrixMarketHeader {
    std::string format;
    std::string field;
    std::string symmetry;
};

// Reads the header line and moves to the size line.
MatrixMarketStatus ReadHeader(MatrixMarketScanner& scanner, MatrixMarketHeader& header);

// Status helpers.
MatrixMarketStatus Unsuitable(std::string reason, long long line = 0);
MatrixMarketStatus OutOfMemory(std::string reason);
