#include "SolveOptions.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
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

// A positive number of bytes, with an optional binary suffix: 64G, 512M, 1024.
bool ByteCount(std::string_view text, long long& bytes)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || value < 1) {
        return false;
    }
    const std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
    const char* const suffixes[] = {"", "K", "M", "G", "T"};
    for (int power = 0; power < 5; ++power) {
        if (suffix == suffixes[power]) {
            if (value > (LLONG_MAX >> (10 * power))) {
                return false;
            }
            bytes = value << (10 * power);
            return true;
        }
    }
    return false;
}

// The options that take a value, and where the value goes.
struct ValueOption {
    const char* name;
    std::string* text;   // a file name or a word, or
    int* count;          // a positive count, or
    long long* bytes;    // a number of bytes
};

// The options that take none.
struct FlagOption {
    const char* name;
    bool* flag;
};

}  // namespace

bool IsOrderingMethod(const std::string& ordering)
{
    for (const char* method : {"mmd", "natural", "nd", "auto", "metis"}) {
        if (ordering == method) {
            return true;
        }
    }
    return false;
}

bool ParseSolveOptions(int argc, const char* const* argv, SolveOptions& options, std::string& error)
{
    options = SolveOptions();
    std::string ordering;
    const ValueOption valueOptions[] = {
        {"--rhs", &options.rhsPath, nullptr, nullptr},
        {"--out", &options.outPath, nullptr, nullptr},
        {"--ordering", &ordering, nullptr, nullptr},
        {"--nrhs", nullptr, &options.rhsCount, nullptr},
        {"--repeat", nullptr, &options.repeats, nullptr},
        {"--refactor", nullptr, &options.refactors, nullptr},
        {"--max-bytes", nullptr, nullptr, &options.maxBytes},
    };
    const FlagOption flagOptions[] = {
        {"--quiet", &options.quiet},
        {"--json", &options.json},
        {"--version", &options.version},
    };
    std::string given;  // the names of the options seen, each between spaces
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
        const std::string name(argument.substr(0, equals));
        if (given.find(" " + name + " ") != std::string::npos) {
            error = "option " + name + " given twice";
            return false;
        }
        const FlagOption* flag = nullptr;
        for (const FlagOption& candidate : flagOptions) {
            flag = name == candidate.name ? &candidate : flag;
        }
        const ValueOption* option = nullptr;
        for (const ValueOption& candidate : valueOptions) {
            option = name == candidate.name ? &candidate : option;
        }
        if (flag != nullptr && equals == std::string_view::npos) {
            *flag->flag = true;
            given += " " + name + " ";
            continue;
        }
        if (flag != nullptr || option == nullptr) {
            error = flag != nullptr ? "option " + name + " takes no value" : "unknown option '" + name + "'";
            return false;
        }
        given += " " + name + " ";
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (a + 1 < argc) {
            value = argv[++a];
        } else {
            error = "option " + name + " needs a value";
            return false;
        }
        if (option->text != nullptr) {
            if (value.empty()) {
                error = "option " + name + " needs " + (option->text == &ordering ? "a method or a file name" : "a file name");
                return false;
            }
            *option->text = std::string(value);
        } else if (option->count != nullptr ? !PositiveCount(value, *option->count)
                                            : !ByteCount(value, *option->bytes)) {
            error = "option " + name + " needs a positive " + (option->count != nullptr ? "integer" : "number of bytes") +
                    ", not '" + std::string(value) + "'";
            return false;
        }
    }
    if (!ordering.empty()) {
        options.ordering = ordering;
    }
    if (options.version) {
        return true;
    }
    if (options.matrixPath.empty()) {
        error = "no matrix file given";
        return false;
    }
    if (options.matrixPath == "-" && options.rhsPath == "-") {
        error = "standard input can hold the matrix or the right-hand sides, not both";
        return false;
    }
    if (options.ordering == "-") {
        error = "option --ordering needs a method or a file name, not standard input";
        return false;
    }
    if (options.outPath == "-") {
        error = "option --out needs a file name: standard output holds the report";
        return false;
    }
    if (options.quiet && options.json) {
        error = "options --quiet and --json exclude each other";
        return false;
    }
    return true;
}

bool OutputWouldOverwriteInput(const SolveOptions& options, std::string& error)
{
    namespace fs = std::filesystem;
    if (options.outPath.empty()) {
        return false;
    }
    for (const std::string* input : {&options.matrixPath, &options.rhsPath}) {
        if (input->empty() || *input == "-") {
            continue;
        }
        std::error_code failure;
        const bool same = *input == options.outPath || fs::equivalent(*input, options.outPath, failure);
        if (same) {
            error = "--out " + options.outPath + " would overwrite the " +
                    (input == &options.matrixPath ? "matrix file" : "right-hand-side file") + " " + *input;
            return true;
        }
    }
    return false;
}

const char* SolveUsage()
{
    return "usage: zevra-solve MATRIX.mtx|- [--rhs B.mtx|-] [--out X.mtx] [--nrhs K] [--repeat R]\n"
           "                   [--ordering mmd|natural|nd|auto|metis|FILE] [--refactor R]\n"
           "                   [--max-bytes N] [--quiet | --json] [--version] [--help]\n"
           "\n"
           "Solves A x = b by sparse Cholesky with the ZEVRASparseSolver library and prints\n"
           "a short report.\n"
           "\n"
           "MATRIX.mtx     Matrix Market 'coordinate' file, field 'real', 'integer' or\n"
           "               'pattern', symmetry 'symmetric' (or 'general' when its pattern\n"
           "               and values are symmetric); '-' reads standard input. A\n"
           "               'pattern' matrix is solved as its graph Laplacian plus the\n"
           "               identity.\n"
           "--rhs B.mtx    right-hand sides: a Matrix Market 'array', or a 'coordinate'\n"
           "               file whose entries not listed are zero, with n rows and 1 or K\n"
           "               columns (one column is used for all K); '-' reads standard\n"
           "               input. Without it, b = A*1 and the report adds the largest\n"
           "               error against x = 1.\n"
           "--out X.mtx    writes the solution as a Matrix Market 'array' (never over the\n"
           "               matrix or the right-hand-side file).\n"
           "--nrhs K       solves K right-hand sides at once with MultiSolve (default: the\n"
           "               columns of B.mtx, else 1, solved with Solve).\n"
           "--repeat R     analyses, factors and solves R times and reports the best times\n"
           "               (default 1).\n"
           "--ordering O   the fill-reducing ordering: mmd (multiple minimum degree, the\n"
           "               default), natural (the file's own order), nd (the library's\n"
           "               nested dissection, for 3D problems), auto (mmd, or nd where\n"
           "               mmd's factor shows a large 3D problem and nd leaves fewer\n"
           "               operations; the report gives the counts it compared),\n"
           "               metis (METIS nested dissection, when zevra-solve was built\n"
           "               with METIS: see --version), or FILE: a permutation, 1-based,\n"
           "               entry i the file's unknown that becomes unknown i, as a Matrix\n"
           "               Market array of n rows or a plain list of n integers.\n"
           "--refactor R   after the first factorization, times R more Refactorize calls.\n"
           "--max-bytes N  reads at most N bytes of any one input (suffix K, M, G or T for\n"
           "               2^10, 2^20, 2^30, 2^40; default 64G) and stops with a message\n"
           "               past it: an input that never ends, as a device, ends there.\n"
           "--quiet        prints nothing but errors.\n"
           "--json         prints the report as one JSON object, with the fields of the\n"
           "               text report.\n"
           "--version      prints the versions of zevra-solve and the library.\n"
           "\n"
           "The report, its first part printed as soon as the analysis is done: the\n"
           "matrix, n, nnz(A) (stored upper triangle with the diagonal), the ordering,\n"
           "nnz(L) (with the diagonal), compressed row subscripts, the floating-point\n"
           "operations of the numeric factorization, bytes held by the factor; then the\n"
           "right-hand sides, the times of reading, ordering, Analyze, Refactorize and\n"
           "solving, and the relative residual ||A x - b|| / (||A|| ||x|| + ||b||) in the\n"
           "infinity norm (the largest over the right-hand sides). When standard error is\n"
           "a terminal, a phase that takes more than a second shows a progress line there.\n"
           "\n"
           "Exit status:\n"
           "   0  solved\n"
           "   1  the command line is not understood (or --out names an input file)\n"
           "   2  a file cannot be read or written\n"
           "   3  a file breaks the Matrix Market format (its line and what was expected\n"
           "      are named)\n"
           "   4  the matrix, right-hand side or ordering cannot be used: not square, not\n"
           "      symmetric, a repeated entry, the wrong number of rows or columns, too\n"
           "      large for 32-bit indices, not a permutation, longer than --max-bytes\n"
           "   5  out of memory outside the library (reading a file, holding the\n"
           "      right-hand sides)\n"
           "  10  the matrix is not positive definite: library result 1 (the column whose\n"
           "      pivot failed is named), or a diagonal entry missing, zero or negative in\n"
           "      the file\n"
           "  11  library result 2: out of memory\n"
           "  12  library result 3: invalid arguments\n"
           "  13  library result -1: internal failure\n"
           "  14  any other library result (0x80004005: the solver object has no memory\n"
           "      manager)\n"
           "On failure one line on stderr says what went wrong.\n";
}
