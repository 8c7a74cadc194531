// libFuzzer target for Deserialize: any bytes, and (the first byte's low
// bit set) the same bytes with their size field and checksum mended, so
// that mutations reach the checks behind the checksum. Whatever the bytes,
// Deserialize returns 0, 2 or 3 and reads nothing outside them (the
// sanitizers watch); a refusal leaves the object as it was; an object
// taken back saves the same bytes again, and solves, multi-solves and
// refactorizes (on the pattern of its own L, with dominant values) without
// reading or writing outside its arrays.
//
// Seeds: tests/fuzz/corpus-saved/, written by MakeSavedSeeds.

#include "ZevraSparse.h"
#include "Inspector.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "DeserializeFuzzer: %s\n", what);
        std::abort();
    }
}

// The documented size field and checksum written over the bytes.
void Mend(std::vector<unsigned char>& bytes)
{
    if (bytes.size() < 56) {
        return;
    }
    const std::uint64_t total = bytes.size();
    for (int b = 0; b < 8; ++b) bytes[40 + b] = static_cast<unsigned char>(total >> (8 * b));
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const std::size_t count = bytes.size() - 8;
    for (std::size_t at = 0; at < count; at += 8) {
        std::uint64_t word = 0;
        for (std::size_t b = 0; b < 8 && at + b < count; ++b) word |= static_cast<std::uint64_t>(bytes[at + b]) << (8 * b);
        hash = (hash ^ word) * 0x100000001b3ULL;
    }
    for (int b = 0; b < 8; ++b) bytes[count + b] = static_cast<unsigned char>(hash >> (8 * b));
}

std::vector<char> Saved(const ZevraSparse& s)
{
    std::vector<char> bytes(static_cast<std::size_t>(s.SerializedSize()));
    Require(s.Serialize(bytes.data(), static_cast<long long>(bytes.size())) == 0, "Serialize of a taken object");
    return bytes;
}

// The pattern of L + L^T in the caller's numbering, as the upper triangle
// the library takes, with values that make it diagonally dominant.
void PatternOfL(const ZevraSparse& s, std::vector<int>& colptr, std::vector<int>& rowind, std::vector<double>& values)
{
    const FactorStorage f = ZevraSparseInspector::Storage(s);
    const int n = f.order;
    std::vector<std::vector<int>> rows(n);
    for (int k = 1; k <= n; ++k) {
        for (int m = 0; m < f.ColumnLength(k); ++m) {
            const int a = f.perm[k - 1];
            const int b = f.perm[f.RowOf(k, m) - 1];
            rows[std::max(a, b) - 1].push_back(std::min(a, b));
        }
    }
    colptr.assign(1, 0);
    rowind.clear();
    values.clear();
    for (int j = 1; j <= n; ++j) {
        std::sort(rows[j - 1].begin(), rows[j - 1].end());
        for (const int r : rows[j - 1]) {
            rowind.push_back(r);
            values.push_back(-1.0 / (1.0 + static_cast<double>(r % 7)));
        }
        rowind.push_back(j);
        values.push_back(2.0 * n + 1.0);
        colptr.push_back(static_cast<int>(rowind.size()));
    }
}

void Exercise(ZevraSparse& s)
{
    const int n = s.Order();
    std::vector<double> block(4 * static_cast<std::size_t>(n), 1.0);
    double* single = block.data();
    if (s.IsFactorized()) {
        Require(s.Solve(n, single) == 0, "Solve of a taken factor");
        std::vector<char*> list = {reinterpret_cast<char*>(block.data() + n),
                                   reinterpret_cast<char*>(block.data() + 2 * n),
                                   reinterpret_cast<char*>(block.data() + 3 * n)};
        char** listPointer = list.data();
        Require(s.MultiSolve(n, 3, listPointer) == 0, "MultiSolve of a taken factor");
    } else {
        Require(s.Solve(n, single) == 3, "Solve of a taken analysis without factor gives 3");
    }
    std::vector<int> colptr, rowind;
    std::vector<double> values;
    PatternOfL(s, colptr, rowind, values);
    const int nnz = static_cast<int>(rowind.size());
    Require(s.Refactorize(n, nnz, colptr.data(), rowind.data(), values.data()) == 0,
            "Refactorize of the pattern of L with dominant values");
    Require(s.Solve(n, single) == 0, "Solve after Refactorize");
    Require(s.RefactorizeShifted(n, nnz, colptr.data(), rowind.data(), values.data(), 0.5) == 0,
            "RefactorizeShifted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    std::vector<unsigned char> bytes(data + 1, data + size);
    if ((data[0] & 1) != 0) {
        Mend(bytes);
    }
    // An exact copy of the input in its own allocation, so that a read past
    // its end is caught.
    char* const buffer = static_cast<char*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(buffer, bytes.data(), bytes.size());
    }
    ZevraSparse s;
    const int result = s.Deserialize(buffer, static_cast<long long>(bytes.size()));
    Require(result == 0 || result == 2 || result == 3, "Deserialize result in 0, 2, 3");
    if (result != 0) {
        Require(!s.IsAnalyzed() && !s.IsFactorized(), "a refused string leaves a new object as it was");
    } else {
        const std::vector<char> again = Saved(s);
        Require(again.size() <= bytes.size() && std::memcmp(again.data(), buffer, again.size()) == 0,
                "a taken object saves the bytes it was given");
        Exercise(s);
    }
    std::free(buffer);
    return 0;
}
