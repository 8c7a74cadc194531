// Prints a fuzz case as the arguments the fuzzer passes, for turning a
// finding into a regression test.
//
//   DescribeFuzzCase <file>...

#include "FuzzCase.h"
#include "FuzzOracle.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Each file named on the command line is decoded, built into arguments and judged by the same
// fuzzcase calls the fuzzer makes, then printed as lists in argument order with the expected
// verdict.
template <typename T>
void PrintList(const char* name, const std::vector<T>& list)
{
    std::printf("%s = {", name);
    // Seventeen significant digits let a double be read back bit for bit: 0.1 prints as
    // 0.10000000000000001, while 3 stays 3.
    for (std::size_t i = 0; i < list.size(); ++i) std::printf(i ? ", %.17g" : "%.17g", static_cast<double>(list[i]));
    std::printf("}\n");
}

const char* VerdictName(fuzzcase::Verdict v)
{
    switch (v) {
    case fuzzcase::Verdict::Refused: return "refused (3)";
    case fuzzcase::Verdict::Accepted: return "accepted (0 or 1)";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv)
{
    for (int f = 1; f < argc; ++f) {
        std::ifstream in(argv[f], std::ios::binary);
        // The extra parentheses keep this from parsing as a function declaration. A file that
        // can't be opened gives no bytes and is still described, as an empty input.
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const fuzzcase::Encoded c = fuzzcase::Decode(bytes.data(), bytes.size());
        const fuzzcase::Arguments a = fuzzcase::BuildArguments(c);
        const fuzzcase::Interpretation view = fuzzcase::Interpret(a);
        std::printf("== %s\nflags %u, value mode %d, rhs flags %u (%zu vectors), fault %u\n", argv[f], c.flags,
                    static_cast<int>(c.Mode()), c.rhsFlags, c.rhs.size(), c.faultCode);
        std::printf("n = %d, nnz = %d, null colptr/rowind/values = %d/%d/%d, expected: %s\n", a.n, a.nnz,
                    a.nullColptr, a.nullRowind, a.nullValues, VerdictName(view.verdict));
        // A list is printed even when its null flag is 1, though the fuzzer then passes a null
        // pointer instead.
        PrintList("colptr", a.colptr);
        PrintList("rowind", a.rowind);
        PrintList("values", a.values);
        for (const std::vector<double>& b : c.rhs) PrintList("rhs", b);
    }
    return 0;
}
