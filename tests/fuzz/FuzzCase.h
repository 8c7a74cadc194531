#pragma once

// One fuzz case: a matrix in the solver's input format (possibly malformed),
// right-hand sides, and the calls to make. The byte format is defined once,
// here, for the fuzzer that decodes it and for the seed generator that
// writes it. Every field is read in this order; a missing byte reads as 0.
//
//   u8  flags              bits of CaseFlag
//   u16 orderCode          n = orderCode % (MaxOrder + 1)
//   u8  valueCode          bits 0-1: ValueMode, bits 2-3: which argument is null
//   i8  nnzDelta           nnz passed = stored entries + nnzDelta (arrays padded
//                          or cut to exactly that many entries)
//   u8  editCount          % (MaxPointerEdits + 1) edits of colptr, each
//       u16 index, i16 delta    colptr[index % (n+1)] += delta; INT16_MIN sets
//                               INT_MIN, INT16_MAX sets INT_MAX
//   per column j = 1..n:  u8 count, then count x i16 row numbers (as given)
//   per stored entry:      the value bytes of the ValueMode
//   u8  rhsFlags           bits 0-2: rhsCount - 1, then the bits of RhsFlag
//   per right-hand side:   n x i8 values
//   u8  faultCode          0 none; bit 0: phase (0 Factorize, 1 Solve),
//                          bit 1: kind (0 refuse an allocation, 1 fail a
//                          release), bits 2-7: k, the k-th call that fails

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzcase {

constexpr int MaxOrder = 500;
constexpr int MaxPointerEdits = 8;

enum CaseFlag : std::uint8_t {
    Prefactor = 1,      // factor a small good matrix on the object first
    CopyObjects = 2,    // copy and assign the factorized object, then solve
    FactorTwice = 4,    // factor again on a fresh object: bit-identical factor
    NonPositiveSize = 8,  // pass n (even n) or nnz (odd n) as 0 or negative
    NullArgument = 16,  // pass one of colptr, rowind, values as null
};

enum class ValueMode : std::uint8_t {
    Dominant = 0,   // i8 per entry: off-diagonal code/8, diagonal the row's
                    // absolute sum + 1 + code/16 (positive definite)
    Special = 1,    // i8 per entry: code/8, or NaN, infinities, huge, tiny, -0
    Raw = 2,        // 8 bytes per entry: any double
    Scaled = 3,     // as Dominant, but the diagonal is the absolute sum
                    // times code/128 (often not positive definite)
};

enum RhsFlag : std::uint8_t {
    NullList = 8,
    NullEntry = 16,
    RepeatVector = 32,  // the last vector of the list is the first one again
    ShortLength = 64,   // length n - 1 (with LongLength too: rhsCount 0)
    LongLength = 128,   // length n + 3
};

struct PointerEdit {
    std::uint16_t index = 0;
    std::int16_t delta = 0;
};

// The case as encoded: raw fields before any interpretation.
struct Encoded {
    std::uint8_t flags = 0;
    int order = 0;
    std::uint8_t valueCode = 0;
    std::int8_t nnzDelta = 0;
    std::vector<PointerEdit> edits;
    std::vector<std::vector<std::int16_t>> columns;  // rows of each column, as given
    std::vector<double> values;                       // decoded value of each stored entry
    std::vector<std::uint8_t> valueCodes;             // the i8 code of each entry (modes 0, 1, 3)
    std::uint8_t rhsFlags = 0;
    std::vector<std::vector<double>> rhs;             // rhsCount vectors of n values
    std::uint8_t faultCode = 0;

    ValueMode Mode() const { return static_cast<ValueMode>(valueCode & 3); }
};

Encoded Decode(const std::uint8_t* data, std::size_t size);
// Writes the case so that Decode gives it back. Values are written as codes
// (valueCodes) in modes 0, 1, 3 and as raw doubles (values) in mode 2.
std::vector<std::uint8_t> Encode(const Encoded& c);

// The call's arguments built from a case: exactly n+1 column pointers and
// exactly nnz entries, as the caller's arrays would be.
struct Arguments {
    int n = 0;
    int nnz = 0;
    std::vector<int> colptr;
    std::vector<int> rowind;
    std::vector<double> values;
    bool nullColptr = false;
    bool nullRowind = false;
    bool nullValues = false;
};

Arguments BuildArguments(const Encoded& c);

}  // namespace fuzzcase
