#include "MatrixMarketScanner.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>

#include <sys/stat.h>

namespace {

constexpr std::size_t LoadChunkBytes = 16u << 20;
constexpr std::size_t FoundLimit = 40;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// Everything above the space is part of a token; blanks, the newline and
// other control characters end it.
bool IsTokenCharacter(char c) { return static_cast<unsigned char>(c) > ' '; }

std::string LowerCase(std::string_view word)
{
    std::string lower(word);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

MatrixMarketStatus Unreadable(const std::string& what)
{
    MatrixMarketStatus status;
    status.problem = MatrixMarketProblem::Unreadable;
    status.reason = what + ": " + std::strerror(errno);
    return status;
}

// A decimal number that std::from_chars refuses only for its range: accept it
// when strtod rounds it to a finite double (an underflow to a subnormal or 0).
bool FiniteByStrtod(std::string_view token, double& value)
{
    const std::string copy(token);
    char* end = nullptr;
    const double parsed = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(parsed)) {
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* out, std::string label, long long total)
    : out_(out), label_(std::move(label)), total_(total)
{
}

void ProgressLine::Update(const char* stage, long long done)
{
    if (out_ == nullptr || total_ <= 0) {
        return;
    }
    const int percent = static_cast<int>(std::min<long long>(100, done * 100 / total_));
    if (percent == shownPercent_ && stage == shownStage_) {
        return;
    }
    shownPercent_ = percent;
    shownStage_ = stage;
    std::fprintf(out_, "\r%s (%.0f MB): %s %3d%%", label_.c_str(), total_ / 1048576.0, stage, percent);
    std::fflush(out_);
}

void ProgressLine::Finish()
{
    if (out_ != nullptr && shownStage_ != nullptr) {
        std::fputc('\n', out_);
        std::fflush(out_);
        shownStage_ = nullptr;
    }
}

ProgressLine ProgressFor(const std::string& path, const MatrixMarketReadOptions& options)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    const long long bytes = error ? 0 : static_cast<long long>(size);
    std::FILE* out = bytes >= options.progressBytes ? options.progress : nullptr;
    return ProgressLine(out, "reading " + path, bytes);
}

MatrixMarketStatus LoadFile(const std::string& path, std::string& text, ProgressLine& progress)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return Unreadable("cannot open");
    }
    struct stat about {};
    if (fstat(fileno(file), &about) != 0 || S_ISDIR(about.st_mode)) {
        errno = S_ISDIR(about.st_mode) ? EISDIR : errno;
        MatrixMarketStatus status = Unreadable("cannot read");
        std::fclose(file);
        return status;
    }
    // Pipes and devices have no size: they are read until they end.
    const std::size_t size = S_ISREG(about.st_mode) ? static_cast<std::size_t>(about.st_size) : 0;
    MatrixMarketStatus status;
    text.clear();
    try {
        // Read straight into the text, in chunks so that progress can be
        // shown; the text grows when the file turns out longer than its size.
        std::size_t length = 0;
        text.resize(size + 1);
        for (;;) {
            if (length == text.size()) {
                text.resize(text.size() + LoadChunkBytes);
            }
            const std::size_t want = std::min(LoadChunkBytes, text.size() - length);
            const std::size_t got = std::fread(text.data() + length, 1, want, file);
            length += got;
            progress.Update("loading", static_cast<long long>(length));
            if (got < want) {
                break;
            }
        }
        text.resize(length);
        if (std::ferror(file)) {
            status = Unreadable("cannot read");
        }
    } catch (const std::bad_alloc&) {
        status = OutOfMemory("the file does not fit in memory");
    } catch (const std::length_error&) {
        status = OutOfMemory("the file does not fit in memory");
    }
    std::fclose(file);
    return status;
}

bool MatrixMarketScanner::NextContentLine()
{
    for (;;) {
        SkipBlanks();
        if (position_ >= text_.size()) {
            lastToken_ = {};
            return false;
        }
        const char c = text_[position_];
        if (c != '\n' && c != '%') {
            lastToken_ = {};
            return true;
        }
        SkipLine();
    }
}

bool MatrixMarketScanner::Token(std::string_view& token)
{
    SkipBlanks();
    const char* const first = text_.data() + position_;
    const char* const last = text_.data() + text_.size();
    const char* end = first;
    while (end < last && IsTokenCharacter(*end)) {
        ++end;
    }
    if (end == first) {
        lastToken_ = {};
        return false;
    }
    token = std::string_view(first, static_cast<std::size_t>(end - first));
    lastToken_ = token;
    position_ += token.size();
    return true;
}

bool MatrixMarketScanner::Integer(long long& value)
{
    std::string_view token;
    if (!Token(token)) {
        return false;
    }
    const char* first = token.data();
    const char* const last = first + token.size();
    if (*first == '+') {
        ++first;
    }
    // Up to 18 digits cannot overflow; longer numbers go to from_chars.
    if (first < last && last - first <= 18) {
        long long whole = 0;
        for (const char* p = first; p < last; ++p) {
            const unsigned digit = static_cast<unsigned>(*p - '0');
            if (digit > 9) {
                return false;
            }
            whole = whole * 10 + digit;
        }
        value = whole;
        return true;
    }
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

bool MatrixMarketScanner::Real(double& value)
{
    std::string_view token;
    if (!Token(token)) {
        return false;
    }
    const char* first = token.data();
    const char* last = first + token.size();
    if (*first == '+') {
        ++first;
    }
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (end != last) {
        return false;
    }
    if (error == std::errc::result_out_of_range) {
        return FiniteByStrtod(token, value);
    }
    return error == std::errc() && std::isfinite(value);
}

bool MatrixMarketScanner::EndOfLine()
{
    SkipBlanks();
    if (position_ >= text_.size()) {
        return true;
    }
    if (text_[position_] != '\n') {
        std::string_view token;
        Token(token);
        return false;
    }
    ++position_;
    ++line_;
    return true;
}

MatrixMarketStatus MatrixMarketScanner::Malformed(std::string expected) const
{
    MatrixMarketStatus status;
    status.problem = MatrixMarketProblem::Malformed;
    // The end of a file that ends with a newline is on the last line, not
    // on an empty one after it.
    const bool pastLastNewline = position_ >= text_.size() && !text_.empty() && text_.back() == '\n';
    status.line = pastLastNewline && line_ > 1 ? line_ - 1 : line_;
    status.expected = std::move(expected);
    if (!lastToken_.empty()) {
        status.found = "'" + std::string(lastToken_.substr(0, FoundLimit)) +
                       (lastToken_.size() > FoundLimit ? "...'" : "'");
    } else if (position_ >= text_.size()) {
        status.found = "end of file";
    } else {
        status.found = "end of line";
    }
    return status;
}

void MatrixMarketScanner::SkipBlanks()
{
    while (position_ < text_.size() && IsBlank(text_[position_])) {
        ++position_;
    }
}

void MatrixMarketScanner::SkipLine()
{
    const std::size_t newline = text_.find('\n', position_);
    if (newline == std::string_view::npos) {
        position_ = text_.size();
        return;
    }
    position_ = newline + 1;
    ++line_;
}

MatrixMarketStatus ReadHeader(MatrixMarketScanner& scanner, MatrixMarketHeader& header)
{
    std::string_view banner;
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

MatrixMarketStatus OutOfMemory(std::string reason)
{
    MatrixMarketStatus status;
    status.problem = MatrixMarketProblem::OutOfMemory;
    status.reason = std::move(reason);
    return status;
}

std::string MatrixMarketStatus::Describe(const std::string& path) const
{
    std::string where = path;
    if (line > 0) {
        where += ":" + std::to_string(line);
    }
    switch (problem) {
    case MatrixMarketProblem::None:
        return where + ": read";
    case MatrixMarketProblem::Malformed:
        return where + ": expected " + expected + ", found " + found;
    default:
        return where + ": " + reason;
    }
}
