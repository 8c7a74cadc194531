/*
 * Turns the command line of zevra-solve into a SolveOptions and refuses combinations that cannot
 * work. ParseSolveOptions looks each argument up in two tables whose rows point at the fields to
 * fill, then checks the options against each other once all are read, so their order on the
 * command line does not matter to those checks. OutputWouldOverwriteInput is a separate step on
 * the parsed options, which looks at the file system as well as at the names. Each failure leaves
 * one line in the error string; the usage text lists the options and exit statuses for the user.
 */
#include "SolveOptions.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

namespace {

// Refuses anything but a whole number from 1 to INT_MAX: from_chars takes no leading blank or plus
// sign and reports a value too large for int, and the test of `end` catches trailing characters.
// So '4' passes, while '4x', ' 4', '+4', '0' and an empty text fail. `count` is written only on
// success.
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
    // What follows the digits must match one suffix exactly, in upper case: '64G' leaves 'G',
    // while '64g', '64GB' and '64 G' match none and are refused.
    const std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
    const char* const suffixes[] = {"", "K", "M", "G", "T"};
    // The place in the table is the power of 1024: 'G' stands at 3, so '64G' becomes 64 << 30 =
    // 68719476736.
    for (int power = 0; power < 5; ++power) {
        if (suffix == suffixes[power]) {
            // Compares before shifting, since a signed shift past the range gives no usable
            // result. For 'T' the limit is LLONG_MAX >> 40 = 8388607, so '8388607T' passes and
            // '8388608T', which would be 2^63, is refused.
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
    // Exactly one of the three pointers is set in each row. The parser tests `text`, then `count`,
    // and otherwise uses `bytes` without a test, so a new row with none set would write through a
    // null pointer.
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

// --engine and what only --engine mumps takes. `given` names the options
// seen; MUMPS orders by itself unless --ordering says otherwise.
bool CheckEngine(const std::string& given, bool orderingDefault, SolveOptions& options, std::string& error)
{
    // Runs after the whole command line is read, so '--ranks 4 --engine mumps' and the reverse
    // order give the same result.
    const bool mumps = options.engine == "mumps";
    if (!mumps && options.engine != "zevra") {
        error = "option --engine takes zevra or mumps, not '" + options.engine + "'";
        return false;
    }
    // Looks at whether the option was seen, not at its value: '--ranks 1' is refused with the
    // zevra engine even where it equals the default.
    for (const char* name : {"--ranks", "--mpirun-options"}) {
        if (!mumps && given.find(std::string(" ") + name + " ") != std::string::npos) {
            error = std::string("option ") + name + " needs --engine mumps";
            return false;
        }
    }
    if (!mumps && options.ordering == "mumps") {
        error = "--ordering mumps needs --engine mumps";
        return false;
    }
    if (mumps && !options.inverseDiagonalPath.empty()) {
        error = "--inverse-diagonal needs the library's factor, not --engine mumps";
        return false;
    }
    // Only a missing --ordering is replaced. '--engine mumps' alone ends with the ordering
    // 'mumps'; with '--ordering nd' added it stays 'nd'.
    if (mumps && orderingDefault) {
        options.ordering = "mumps";
    }
    return true;
}

}  // namespace

// Any word not in this list is treated as a file name, so a permutation file that happens to be
// called 'nd' has to be given as './nd'. The comparison is exact, case included. A new method must
// be added here, or its name will be taken for a file.
bool IsOrderingMethod(const std::string& ordering)
{
    for (const char* method : {"mmd", "natural", "nd", "auto", "metis", "mumps"}) {
        if (ordering == method) {
            return true;
        }
    }
    return false;
}

bool ParseSolveOptions(int argc, const char* const* argv, SolveOptions& options, std::string& error)
{
    // Starts from the defaults, so nothing of an earlier parse remains. After a false return the
    // options may be partly filled and should not be used.
    options = SolveOptions();
    // Kept apart from options.ordering so that an empty string means --ordering was not given; an
    // explicit empty value is refused further down, which keeps the two cases distinct.
    std::string ordering;
    const ValueOption valueOptions[] = {
        {"--rhs", &options.rhsPath, nullptr, nullptr},
        {"--out", &options.outPath, nullptr, nullptr},
        {"--inverse-diagonal", &options.inverseDiagonalPath, nullptr, nullptr},
        {"--ordering", &ordering, nullptr, nullptr},
        {"--nrhs", nullptr, &options.rhsCount, nullptr},
        {"--repeat", nullptr, &options.repeats, nullptr},
        {"--refactor", nullptr, &options.refactors, nullptr},
        {"--max-bytes", nullptr, nullptr, &options.maxBytes},
        {"--engine", &options.engine, nullptr, nullptr},
        {"--ranks", nullptr, &options.ranks, nullptr},
        {"--mpirun-options", &options.mpirunOptions, nullptr, nullptr},
    };
    const FlagOption flagOptions[] = {
        {"--quiet", &options.quiet},
        {"--json", &options.json},
        {"--version", &options.version},
    };
    // The spaces make a search match whole names only. Without them '--re' after '--repeat' would
    // be reported as given twice instead of as unknown.
    std::string given;  // the names of the options seen, each between spaces
    for (int a = 1; a < argc; ++a) {
        const std::string_view argument = argv[a];
        // Returns at once, before the checks below, so a missing matrix or a wrong argument later
        // on does not get in the way of the help. An error in an earlier argument is still
        // reported first, and a '--help' that stands as the value of another option is taken as
        // that value.
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return true;
        }
        // A lone '-' is too short to be an option and so becomes the matrix path, meaning standard
        // input. Longer arguments that start with a dash are options, so a file named '-a.mtx'
        // must be written './-a.mtx'.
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
        // Without an equals sign the position is npos and substr takes the whole argument. Only
        // the first sign splits: '--mpirun-options=--x=y' gives the name '--mpirun-options' and
        // the value '--x=y'.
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
        // A flag written with a value, as in '--quiet=1', does not enter here but falls to the
        // error below.
        if (flag != nullptr && equals == std::string_view::npos) {
            *flag->flag = true;
            given += " " + name + " ";
            continue;
        }
        // Past this point `option` is not null, which the code below relies on.
        if (flag != nullptr || option == nullptr) {
            error = flag != nullptr ? "option " + name + " takes no value" : "unknown option '" + name + "'";
            return false;
        }
        given += " " + name + " ";
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (a + 1 < argc) {
            // Takes the next argument as it stands, even with a leading dash; this is what lets
            // '--rhs -' and '--mpirun-options --oversubscribe' work. Moving `a` on keeps the value
            // from being read again as an argument of its own.
            value = argv[++a];
        } else {
            error = "option " + name + " needs a value";
            return false;
        }
        if (option->text != nullptr) {
            // Catches '--rhs=' and an empty argument after the name. An empty string in these
            // fields stands for an option not given, so letting one through would silently drop
            // the option.
            if (value.empty()) {
                // The row is recognised by the address it writes to, so the options for plain
                // files share the last wording, and so will a new text option unless it gets a
                // case here.
                const char* wanted = option->text == &ordering                ? "a method or a file name"
                                     : option->text == &options.engine        ? "zevra or mumps"
                                     : option->text == &options.mpirunOptions ? "words for mpirun"
                                                                              : "a file name";
                error = "option " + name + " needs " + wanted;
                return false;
            }
            *option->text = std::string(value);
        } else if (option->count != nullptr ? !PositiveCount(value, *option->count)
                                            : !ByteCount(value, *option->bytes)) {
            // An empty value such as '--nrhs=' also ends here, since both number readers refuse
            // it, and is shown as ''.
            error = "option " + name + " needs a positive " + (option->count != nullptr ? "integer" : "number of bytes") +
                    ", not '" + std::string(value) + "'";
            return false;
        }
    }
    if (!ordering.empty()) {
        options.ordering = ordering;
    }
    // Must come after the given ordering is stored, because it checks options.ordering and may
    // replace it. It also comes before the return for --version, so a wrong --engine is an error
    // even there.
    if (!CheckEngine(given, ordering.empty(), options, error)) {
        return false;
    }
    // Asking for the version needs no matrix, so the checks on files below are left out.
    if (options.version) {
        return true;
    }
    if (options.matrixPath.empty()) {
        error = "no matrix file given";
        return false;
    }
    // Standard input can be read only once, so two inputs cannot share it.
    if (options.matrixPath == "-" && options.rhsPath == "-") {
        error = "standard input can hold the matrix or the right-hand sides, not both";
        return false;
    }
    // '-' is not a method name and would otherwise be taken as the name of an ordering file.
    if (options.ordering == "-") {
        error = "option --ordering needs a method or a file name, not standard input";
        return false;
    }
    // Together with the last check, which keeps --quiet and --json apart, this also rules out
    // '--out -' with --json: the solution never shares standard output with a report.
    if (options.outPath == "-" && !options.quiet) {
        error = "option --out - writes the solution to standard output, which holds the report: add --quiet";
        return false;
    }
    if (options.inverseDiagonalPath == "-") {
        error = "option --inverse-diagonal needs a file name: standard output holds the report";
        return false;
    }
    if (options.quiet && options.json) {
        error = "options --quiet and --json exclude each other";
        return false;
    }
    return true;
}

// True means a clash was found, described in `error`; false leaves `error` as it was. Nothing is
// opened or written, so it has to be called before the outputs are made to be of use.
bool OutputWouldOverwriteInput(const SolveOptions& options, std::string& error)
{
    namespace fs = std::filesystem;
    // One file under two names: the same existing file by device and inode,
    // through any link, or the same path once made absolute and normal (for
    // files yet to be made).
    auto sameFile = [](const std::string& a, const std::string& b) {
        // The overloads that take an error_code report failures there instead of throwing; a file
        // that does not exist yet is an ordinary case here.
        std::error_code failure;
        if (a == b || fs::equivalent(a, b, failure)) {
            return true;
        }
        // Catches names that differ only in spelling: from the folder /w, 'x.mtx' and
        // './a/../x.mtx' both become '/w/x.mtx'. This step works on the text alone and follows no
        // links; links are resolved only by the test above, which needs the files to exist.
        const fs::path first = fs::absolute(a, failure).lexically_normal();
        const fs::path second = fs::absolute(b, failure).lexically_normal();
        return !failure && first == second;
    };
    // A method name is not a file, so it becomes an empty string, which the loop below skips:
    // '--ordering nd --out nd' is no clash.
    const std::string orderingFile = IsOrderingMethod(options.ordering) ? std::string() : options.ordering;
    // The pairs hold pointers, so orderingFile has to be a named variable that lives as long as
    // the table.
    const std::pair<const std::string*, const char*> inputs[] = {
        {&options.matrixPath, "matrix file"}, {&options.rhsPath, "right-hand-side file"},
        {&orderingFile, "ordering file"}};
    const std::pair<const char*, const std::string*> outputs[] = {{"--out", &options.outPath},
                                                                  {"--inverse-diagonal", &options.inverseDiagonalPath}};
    for (const auto& output : outputs) {
        const std::string& path = *output.second;
        // An empty path is an output not asked for, and '-' is standard output; neither names a
        // file that could be overwritten.
        if (path.empty() || path == "-") {
            continue;
        }
        for (const auto& [input, what] : inputs) {
            if (input->empty() || *input == "-") {
                continue;
            }
            if (sameFile(*input, path)) {
                error = std::string(output.first) + " " + path + " would overwrite the " + what + " " + *input;
                return true;
            }
        }
    }
    // The loop compares outputs with inputs only. Two outputs under one name need this test of
    // their own, since one file cannot hold both results.
    if (!options.outPath.empty() && !options.inverseDiagonalPath.empty() &&
        sameFile(options.outPath, options.inverseDiagonalPath)) {
        error = "--out and --inverse-diagonal name the same file " + options.outPath;
        return true;
    }
    return false;
}

// Returns one string literal, joined from the pieces, which lives as long as the program and must
// not be freed. Nothing ties it to the code: a change to the option tables, the ordering methods,
// the byte suffixes, the defaults or the exit statuses has to be repeated here by hand. Each piece
// needs its own line end, as joining adds none.
const char* SolveUsage()
{
    return "usage: zevra-solve MATRIX.mtx|- [--rhs B.mtx|-] [--out X.mtx|-] [--nrhs K] [--repeat R]\n"
           "                   [--ordering mmd|natural|nd|auto|metis|FILE] [--refactor R]\n"
           "                   [--inverse-diagonal D.mtx]\n"
           "                   [--max-bytes N] [--quiet | --json] [--version] [--help]\n"
           "                   [--engine zevra|mumps] [--ranks N] [--mpirun-options WORDS]\n"
           "\n"
           "Solves A x = b by sparse Cholesky with the ZEVRASparseSolver library and prints\n"
           "a short report.\n"
           "\n"
           "MATRIX.mtx     Matrix Market 'coordinate' file, field 'real', 'integer' or\n"
           "               'pattern', symmetry 'symmetric' (or 'general' when its pattern\n"
           "               and values are symmetric); '-' reads standard input. A\n"
           "               'pattern' matrix is solved as its graph Laplacian plus the\n"
           "               identity (values on its lines are ignored). An entry listed\n"
           "               more than once is summed, as scipy reads it.\n"
           "--rhs B.mtx    right-hand sides: a Matrix Market 'array', or a 'coordinate'\n"
           "               file whose entries not listed are zero (repeats summed),\n"
           "               with n rows and 1 or K columns (one column is used for all\n"
           "               K); '-' reads standard input. Without it, b = A*1 and the\n"
           "               report adds the largest error against x = 1.\n"
           "--out X.mtx    writes the solution as a Matrix Market 'array', through a new\n"
           "               file in X's folder renamed to X when whole (never over the\n"
           "               matrix, the right-hand-side or the ordering file); '-' writes\n"
           "               it to standard output, with --quiet.\n"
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
           "--inverse-diagonal D.mtx\n"
           "               writes diag(A^-1) (with A a precision matrix, the marginal\n"
           "               variances), computed on the structure of L, as a Matrix Market\n"
           "               'array' of n rows (never over an input file).\n"
           "--max-bytes N  reads at most N bytes of any one input (suffix K, M, G or T for\n"
           "               2^10, 2^20, 2^30, 2^40; default 64G) and stops with a message\n"
           "               past it: an input that never ends, as a device, ends there.\n"
           "--quiet        prints nothing but errors.\n"
           "--json         prints the report as one JSON object, with the fields of the\n"
           "               text report.\n"
           "--version      prints the versions of zevra-solve and the library.\n"
           "--engine E     what factors and solves: zevra (the library, the default) or\n"
           "               mumps (MUMPS over MPI, when zevra-solve was built with it: see\n"
           "               --version), which zevra-solve starts itself as mpirun -n N.\n"
           "               The same report, with nnz(L), operations and memory as MUMPS\n"
           "               counts them and the residual computed here. With mumps,\n"
           "               --ordering defaults to mumps (MUMPS chooses); any other\n"
           "               ordering is handed to MUMPS as its pivot order.\n"
           "--ranks N      the MPI ranks of --engine mumps (default 1).\n"
           "--mpirun-options W\n"
           "               words put before mpirun's -n, split at blanks, such as\n"
           "               '--hostfile hosts' or '--oversubscribe'.\n"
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
           "   1  the command line is not understood (or --out or --inverse-diagonal\n"
           "      names an input file)\n"
           "   2  a file cannot be read or written\n"
           "   3  a file breaks the Matrix Market format (its line and what was expected\n"
           "      are named)\n"
           "   4  the matrix, right-hand side or ordering cannot be used: not square, not\n"
           "      symmetric, a repeated entry, the wrong number of rows or columns, too\n"
           "      large for 32-bit indices, not a permutation, longer than --max-bytes\n"
           "   5  out of memory outside the library (reading a file, holding the\n"
           "      right-hand sides)\n"
           "   6  --engine mumps cannot run: mpirun or zevra-mumps-worker missing or\n"
           "      failing, or MUMPS failed to start\n"
           "  10  the matrix is not positive definite: library result 1 (the column whose\n"
           "      pivot failed is named), or a diagonal entry missing, zero or negative in\n"
           "      the file; with --engine mumps, a zero or negative pivot that MUMPS\n"
           "      met (its INFOG codes are named)\n"
           "  11  library result 2: out of memory (MUMPS: out of memory on a rank)\n"
           "  12  library result 3: invalid arguments (MUMPS: invalid arguments)\n"
           "  13  library result -1: internal failure (MUMPS: any other error)\n"
           "  14  any other library result (0x80004005: the solver object has no memory\n"
           "      manager)\n"
           "On failure one line on stderr says what went wrong.\n";
}
