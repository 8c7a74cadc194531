#pragma once

// The text layer under the Matrix Market readers: where the bytes come from
// (a file, standard input, a text in memory), a scanner that walks them line
// by line and token by token holding one buffer at a time, and the header of
// a file.

#include "MatrixMarket.h"
#include "MatrixMarketNumber.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The bytes of one input, read once from the start.
class TextSource {
public:
    virtual ~TextSource() = default;
    // Reads up to `capacity` bytes into `buffer`; 0 at the end of the input
    // or on a read error (then Error() gives its errno).
    virtual std::size_t Read(char* buffer, std::size_t capacity) = 0;
    virtual int Error() const { return 0; }
    // The number of bytes when known beforehand, -1 otherwise (a pipe).
    virtual long long Size() const { return -1; }
};

// A new source that reads the same input from its start again, for a second
// look that finds the line of a problem; empty when the input can be read
// only once (standard input).
using ReopenSource = std::function<std::unique_ptr<TextSource>()>;

std::unique_ptr<TextSource> MemorySource(std::string_view text);
// Opens `path` ("-": standard input), or sets an Unreadable `status`.
std::unique_ptr<TextSource> OpenSource(const std::string& path, MatrixMarketStatus& status);
// How to read `path` again: for files only.
ReopenSource ReopenPath(const std::string& path);

// At most a few dozen characters of `text` in single quotes, "..." marking a
// cut: how every message quotes the input.
std::string QuoteClip(std::string_view text);

// Walks the text of an input. Tokens are separated by blanks or tabs; a line
// ends at LF, CRLF or a CR alone. Only one buffer of the input is held; a
// token stays valid until the next call. A token longer than MaxTokenBytes
// is refused as soon as that many bytes are read: Token() returns false
// (having taken that much), and Malformed() says so.
// After a failed read, Malformed() describes what was found at the place of
// the failure.
class MatrixMarketScanner {
public:
    // Longer than any index or number a file needs (a double's shortest
    // exact decimal form takes 24 characters).
    static constexpr std::size_t MaxTokenBytes = 4096;

    MatrixMarketScanner(TextSource& source, const MatrixMarketReadOptions& options);

    long long Line() const { return line_; }

    // Moves to the next line that is neither blank nor a comment ('%' first);
    // false when only such lines remain.
    bool NextContentLine();
    // The next token on the current line; false (and nothing consumed) when
    // the line holds no more, false as well for a token that is too long.
    bool Token(std::string_view& token);
    // The next token as an index or count / as the value of an `integer` or
    // `real` entry (MatrixMarketNumber.h). On false, OutOfRange() tells a
    // number too large from a token that is no number.
    bool Integer(long long& value);
    bool IntegerValue(double& value);
    bool Real(double& value);
    bool OutOfRange() const { return outOfRange_; }
    // True when the rest of the current line is blank; then moves past it.
    bool EndOfLine();
    // Whether the rest of the current line is blank, moving past nothing but
    // blanks.
    bool AtLineEnd();

    // A Malformed status on the current line: `expected` there, and found the
    // token last looked at, "end of line", "end of file", "a NUL byte" or the
    // control character that stands there. When reading stopped early (a
    // read error, the limit of bytes), that status instead.
    MatrixMarketStatus Malformed(std::string expected) const;
    // None while the input has been read without fault and within the limit
    // of bytes; otherwise why reading stopped.
    MatrixMarketStatus SourceStatus() const;

private:
    // The next token read by `read`, with OutOfRange() set.
    template <class Value>
    bool Number(Value& value, NumberRead (*read)(std::string_view, Value&));
    bool Fill();
    int Peek();
    void SkipBlanks();
    void SkipLine();
    void ConsumeLineEnd();

    TextSource& source_;
    ReadProgress* progress_;
    long long maxBytes_;
    long long totalBytes_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;  // the next byte to scan
    std::size_t end_ = 0;    // the end of the bytes read into the buffer
    long long bytesRead_ = 0;
    bool ended_ = false;
    bool tooLong_ = false;
    int readError_ = 0;
    long long line_ = 1;
    bool atLineStart_ = true;
    bool outOfRange_ = false;
    bool tokenTooLong_ = false;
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
MatrixMarketStatus NotPositiveDefinite(std::string reason, long long line = 0);
MatrixMarketStatus OutOfMemory(std::string reason);
// OutOfMemory unless `bytes` fits in `limit` bytes, or with `limit` 0 in
// the physical memory of the machine.
MatrixMarketStatus CheckMemoryFor(long long bytes, long long limit, const std::string& what);
