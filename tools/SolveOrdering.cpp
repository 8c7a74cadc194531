/*
 * Turns an ordering given as a file or as text into a checked 1-based permutation, and builds the
 * adjacency graph of a matrix from its upper triangle. Both readers look at the first two
 * characters to choose between a Matrix Market array and a plain list of integers. Either form
 * ends as a vector of doubles that passes through one check of count, wholeness, range and
 * repeats. The array route goes over its input twice, once for the header and once for the values,
 * so it needs a fresh start for the second pass.
 */
#include "SolveOrdering.h"

#include "MatrixMarketNumber.h"
#include "MatrixMarketScanner.h"
#include "Wording.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// A value as a message shows it, every digit it needs.
std::string AsWritten(double value)
{
    // Seventeen significant digits tell any two doubles apart, and the longest such text, with
    // sign and exponent, is 24 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Checks that `values` is a permutation of 1..n and keeps it as one.
MatrixMarketStatus TakePermutation(const std::vector<double>& values, int n, std::vector<int>& ordering)
{
    // With the count settled here, values[i] below stays in bounds. This refusal leaves `ordering`
    // as the caller had it; the later ones empty it.
    if (values.size() != static_cast<std::size_t>(n)) {
        return Unsuitable("the ordering has " + CountOf(static_cast<long long>(values.size()), "entry", "entries") +
                          "; expected " + CountOf(n, "entry", "entries") + ", one for every unknown");
    }
    // Indexed by the 1-based unknown, so slot 0 stays unused. With n = 3, the list 2 3 2 marks 2
    // and 3, then is refused at entry 3 for repeating unknown 2.
    std::vector<char> seen(static_cast<std::size_t>(n) + 1, 0);
    ordering.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        const double value = values[i];
        // NaN is stopped here, since it differs from itself; an infinity equals its own floor and
        // is left to the range test.
        if (value != std::floor(value)) {
            ordering.clear();
            return Unsuitable("entry " + std::to_string(i + 1) + " of the ordering, " + AsWritten(value) +
                              ", is not an integer: an ordering lists unknowns by number");
        }
        // Must come before the cast: converting a double outside int's range is undefined, and the
        // result indexes `seen`.
        if (!(value >= 1.0 && value <= n)) {
            ordering.clear();
            return Unsuitable("entry " + std::to_string(i + 1) + " of the ordering is not an unknown between 1 and " +
                              std::to_string(n));
        }
        const int unknown = static_cast<int>(value);
        if (seen[unknown] != 0) {
            ordering.clear();
            return Unsuitable("entry " + std::to_string(i + 1) + " of the ordering repeats unknown " +
                              std::to_string(unknown));
        }
        seen[unknown] = 1;
        ordering[i] = unknown;
    }
    return {};
}

// A Matrix Market file is an ordering only as an `array` of symmetry
// `general`: a sparse or symmetric matrix given for one (the matrix file
// itself, say) is refused as what it is.
MatrixMarketStatus CheckOrderingHeader(TextSource& source, const MatrixMarketReadOptions& options)
{
    MatrixMarketScanner scanner(source, options);
    MatrixMarketHeader header;
    MatrixMarketStatus status = ReadHeader(scanner, header);
    if (!status.Ok()) {
        return status;
    }
    if (header.format != "array" || header.symmetry != "general") {
        return Unsuitable("the file holds a Matrix Market " + header.format + " " + header.symmetry +
                              " matrix, not an ordering (a 'general' array of n rows and 1 column, or a plain "
                              "list of n integers)",
                          1);
    }
    return {};
}

// A plain list: integers separated by blanks and line ends.
MatrixMarketStatus ReadPlainList(TextSource& source, const MatrixMarketReadOptions& options,
                                 std::vector<double>& values)
{
    MatrixMarketScanner scanner(source, options);
    const char* const expected = "an unknown's number (an integer)";
    while (scanner.NextContentLine()) {
        std::string_view token;
        // The inner loop ends both at the end of a line and at text that gives no token; EndOfLine
        // below tells the two apart.
        while (scanner.Token(token)) {
            long long value = 0;
            if (ReadInteger(token, value) != NumberRead::Read) {
                return scanner.Malformed(expected);
            }
            // Above 2^53 the conversion may round, but such a number exceeds every int n and still
            // fails the range check.
            values.push_back(static_cast<double>(value));
        }
        if (!scanner.EndOfLine()) {
            return scanner.Malformed(expected);
        }
    }
    return scanner.SourceStatus();
}

MatrixMarketStatus ReadOrdering(std::unique_ptr<TextSource> source, const std::string& firstBytes, int n,
                                std::vector<int>& ordering, const MatrixMarketReadOptions& options,
                                const std::function<MatrixMarketStatus(DenseColumns&)>& readArray)
{
    std::vector<double> values;
    // True only when the text starts with "%%". One '%' leads to the plain list, and so does a
    // text shorter than two characters.
    if (firstBytes.rfind("%%", 0) == 0) {
        MatrixMarketStatus status = CheckOrderingHeader(*source, options);
        if (!status.Ok()) {
            return status;
        }
        // The header check has used up `source`, so readArray reads the whole text again from its
        // own start.
        DenseColumns array;
        status = readArray(array);
        if (!status.Ok()) {
            return status;
        }
        values = std::move(array.values);
    } else {
        MatrixMarketStatus status = ReadPlainList(*source, options, values);
        if (!status.Ok()) {
            return status;
        }
    }
    return TakePermutation(values, n, ordering);
}

}  // namespace

std::vector<int> NaturalOrdering(int n)
{
    std::vector<int> ordering(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        ordering[i] = i + 1;
    }
    return ordering;
}

MatrixMarketStatus ReadOrderingFile(const std::string& path, int n, std::vector<int>& ordering,
                                    const MatrixMarketReadOptions& options)
{
    MatrixMarketStatus status;
    std::unique_ptr<TextSource> source = OpenSource(path, status);
    if (source == nullptr) {
        return status;
    }
    // A Matrix Market file starts with its banner; read it as an array then.
    char first[2] = {};
    const std::size_t got = source->Read(first, 2);
    const std::string firstBytes(first, got);
    // Two bytes of the first source are gone, so the full read gets a newly opened one.
    std::unique_ptr<TextSource> again = OpenSource(path, status);
    if (again == nullptr) {
        return status;
    }
    MatrixMarketReadOptions arrayOptions = options;
    arrayOptions.arrayRows = n;
    arrayOptions.arrayColumns = 1;
    // The lambda holds references to locals, which is sound because ReadOrdering calls it before
    // returning.
    return ReadOrdering(std::move(again), firstBytes, n, ordering, options, [&](DenseColumns& array) {
        return ReadMatrixMarketArray(path, array, arrayOptions);
    });
}

MatrixMarketStatus ParseOrdering(std::string_view text, int n, std::vector<int>& ordering)
{
    MatrixMarketReadOptions arrayOptions;
    arrayOptions.arrayRows = n;
    arrayOptions.arrayColumns = 1;
    return ReadOrdering(MemorySource(text), std::string(text.substr(0, 2)), n, ordering, MatrixMarketReadOptions(),
                        [&](DenseColumns& array) { return ParseMatrixMarketArray(text, array, arrayOptions); });
}

AdjacencyGraph GraphOf(const MatrixMarketMatrix& a)
{
    AdjacencyGraph graph;
    // Counts for vertex v go to start[v + 1], so the running sum below turns them into offsets in
    // place. Off-diagonal entries (1,2) and (1,3) with n = 3 give counts 0 2 1 1, offsets 0 2 3 4
    // and neighbours 1 2 | 0 | 0. Every column must hold its diagonal, as its last entry.
    graph.start.assign(static_cast<std::size_t>(a.n) + 1, 0);
    for (int j = 0; j < a.n; ++j) {
        for (int p = a.colptr[j]; p < a.colptr[j + 1] - 1; ++p) {  // the diagonal is last
            ++graph.start[a.rowind[p]];   // row i - 1 gains column j
            ++graph.start[j + 1];         // column j gains row i - 1
        }
    }
    for (int v = 0; v < a.n; ++v) {
        graph.start[v + 1] += graph.start[v];
    }
    graph.neighbours.assign(static_cast<std::size_t>(graph.start[a.n]), 0);
    // A moving write position for each vertex, copied so that `start` keeps the offsets; the final
    // offset, the total, needs none.
    std::vector<int> next(graph.start.begin(), graph.start.end() - 1);
    for (int j = 0; j < a.n; ++j) {
        for (int p = a.colptr[j]; p < a.colptr[j + 1] - 1; ++p) {
            const int i = a.rowind[p] - 1;
            graph.neighbours[next[i]++] = j;
            graph.neighbours[next[j]++] = i;
        }
    }
    return graph;
}
