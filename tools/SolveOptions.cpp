#include "SolveOptions.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

bool PositiveCount(std::string_view text, int& count)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) {
        return false;
    }
    count = value;
    return true;
}

// The option names that take a value, and where the value goes.
struct ValueOption {
    const char* name;
    std::string* path;  // a file name, or
    int* count;         // a positive count
};

}  // namespace

bool ParseSolveOptions(int argc, const char* const* argv, SolveOptions& options, std::string& error)
{
    options = SolveOptions();
    bool rhsCountGiven = false;
    bool repeatsGiven = false;
    const ValueOption valueOptions[] = {
        {"--rhs", &options.rhsPath, nullptr},
        {"--out", &options.outPath, nullptr},
        {"--nrhs", nullptr, &options.rhsCount},
        {"--repeat", nullptr, &options.repeats},
    };
    for (int a = 1; a < argc; ++a) {
        const std::string_view argument = argv[a];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return true;
        }
        if (argument.size() < 2 || argument[0] != '-') {
            if (!options.matrixPath.empty()) {
                error = "more than one matrix file: '" + options.matrixPath + "' and '" + std::string(argument) + "'";
                return false;
            }
            options.matrixPath = std::string(argument);
            continue;
        }
        // --name value or --name=value
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const ValueOption* option = nullptr;
        for (const ValueOption& candidate : valueOptions) {
            if (name == candidate.name) {
                option = &candidate;
            }
        }
        if (option == nullptr) {
            error = "unknown option '" + std::string(name) + "'";
            return false;
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (a + 1 < argc) {
            value = argv[++a];
        } else {
            error = "option " + std::string(name) + " needs a value";
            return false;
        }
        if (option->path != nullptr) {
            if (!option->path->empty()) {
                error = "option " + std::string(name) + " given twice";
                return false;
            }
            if (value.empty()) {
                error = "option " + std::string(name) + " needs a file name";
                return false;
            }
            *option->path = std::string(value);
            continue;
        }
        bool& given = option->count == &options.rhsCount ? rhsCountGiven : repeatsGiven;
        if (given) {
            error = "option " + std::string(name) + " given twice";
            return false;
        }
        given = true;
        if (!PositiveCount(value, *option->count)) {
            error = "option " + std::string(name) + " needs a positive integer, not '" + std::string(value) + "'";
            return false;
        }
    }
    if (options.matrixPath.empty()) {
        error = "no matrix file given";
        return false;
    }
    return true;
}

const char* SolveUsage()
{
    return "usage: zevra-solve MATRIX.mtx [--rhs B.mtx] [--out X.mtx] [--nrhs K] [--repeat R]\n"
           "\n"
           "Solves A x = b by sparse Cholesky with the ZEVRASparseSolver library and prints\n"
           "a short report.\n"
           "\n"
           "MATRIX.mtx   Matrix Market 'coordinate' file, field 'real', 'integer' or\n"
           "             'pattern', symmetry 'symmetric' (or 'general' when its pattern\n"
           "             and values are symmetric). A 'pattern' matrix is solved as its\n"
           "             graph Laplacian plus the identity.\n"
           "--rhs B.mtx  right-hand sides: a Matrix Market 'array' with n rows and 1 or K\n"
           "             columns (one column is used for all K). Without it, b = A*1 and\n"
           "             the report adds the largest error against x = 1.\n"
           "--out X.mtx  writes the solution as a Matrix Market 'array'.\n"
           "--nrhs K     solves K right-hand sides at once with MultiSolve (default: the\n"
           "             columns of B.mtx, else 1, solved with Solve).\n"
           "--repeat R   factors and solves R times and reports the best times (default 1).\n"
           "\n"
           "The report: n, nnz(A) (stored upper triangle with the diagonal), nnz(L) (with\n"
           "the diagonal), compressed row subscripts, bytes held by the factor, times of\n"
           "reading, Factorize and solving, and the relative residual\n"
           "||A x - b|| / (||A|| ||x|| + ||b||) in the infinity norm (the largest over the\n"
           "right-hand sides).\n"
           "\n"
           "Exit status:\n"
           "   0  solved\n"
           "   1  the command line is not understood\n"
           "   2  a file cannot be read or written\n"
           "   3  a file breaks the Matrix Market format (its line and what was expected\n"
           "      are named)\n"
           "   4  the matrix or right-hand side cannot be used: not square, not symmetric,\n"
           "      a missing diagonal entry, a repeated entry, the wrong number of rows or\n"
           "      columns, too large for 32-bit indices\n"
           "   5  out of memory outside the library (reading a file, holding the\n"
           "      right-hand sides)\n"
           "  10  library result 1: matrix is not positive definite\n"
           "  11  library result 2: out of memory\n"
           "  12  library result 3: invalid arguments\n"
           "  13  library result -1: internal failure\n"
           "  14  any other library result (0x80004005: the solver object has no memory\n"
           "      manager)\n"
           "On failure one line on stderr says what went wrong.\n";
}
