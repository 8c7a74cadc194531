/*
 * Turns the bytes of an input into lines, tokens and numbers, and every failure into a status that
 * says what was wrong and, where it can, on which line. Bytes pass from a TextSource through Fill
 * into one buffer, whose window from begin_ to end_ holds what is read but not yet scanned; the
 * skipping and token methods work on that window and call Fill when it runs out. ReadHeader must
 * come first on a new scanner, since it expects the banner at the start. After a failed read,
 * Malformed must be called before scanning on, because it describes the present position and the
 * last token.
 */
#include "MatrixMarketScanner.h"

#include "MatrixMarketNumber.h"
#include "Wording.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counted in bytes, not characters; the quotes and the dots come on top.
constexpr std::size_t ClipLimit = 40;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Takes an int so that the -1 of Peek can be passed in, which is no line end.
bool IsLineEnd(int c) { return c == '\n' || c == '\r'; }
// Everything above the space is part of a token; blanks, line ends and the
// other control characters end it.
bool IsTokenCharacter(char c) { return static_cast<unsigned char>(c) > ' '; }

std::string LowerCase(std::string_view word)
{
    std::string lower(word);
    // The parameter is unsigned because std::tolower is undefined for negative values other than
    // EOF, which a plain char above 127 can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

MatrixMarketStatus Unreadable(const std::string& what, int error)
{
    MatrixMarketStatus status;
    status.problem = MatrixMarketProblem::Unreadable;
    status.reason = what + ": " + std::strerror(error);
    return status;
}

// Holds a view, not a copy: the characters must stay alive as long as the source does.
class MemoryText : public TextSource {
public:
    explicit MemoryText(std::string_view text) : text_(text) {}
    std::size_t Read(char* buffer, std::size_t capacity) override
    {
        // Ten bytes read with a capacity of 4 come as 4, 4, 2 and then 0, the sign of the end.
        const std::size_t count = std::min(capacity, text_.size() - offset_);
        std::memcpy(buffer, text_.data() + offset_, count);
        offset_ += count;
        return count;
    }
    long long Size() const override { return static_cast<long long>(text_.size()); }

private:
    std::string_view text_;
    std::size_t offset_ = 0;
};

// Closes the stream only when it owns it, so standard input stays open. It cannot be copied, since
// two owners would close the same stream twice.
class FileText : public TextSource {
public:
    FileText(std::FILE* file, bool owned, long long size) : file_(file), owned_(owned), size_(size) {}
    ~FileText() override
    {
        if (owned_) {
            std::fclose(file_);
        }
    }
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;

    std::size_t Read(char* buffer, std::size_t capacity) override
    {
        const std::size_t count = std::fread(buffer, 1, capacity, file_);
        // fread returns 0 at the end and on an error alike; ferror tells them apart. Bytes that
        // came before an error are handed over first, without recording it.
        if (count == 0 && std::ferror(file_)) {
            error_ = errno;
        }
        return count;
    }
    int Error() const override { return error_; }
    long long Size() const override { return size_; }

private:
    std::FILE* file_;
    bool owned_;
    long long size_;
    int error_ = 0;
};

}  // namespace

std::unique_ptr<TextSource> MemorySource(std::string_view text) { return std::make_unique<MemoryText>(text); }

std::unique_ptr<TextSource> OpenSource(const std::string& path, MatrixMarketStatus& status)
{
    const bool standardInput = path == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        status = Unreadable("cannot open", errno);
        return nullptr;
    }
    // Zeroed, so that after a failed fstat S_ISDIR is false and the message takes errno rather
    // than EISDIR.
    struct stat about {};
    if (fstat(fileno(file), &about) != 0 || S_ISDIR(about.st_mode)) {
        status = Unreadable("cannot read", S_ISDIR(about.st_mode) ? EISDIR : errno);
        if (!standardInput) {
            std::fclose(file);
        }
        return nullptr;
    }
    // Pipes and devices have no size beforehand.
    const long long size = S_ISREG(about.st_mode) ? static_cast<long long>(about.st_size) : -1;
    // From here on the source closes the file; the early returns above have to do it themselves.
    return std::make_unique<FileText>(file, !standardInput, size);
}

// Gives an empty function unless the path is a regular file: what came through a pipe is gone once
// read. The function keeps its own copy of the path, and can still return null if the file can no
// longer be opened when it is called.
ReopenSource ReopenPath(const std::string& path)
{
    struct stat about {};
    if (path == "-" || stat(path.c_str(), &about) != 0 || !S_ISREG(about.st_mode)) {
        return {};
    }
    return [path]() {
        MatrixMarketStatus ignored;
        return OpenSource(path, ignored);
    };
}

std::string QuoteClip(std::string_view text)
{
    if (text.size() <= ClipLimit) {
        return "'" + std::string(text) + "'";
    }
    // Cut before a character of UTF-8 rather than inside it.
    std::size_t cut = ClipLimit;
    // Bytes of the form 10xxxxxx continue a character. If a two-byte character takes positions 39
    // and 40, the cut moves from 40 back to 39 and drops it whole. Position 40 exists because the
    // text is longer than the limit.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return "'" + std::string(text.substr(0, cut)) + "...'";
}

// The source is held by reference and must outlive the scanner. The buffer has at least one byte:
// doubling an empty one would leave it empty, and a request for no bytes would look like the end
// of the input.
MatrixMarketScanner::MatrixMarketScanner(TextSource& source, const MatrixMarketReadOptions& options)
    : source_(source),
      progress_(options.progress),
      maxBytes_(options.maxBytes),
      totalBytes_(source.Size()),
      buffer_(std::max<std::size_t>(options.bufferBytes, 1))
{
}

// Drops the bytes before begin_, reads more of the input behind the rest,
// and returns false when nothing more came. The buffer doubles only when the
// bytes kept fill it: one token longer than the buffer. At most maxBytes + 1
// bytes are ever read: the one past the limit says that the input is longer,
// and it is not scanned.
bool MatrixMarketScanner::Fill()
{
    lastToken_ = {};  // it may point at bytes that move
    if (begin_ > 0) {
        // The unread rest moves to the front, so an index into the buffer goes stale here, while a
        // distance from begin_ stays right. The ranges may overlap, hence memmove.
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (ended_) {
        return false;
    }
    if (end_ == buffer_.size()) {
        buffer_.resize(buffer_.size() * 2);
    }
    // With a limit of 100 and 90 bytes read, room is 11. An input of exactly 100 bytes later gets
    // a request for one more, which returns 0: a normal end.
    const long long room = maxBytes_ + 1 - bytesRead_;
    const std::size_t want = static_cast<std::size_t>(std::min<long long>(
        static_cast<long long>(buffer_.size() - end_), room));
    const std::size_t got = source_.Read(buffer_.data() + end_, want);
    end_ += got;
    bytesRead_ += static_cast<long long>(got);
    // The request was capped by room, so the excess is exactly one byte, and stepping end_ back
    // hides it from the scan.
    if (bytesRead_ > maxBytes_) {
        --end_;
        ended_ = true;
        tooLong_ = true;
    } else if (got == 0) {
        ended_ = true;
        readError_ = source_.Error();
    }
    if (progress_ != nullptr && got > 0) {
        progress_->BytesRead(bytesRead_, totalBytes_);
    }
    // With bytes kept from before, this is true even if the read brought none. Token then goes
    // round once more, and the check of ended_ gives it false.
    return begin_ < end_;
}

// The next byte (0..255), or -1 at the end of the input.
int MatrixMarketScanner::Peek()
{
    if (begin_ == end_ && !Fill()) {
        return -1;
    }
    // Unsigned, so that the byte 0xFF comes out as 255 and not as the -1 of the end.
    return static_cast<unsigned char>(buffer_[begin_]);
}

// Stays on the current line, as line ends are not blanks. The loop repeats after each refill
// because a run of blanks may go on in the new bytes.
void MatrixMarketScanner::SkipBlanks()
{
    do {
        while (begin_ < end_ && IsBlank(buffer_[begin_])) {
            ++begin_;
        }
    } while (begin_ == end_ && Fill());
}

// Moves past the line end at begin_: LF, CRLF or CR.
void MatrixMarketScanner::ConsumeLineEnd()
{
    // A line end must stand at begin_; the callers have checked. The second Peek may refill the
    // buffer, so a CR and LF split between two reads still count as one line.
    const int c = Peek();
    ++begin_;
    if (c == '\r' && Peek() == '\n') {
        ++begin_;
    }
    ++line_;
    atLineStart_ = true;
}

void MatrixMarketScanner::SkipLine()
{
    for (;;) {
        while (begin_ < end_ && !IsLineEnd(buffer_[begin_])) {
            ++begin_;
        }
        if (begin_ < end_) {
            ConsumeLineEnd();
            return;
        }
        // Here the whole window has been scanned, so Fill keeps nothing and a comment of any
        // length does not grow the buffer. An input that ends inside the line leaves line_ as it
        // is.
        if (!Fill()) {
            return;
        }
    }
}

// Leaves the first token of the line unread. If text remains on the current line it returns true
// at once, so that line must be finished first, as ReadHeader does with EndOfLine.
bool MatrixMarketScanner::NextContentLine()
{
    for (;;) {
        SkipBlanks();
        const int c = Peek();
        // Forgets the token of an earlier line, so that Malformed reports what stands here.
        lastToken_ = {};
        if (c < 0) {
            return false;
        }
        if (IsLineEnd(c)) {
            ConsumeLineEnd();
        } else if (c == '%') {
            SkipLine();
        } else {
            return true;
        }
    }
}

bool MatrixMarketScanner::Token(std::string_view& token)
{
    SkipBlanks();
    // A length rather than an end position, because Fill moves the bytes. With "123" of "12345" in
    // the buffer, the count stops at 3, Fill brings the rest, and it goes on to 5.
    std::size_t length = 0;
    tokenTooLong_ = false;
    for (;;) {
        while (begin_ + length < end_ && IsTokenCharacter(buffer_[begin_ + length])) {
            ++length;
        }
        // A token this long is no index or number of any file: stop reading
        // it at once rather than hold it whole.
        if (length > MaxTokenBytes) {
            // A large buffer may already hold more of the token; cutting to one byte over the
            // limit makes the part taken the same for every buffer size.
            length = MaxTokenBytes + 1;
            tokenTooLong_ = true;
            break;
        }
        // Ran into the end of the bytes read: the token may go on behind them.
        if (begin_ + length < end_ || !Fill()) {
            break;
        }
    }
    // A line end, the end of the input or a control character such as NUL stands here. With no
    // last token, Malformed looks at that place itself.
    if (length == 0) {
        lastToken_ = {};
        return false;
    }
    token = std::string_view(buffer_.data() + begin_, length);
    // Set for a token that is too long as well, so that the message can quote its start.
    lastToken_ = token;
    begin_ += length;
    atLineStart_ = false;
    return !tokenTooLong_;
}

template <class Value>
bool MatrixMarketScanner::Number(Value& value, NumberRead (*read)(std::string_view, Value&))
{
    std::string_view token;
    // Cleared before the token is taken, so that a missing token does not leave the answer of an
    // earlier number.
    outOfRange_ = false;
    if (!Token(token)) {
        return false;
    }
    // The token is used up even when it is refused. Read as an integer, "1.5" gives false with
    // outOfRange_ false, and a 1 with 18 zeros gives false with it true; Malformed can quote
    // either.
    const NumberRead result = read(token, value);
    outOfRange_ = result == NumberRead::OutOfRange;
    return result == NumberRead::Read;
}

bool MatrixMarketScanner::Integer(long long& value) { return Number(value, ReadInteger); }

bool MatrixMarketScanner::IntegerValue(double& value) { return Number(value, ReadIntegerValue); }

bool MatrixMarketScanner::Real(double& value) { return Number(value, ReadRealValue); }

// The end of the input counts as a line end, so the last line needs none.
bool MatrixMarketScanner::EndOfLine()
{
    SkipBlanks();
    const int c = Peek();
    if (c < 0) {
        return true;
    }
    if (IsLineEnd(c)) {
        ConsumeLineEnd();
        return true;
    }
    std::string_view token;
    // Taken only to become the last token, which Malformed then names as the thing found.
    Token(token);
    return false;
}

bool MatrixMarketScanner::AtLineEnd()
{
    SkipBlanks();
    const int c = Peek();
    return c < 0 || IsLineEnd(c);
}

// A read error outranks everything else. For the line number, take an input that stops after "3 3"
// and a line end: line_ is already 2, but the status says 1.
MatrixMarketStatus MatrixMarketScanner::Malformed(std::string expected) const
{
    // A problem where the input was cut is the cut's: the text would have
    // gone on. One before it is the text's own, wherever the cut lies.
    const bool atEnd = begin_ == end_;
    MatrixMarketStatus stopped = SourceStatus();
    if (readError_ != 0 || (tooLong_ && atEnd)) {
        return stopped;
    }
    MatrixMarketStatus status;
    status.problem = MatrixMarketProblem::Malformed;
    // The end of an input that ends with a line end is on the last line, not
    // on an empty one after it.
    status.line = atEnd && atLineStart_ && line_ > 1 ? line_ - 1 : line_;
    status.expected = std::move(expected);
    // The order matters: a token that is too long is also the last token, and the buffer may be
    // looked at only once the end of the input is ruled out.
    if (tokenTooLong_) {
        status.found = "a token of more than " + std::to_string(MaxTokenBytes) + " characters, " +
                       QuoteClip(lastToken_);
    } else if (!lastToken_.empty()) {
        status.found = QuoteClip(lastToken_);
    } else if (atEnd) {
        status.found = "end of file";
    } else {
        const unsigned char c = static_cast<unsigned char>(buffer_[begin_]);
        if (IsLineEnd(c)) {
            status.found = "end of line";
        } else if (c == 0) {
            status.found = "a NUL byte";
        } else {
            char text[48];
            // The text takes 26 characters and the terminator; a vertical tab gives 0x0b.
            std::snprintf(text, sizeof text, "the control character 0x%02x", c);
            status.found = text;
        }
    }
    return status;
}

// At most one of the two causes is set, as Fill stops for good at the first. The limit can show
// here while bytes before it are still unscanned.
MatrixMarketStatus MatrixMarketScanner::SourceStatus() const
{
    if (readError_ != 0) {
        return Unreadable("cannot read", readError_);
    }
    MatrixMarketStatus status;
    if (tooLong_) {
        status.problem = MatrixMarketProblem::TooLong;
        status.reason = "the input is longer than " + ByteSize(maxBytes_) + ", the most that is read";
    }
    return status;
}

MatrixMarketStatus ReadHeader(MatrixMarketScanner& scanner, MatrixMarketHeader& header)
{
    std::string_view banner;
    // Read with Token and not after NextContentLine, which would skip the banner as a comment
    // because it starts with '%'. An empty line before the banner is therefore refused.
    if (!scanner.Token(banner) || LowerCase(banner) != "%%matrixmarket") {
        return scanner.Malformed("the banner '%%MatrixMarket'");
    }
    std::string_view word;
    if (!scanner.Token(word) || LowerCase(word) != "matrix") {
        return scanner.Malformed("the object 'matrix'");
    }
    if (!scanner.Token(word)) {
        return scanner.Malformed("a format ('coordinate' or 'array')");
    }
    // LowerCase makes a copy, which is needed because the next Token call may move the bytes under
    // word. Any word is accepted for format, field and symmetry; judging them is left to the
    // caller.
    header.format = LowerCase(word);
    if (!scanner.Token(word)) {
        return scanner.Malformed("a field ('real', 'integer', 'pattern', 'complex')");
    }
    header.field = LowerCase(word);
    if (!scanner.Token(word)) {
        return scanner.Malformed("a symmetry ('general', 'symmetric', 'skew-symmetric', 'hermitian')");
    }
    header.symmetry = LowerCase(word);
    if (!scanner.EndOfLine()) {
        return scanner.Malformed("end of the header line");
    }
    if (!scanner.NextContentLine()) {
        return scanner.Malformed("the size line");
    }
    return {};
}

MatrixMarketStatus Unsuitable(std::string reason, long long line)
{
    MatrixMarketStatus status;
    status.problem = MatrixMarketProblem::Unsuitable;
    status.line = line;
    status.reason = std::move(reason);
    return status;
}

MatrixMarketStatus NotPositiveDefinite(std::string reason, long long line)
{
    MatrixMarketStatus status = Unsuitable(std::move(reason), line);
    status.problem = MatrixMarketProblem::NotPositiveDefinite;
    return status;
}

MatrixMarketStatus OutOfMemory(std::string reason)
{
    MatrixMarketStatus status;
    status.problem = MatrixMarketProblem::OutOfMemory;
    status.reason = std::move(reason);
    return status;
}

MatrixMarketStatus CheckMemoryFor(long long bytes, long long limit, const std::string& what)
{
    if (limit > 0) {
        if (bytes <= limit) {
            return {};
        }
        return OutOfMemory(what + " needs " + ByteSize(bytes) + ", more than the " + ByteSize(limit) +
                           " of memory reading may take");
    }
    const long long pages = sysconf(_SC_PHYS_PAGES);
    const long long pageBytes = sysconf(_SC_PAGESIZE);
    // When sysconf cannot tell, the check passes. Otherwise whole pages are compared: with 4 pages
    // of 4096 bytes, 16383 bytes make 3 and pass, while 20000 make 4 and are refused.
    if (pages <= 0 || pageBytes <= 0 || bytes / pageBytes < pages) {
        return {};
    }
    return OutOfMemory(what + " needs " + ByteSize(bytes) + ", more than the " + ByteSize(pages * pageBytes) +
                       " of memory this machine has");
}

std::string MatrixMarketStatus::Describe(const std::string& path) const
{
    std::string where = path;
    if (line > 0) {
        where += ":" + std::to_string(line);
    }
    // Only Malformed uses expected and found; the other problems carry their text in reason. A
    // file m.mtx with nothing after its header line gives "m.mtx:1: expected the size line, found
    // end of file".
    switch (problem) {
    case MatrixMarketProblem::None:
        return where + ": read";
    case MatrixMarketProblem::Malformed:
        return where + ": expected " + expected + ", found " + found;
    default:
        return where + ": " + reason;
    }
}
