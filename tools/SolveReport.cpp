/*
 * Formats one filled-in SolveReport, either as two blocks of aligned text or as a single JSON
 * line, and computes the byte count of a factor. The printers compute no results of their own
 * beyond simple derived counts; they choose which fields to show. Optional parts are marked in the
 * data itself: an empty string, a negative number or a zero count drops the matching line or key.
 * Text and JSON test the same marks, so a new optional field needs its test in both. Each printer
 * flushes before it returns.
 */
#include "SolveReport.h"

#include "Wording.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace {

// The engine's name doubles as the switch between the two engines, so a MUMPS run must fill it in
// or it is reported as the library's.
bool ByMumps(const SolveReport& r) { return !r.engine.name.empty(); }

// JSON prints this for both engines; the text report uses it only for the library and labels a
// MUMPS solve "solve".
const char* SolveCall(const SolveReport& r)
{
    return ByMumps(r) ? "MUMPS" : r.rhsCount > 1 ? "MultiSolve" : "Solve";
}

std::string OrderingText(const SolveReport& r)
{
    // Only auto sets a chosen method; any other ordering is shown by the name or path it was
    // given.
    if (r.orderingChosen.empty()) {
        return r.ordering;
    }
    char text[160];
    // A negative count means nd was not tried. With mmd chosen at 2.5e9 operations the text is
    // "auto: mmd (operations with mmd 2.5e+09; nd not tried)".
    if (r.ndOperations < 0.0) {
        std::snprintf(text, sizeof text, "auto: %s (operations with mmd %.4g; nd not tried)", r.orderingChosen.c_str(),
                      r.mmdOperations);
    } else {
        std::snprintf(text, sizeof text, "auto: %s (operations with mmd %.4g, with nd %.4g)", r.orderingChosen.c_str(),
                      r.mmdOperations, r.ndOperations);
    }
    return text;
}

// The length of the well-formed UTF-8 sequence at text[at] (no overlong
// form, no surrogate, nothing past U+10FFFF), 0 when there is none.
std::size_t Utf8SequenceAt(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // Leads 0x80 to 0xbf are continuation bytes, 0xc0 and 0xc1 could only begin overlong forms,
    // and those from 0xf5 lie past U+10FFFF; all give 0.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                               : lead >= 0xf0 && lead <= 0xf4                ? 4
                                                                             : 0;
    // Checked before the following bytes are read, so a sequence cut off by the end of the text
    // counts as malformed.
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) {
            return 0;
        }
    }
    // Four leads restrict their second byte further: e0 below a0 and f0 below 90 would be
    // overlong, ed above 9f a surrogate, and f4 above 8f past U+10FFFF.
    const unsigned char second = length > 1 ? byte(at + 1) : 0;
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second > 0x9f) || (lead == 0xf0 && second < 0x90) ||
        (lead == 0xf4 && second > 0x8f)) {
        return 0;
    }
    return length;
}

// A JSON string: quotes, backslashes and control characters escaped, and
// every byte that is not part of well-formed UTF-8 (a file name can hold
// any) written as \u00XX, the byte's value, so that every JSON parser reads
// the report.
std::string JsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const std::size_t length = Utf8SequenceAt(text, at);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || length == 0) {
            // An escape is six characters and a terminator, since c is at most 0xff.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted.append(text, at, length);
            at += length;
            continue;
        }
        ++at;
    }
    return quoted + "\"";
}

// A JSON number that reads back to the same double; null for NaN and
// infinities, which JSON cannot write.
std::string JsonNumber(double value)
{
    if (!std::isfinite(value)) {
        return "null";
    }
    char text[32];
    // to_chars writes no terminator, hence the string built from two pointers. It also ignores the
    // locale, so the decimal point is never a comma; 0.1 comes out as 0.1.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);  // the shortest that reads back
    (void)error;  // 32 characters hold every double
    return std::string(text, end);
}

}  // namespace

long long FactorBytes(int n, int factorNonzeros, int subscriptCount)
{
    // Widened first so that the products are computed in long long; the 1LL terms below do the
    // same for the counts. The sizes assume 4-byte integers and 8-byte values. For n = 3 with 2
    // entries off the diagonal and 2 subscripts: 24 + 32 + 12 + 24 + 24 = 116 bytes.
    const long long order = n;
    const long long permutations = 2 * 4 * order;            // perm, invPerm
    const long long starts = 2 * 4 * (order + 1);             // columnStart, subscriptStart
    const long long subscripts = 4 * (subscriptCount + 1LL);  // subscripts
    const long long diagonal = 8 * order;                     // diagonal
    const long long values = 8 * (factorNonzeros + 1LL);      // factorValues
    return permutations + starts + subscripts + diagonal + values;
}

void PrintStructureReport(std::FILE* out, const SolveReport& r)
{
    std::fprintf(out, "matrix            %s (%s)\n", r.matrixPath.c_str(), r.matrixKind.c_str());
    std::fprintf(out, "n                 %d\n", r.n);
    // Mirroring the upper triangle would count the diagonal twice, so n is taken off: 5 stored
    // entries with n = 3 make 7 in the whole matrix.
    std::fprintf(out, "nnz(A)            %lld (upper triangle with the diagonal), %lld in the whole matrix\n",
                 r.storedNonzeros, 2 * r.storedNonzeros - r.n);
    std::fprintf(out, "ordering          %s\n", OrderingText(r).c_str());
    if (ByMumps(r)) {
        std::fprintf(out, "engine            %s on %s, ordering %s\n", r.engine.name.c_str(),
                     CountOf(r.engine.ranks, "MPI rank", "MPI ranks").c_str(), r.engine.ordering.c_str());
    }
    std::fprintf(out, "nnz(L)            %lld (with the diagonal%s)\n", r.factorNonzeros,
                 ByMumps(r) ? ", as MUMPS counts the entries of its factors" : "");
    // Zero subscripts is a real count, for a diagonal factor, and is printed; only a negative
    // value hides the line.
    if (r.subscripts >= 0) {
        std::fprintf(out, "subscripts        %s for %s below the diagonal\n",
                     CountOf(r.subscripts, "compressed row subscript", "compressed row subscripts").c_str(),
                     CountOf(r.factorNonzeros - r.n, "entry", "entries").c_str());
    }
    std::fprintf(out, "operations        %.6g floating-point operations in the numeric factorization\n", r.operations);
    if (ByMumps(r)) {
        std::fprintf(out,
                     "factor bytes      %lld (%.2f MiB, 8 per entry; MUMPS's factorization held %lld MB on all "
                     "ranks, %lld MB on the largest)\n",
                     r.factorBytes, r.factorBytes / 1048576.0, r.engine.memoryTotalMb, r.engine.memoryLargestRankMb);
    } else {
        std::fprintf(out, "factor bytes      %lld (%.2f MiB)\n", r.factorBytes, r.factorBytes / 1048576.0);
    }
    // Without the flush, output sent to a pipe or file could sit in the buffer until after the
    // long factorization it is meant to announce.
    std::fflush(out);
}

void PrintResultReport(std::FILE* out, const SolveReport& r)
{
    // Empty for a single run. Reading and the MPI run are printed without it, as they are not
    // best-of-repeats times.
    const std::string best = r.repeats > 1 ? " (best of " + std::to_string(r.repeats) + ")" : "";
    std::fprintf(out, "right-hand sides  %d, %s\n", r.rhsCount, r.rhsSource.c_str());
    std::fprintf(out, "time reading      %.6f s\n", r.readSeconds);
    if (r.orderingSeconds >= 0.0) {
        std::fprintf(out, "time ordering     %.6f s%s\n", r.orderingSeconds, best.c_str());
    }
    const bool mumps = ByMumps(r);
    // The padding keeps the values in one column: "time ", 12 characters and a blank make 18, the
    // width of the fixed labels.
    std::fprintf(out, "time %-12s %.6f s%s\n", mumps ? "analysis" : "Analyze", r.analyzeSeconds, best.c_str());
    std::fprintf(out, "time %-12s %.6f s%s\n", mumps ? "factorize" : "Refactorize", r.factorSeconds, best.c_str());
    std::fprintf(out, "time %-12s %.6f s%s\n", mumps ? "solve" : SolveCall(r), r.solveSeconds, best.c_str());
    if (mumps) {
        std::fprintf(out, "time MPI run      %.6f s  mpirun started to the solutions back\n", r.engine.runSeconds);
    }
    if (r.refactors > 0) {
        std::fprintf(out, "refactorizations  %s more: best %.6f s, mean %.6f s\n",
                     mumps ? CountOf(r.refactors, "factorization", "factorizations").c_str()
                           : CountOf(r.refactors, "Refactorize call", "Refactorize calls").c_str(),
                     r.refactorBestSeconds, r.refactorMeanSeconds);
    }
    std::fprintf(out, "residual          %.3e  ||Ax-b|| / (||A|| ||x|| + ||b||), infinity norm%s\n", r.residual,
                 r.rhsCount > 1 ? ", largest over the right-hand sides" : "");
    // The distance from 1 means something only when the right-hand side was built from a solution
    // of ones.
    if (r.errorAgainstOnes) {
        std::fprintf(out, "error             %.3e  max |x(i) - 1|\n", r.maxError);
    }
    if (!r.outPath.empty()) {
        std::fprintf(out, "solution          written to %s\n", r.outPath.c_str());
    }
    if (!r.inverseDiagonalPath.empty()) {
        std::fprintf(out, "diag(A^-1)        written to %s, computed in %.6f s\n", r.inverseDiagonalPath.c_str(),
                     r.inverseDiagonalSeconds);
    }
    std::fflush(out);
}

void PrintJsonReport(std::FILE* out, const SolveReport& r)
{
    // Each value is stored already encoded as JSON, so strings must go through JsonString and
    // doubles through JsonNumber before they enter the list. A vector keeps the keys in the order
    // they are added.
    std::vector<std::pair<const char*, std::string>> fields = {
        {"matrix", JsonString(r.matrixPath)},
        {"kind", JsonString(r.matrixKind)},
        {"n", std::to_string(r.n)},
        {"nnz_A_upper", std::to_string(r.storedNonzeros)},
        {"nnz_A", std::to_string(2 * r.storedNonzeros - r.n)},
        {"ordering", JsonString(r.ordering)},
    };
    // These keys exist for MUMPS runs only; a reader can tell a library run by the absence of
    // "engine".
    if (ByMumps(r)) {
        fields.insert(fields.end(), {
            {"engine", JsonString("mumps")},
            {"ranks", std::to_string(r.engine.ranks)},
            {"mumps_version", JsonString(r.engine.name)},
            {"mumps_ordering", JsonString(r.engine.ordering)},
            {"mumps_memory_mb", std::to_string(r.engine.memoryTotalMb)},
            {"mumps_memory_mb_largest_rank", std::to_string(r.engine.memoryLargestRankMb)},
        });
    }
    if (!r.orderingChosen.empty()) {
        fields.push_back({"ordering_chosen", JsonString(r.orderingChosen)});
        fields.push_back({"operations_mmd", JsonNumber(r.mmdOperations)});
        // An untried nd leaves the key out, so the -1 marker never reaches the output as if it
        // were a count.
        if (r.ndOperations >= 0.0) {
            fields.push_back({"operations_nd", JsonNumber(r.ndOperations)});
        }
    }
    fields.push_back({"nnz_L", std::to_string(r.factorNonzeros)});
    if (r.subscripts >= 0) {
        fields.push_back({"subscripts", std::to_string(r.subscripts)});
    }
    fields.insert(fields.end(), {
        {"operations", JsonNumber(r.operations)},
        {"factor_bytes", std::to_string(r.factorBytes)},
        {"rhs_count", std::to_string(r.rhsCount)},
        {"rhs_source", JsonString(r.rhsSource)},
        {"repeats", std::to_string(r.repeats)},
        {"seconds_reading", JsonNumber(r.readSeconds)},
    });
    if (r.orderingSeconds >= 0.0) {
        fields.push_back({"seconds_ordering", JsonNumber(r.orderingSeconds)});
    }
    // The key names are the same for both engines, which lets their runs be compared directly;
    // "solve_call" says what was timed.
    fields.insert(fields.end(), {
        {"seconds_analyze", JsonNumber(r.analyzeSeconds)},
        {"seconds_refactorize", JsonNumber(r.factorSeconds)},
        {"solve_call", JsonString(SolveCall(r))},
        {"seconds_solve", JsonNumber(r.solveSeconds)},
    });
    if (ByMumps(r)) {
        fields.push_back({"seconds_mpi_run", JsonNumber(r.engine.runSeconds)});
    }
    if (r.refactors > 0) {
        fields.push_back({"refactorizations", std::to_string(r.refactors)});
        fields.push_back({"seconds_refactorize_best", JsonNumber(r.refactorBestSeconds)});
        fields.push_back({"seconds_refactorize_mean", JsonNumber(r.refactorMeanSeconds)});
    }
    fields.push_back({"residual", JsonNumber(r.residual)});
    if (r.errorAgainstOnes) {
        fields.push_back({"max_error", JsonNumber(r.maxError)});
    }
    if (!r.outPath.empty()) {
        fields.push_back({"solution", JsonString(r.outPath)});
    }
    if (!r.inverseDiagonalPath.empty()) {
        fields.push_back({"inverse_diagonal", JsonString(r.inverseDiagonalPath)});
        fields.push_back({"inverse_diagonal_seconds", JsonNumber(r.inverseDiagonalSeconds)});
    }
    std::string text = "{";
    for (const auto& [key, value] : fields) {
        // For the first field the text is still just "{", so no comma goes before it.
        text += (text.size() > 1 ? ", " : "") + JsonString(key) + ": " + value;
    }
    // Passed as an argument, not as the format, so a percent sign in a path is printed as it is.
    // Control characters are already escaped, so no zero byte can cut the line short.
    std::fprintf(out, "%s}\n", text.c_str());
    std::fflush(out);
}
