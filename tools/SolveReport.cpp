#include "SolveReport.h"

#include "Wording.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace {

const char* SolveCall(const SolveReport& r) { return r.rhsCount > 1 ? "MultiSolve" : "Solve"; }

std::string OrderingText(const SolveReport& r)
{
    if (r.orderingChosen.empty()) {
        return r.ordering;
    }
    char text[160];
    if (r.ndOperations < 0.0) {
        std::snprintf(text, sizeof text, "auto: %s (operations with mmd %.4g; nd not tried)", r.orderingChosen.c_str(),
                      r.mmdOperations);
    } else {
        std::snprintf(text, sizeof text, "auto: %s (operations with mmd %.4g, with nd %.4g)", r.orderingChosen.c_str(),
                      r.mmdOperations, r.ndOperations);
    }
    return text;
}

// A JSON string: quotes, backslashes and control characters escaped.
std::string JsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted += c;
        }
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
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);  // the shortest that reads back
    (void)error;  // 32 characters hold every double
    return std::string(text, end);
}

}  // namespace

long long FactorBytes(int n, int factorNonzeros, int subscriptCount)
{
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
    std::fprintf(out, "nnz(A)            %lld (upper triangle with the diagonal), %lld in the whole matrix\n",
                 r.storedNonzeros, 2 * r.storedNonzeros - r.n);
    std::fprintf(out, "ordering          %s\n", OrderingText(r).c_str());
    std::fprintf(out, "nnz(L)            %lld (with the diagonal)\n", r.factorNonzeros);
    std::fprintf(out, "subscripts        %s for %s below the diagonal\n",
                 CountOf(r.subscripts, "compressed row subscript", "compressed row subscripts").c_str(),
                 CountOf(r.factorNonzeros - r.n, "entry", "entries").c_str());
    std::fprintf(out, "operations        %.6g floating-point operations in the numeric factorization\n", r.operations);
    std::fprintf(out, "factor bytes      %lld (%.2f MiB)\n", r.factorBytes, r.factorBytes / 1048576.0);
    std::fflush(out);
}

void PrintResultReport(std::FILE* out, const SolveReport& r)
{
    const std::string best = r.repeats > 1 ? " (best of " + std::to_string(r.repeats) + ")" : "";
    std::fprintf(out, "right-hand sides  %d, %s\n", r.rhsCount, r.rhsSource.c_str());
    std::fprintf(out, "time reading      %.6f s\n", r.readSeconds);
    if (r.orderingSeconds >= 0.0) {
        std::fprintf(out, "time ordering     %.6f s%s\n", r.orderingSeconds, best.c_str());
    }
    std::fprintf(out, "time Analyze      %.6f s%s\n", r.analyzeSeconds, best.c_str());
    std::fprintf(out, "time Refactorize  %.6f s%s\n", r.factorSeconds, best.c_str());
    std::fprintf(out, "time %-12s %.6f s%s\n", SolveCall(r), r.solveSeconds, best.c_str());
    if (r.refactors > 0) {
        std::fprintf(out, "refactorizations  %s more: best %.6f s, mean %.6f s\n",
                     CountOf(r.refactors, "Refactorize call", "Refactorize calls").c_str(), r.refactorBestSeconds,
                     r.refactorMeanSeconds);
    }
    std::fprintf(out, "residual          %.3e  ||Ax-b|| / (||A|| ||x|| + ||b||), infinity norm%s\n", r.residual,
                 r.rhsCount > 1 ? ", largest over the right-hand sides" : "");
    if (r.errorAgainstOnes) {
        std::fprintf(out, "error             %.3e  max |x(i) - 1|\n", r.maxError);
    }
    if (!r.outPath.empty()) {
        std::fprintf(out, "solution          written to %s\n", r.outPath.c_str());
    }
    std::fflush(out);
}

void PrintJsonReport(std::FILE* out, const SolveReport& r)
{
    std::vector<std::pair<const char*, std::string>> fields = {
        {"matrix", JsonString(r.matrixPath)},
        {"kind", JsonString(r.matrixKind)},
        {"n", std::to_string(r.n)},
        {"nnz_A_upper", std::to_string(r.storedNonzeros)},
        {"nnz_A", std::to_string(2 * r.storedNonzeros - r.n)},
        {"ordering", JsonString(r.ordering)},
    };
    if (!r.orderingChosen.empty()) {
        fields.push_back({"ordering_chosen", JsonString(r.orderingChosen)});
        fields.push_back({"operations_mmd", JsonNumber(r.mmdOperations)});
        if (r.ndOperations >= 0.0) {
            fields.push_back({"operations_nd", JsonNumber(r.ndOperations)});
        }
    }
    fields.insert(fields.end(), {
        {"nnz_L", std::to_string(r.factorNonzeros)},
        {"subscripts", std::to_string(r.subscripts)},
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
    fields.insert(fields.end(), {
        {"seconds_analyze", JsonNumber(r.analyzeSeconds)},
        {"seconds_refactorize", JsonNumber(r.factorSeconds)},
        {"solve_call", JsonString(SolveCall(r))},
        {"seconds_solve", JsonNumber(r.solveSeconds)},
    });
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
    std::string text = "{";
    for (const auto& [key, value] : fields) {
        text += (text.size() > 1 ? ", " : "") + JsonString(key) + ": " + value;
    }
    std::fprintf(out, "%s}\n", text.c_str());
    std::fflush(out);
}
