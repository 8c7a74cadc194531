// libFuzzer target for the Matrix Market readers, which face untrusted
// files: the first byte picks the reader (matrix, right-hand-side array,
// ordering), a buffer size and a limit of bytes; the rest is the text. It
// checks what the readers promise whatever they are given: a matrix in the
// solver's input format with positive diagonal entries, or an array of the
// declared shape, or a status whose one line quotes at most a short clip of
// the text; and the same outcome, to the byte, whatever the buffer size.
// Out-of-bounds accesses and leaks are the sanitizers' part.

#include "MatrixMarket.h"
#include "SolveOrdering.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

// A refusal is one line, and long input is never quoted whole.
void CheckStatus(const MatrixMarketStatus& status)
{
    const std::string line = status.Describe("f");
    Require(line.find('\n') == std::string::npos, "a status of one line");
    Require(line.size() < 400, "a status quotes only a clip of the input");
    Require(status.line >= 0, "a line number is not negative");
}

void CheckMatrix(const MatrixMarketMatrix& m)
{
    Require(m.n >= 1 && m.colptr.size() == static_cast<std::size_t>(m.n) + 1, "n + 1 column pointers");
    Require(m.colptr[0] == 0 && m.colptr[m.n] == m.Nonzeros(), "pointers span the entries");
    Require(m.values.size() == m.rowind.size(), "a value for every row number");
    for (int j = 0; j < m.n; ++j) {
        const int first = m.colptr[j];
        const int last = m.colptr[j + 1] - 1;
        Require(first <= last && m.rowind[last] == j + 1, "the diagonal entry last in its column");
        Require(m.values[last] > 0.0, "a positive diagonal entry");
        for (int p = first; p <= last; ++p) {
            Require(m.rowind[p] >= 1 && (p == first || m.rowind[p - 1] < m.rowind[p]), "rows ascending, 1-based");
            Require(std::isfinite(m.values[p]), "finite values");
        }
    }
}

// The bytes of an array, so that outcomes compare every bit at the cost of
// a copy, however large the array the text declares.
template <typename T>
std::string Bytes(const std::vector<T>& array)
{
    return std::string(reinterpret_cast<const char*>(array.data()), array.size() * sizeof(T));
}

// The outcome of one reader as text, to compare buffer sizes with.
std::string Outcome(std::string_view text, unsigned reader, const MatrixMarketReadOptions& options)
{
    if (reader == 0) {
        MatrixMarketMatrix m;
        const MatrixMarketStatus status = ParseMatrixMarketMatrix(text, m, options);
        CheckStatus(status);
        if (!status.Ok()) {
            Require(m.Nonzeros() == 0 && m.colptr.empty(), "nothing kept of a refused matrix");
            return status.Describe("f");
        }
        CheckMatrix(m);
        return std::to_string(m.n) + Bytes(m.colptr) + Bytes(m.rowind) + Bytes(m.values);
    }
    if (reader == 1) {
        DenseColumns a;
        const MatrixMarketStatus status = ParseMatrixMarketArray(text, a, options);
        CheckStatus(status);
        if (!status.Ok()) {
            Require(a.values.empty(), "nothing kept of a refused array");
            return status.Describe("f");
        }
        Require(a.rows >= 1 && a.columns >= 1 &&
                    a.values.size() == static_cast<std::size_t>(a.rows) * static_cast<std::size_t>(a.columns),
                "an array of the declared shape");
        for (double v : a.values) {
            Require(std::isfinite(v), "finite values");
        }
        return std::to_string(a.rows) + "x" + std::to_string(a.columns) + Bytes(a.values);
    }
    std::vector<int> ordering;
    const MatrixMarketStatus status = ParseOrdering(text, 5, ordering);
    CheckStatus(status);
    if (!status.Ok()) {
        Require(ordering.empty(), "no ordering kept of a refused one");
        return status.Describe("f");
    }
    std::vector<bool> seen(6, false);
    std::string outcome;
    for (int unknown : ordering) {
        Require(unknown >= 1 && unknown <= 5 && !seen[unknown], "a permutation of 1..5");
        seen[unknown] = true;
        outcome += " " + std::to_string(unknown);
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // Choice byte: reader (low 2 bits, 3 taken as 0), buffer size 1..32
    // (next 5 bits), and whether the limit of bytes cuts the text in half.
    const unsigned choice = data[0];
    const unsigned reader = (choice & 3u) % 3u;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    MatrixMarketReadOptions small;
    small.bufferBytes = ((choice >> 2) & 31u) + 1;
    MatrixMarketReadOptions whole;
    whole.bufferBytes = std::size_t(1) << 17;  // more than any input takes (-max_len)
    // What a short text declares may not take more than a little of the
    // fuzzer's memory and time.
    small.maxMemoryBytes = whole.maxMemoryBytes = 64LL << 20;
    if ((choice & 0x80u) != 0) {
        small.maxBytes = whole.maxBytes = static_cast<long long>(text.size() / 2) + 1;
    }
    const std::string outcome = Outcome(text, reader, small);
    const std::string expected = Outcome(text, reader, whole);
    if (outcome != expected) {
        std::fprintf(stderr, "buffer of %zu bytes: %.300s\nwhole buffer: %.300s\n", small.bufferBytes,
                     outcome.c_str(), expected.c_str());
    }
    Require(outcome == expected, "the same outcome for every buffer size");
    return 0;
}
