// Saved factorizations: Serialize, SerializedSize and Deserialize. A round
// trip gives an object that solves, multi-solves, refactorizes and saves
// with the original's bits; the bytes follow the documented little-endian
// layout (read here independently); every malformed byte string is refused
// with 3 and leaves the object as it was.

#include "BundledMatrices.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Inspector = ZevraSparseInspector;
using Bytes = std::vector<char>;

int Factor(ZevraSparse& s, UpperMatrix& a)
{
    return s.Factorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
}

int Analyze(ZevraSparse& s, UpperMatrix& a)
{
    return s.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), nullptr);
}

int Refactor(ZevraSparse& s, UpperMatrix& a)
{
    return s.Refactorize(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), a.values.data());
}

Bytes Saved(const ZevraSparse& s)
{
    Bytes bytes(static_cast<std::size_t>(s.SerializedSize()));
    EXPECT_EQ(s.Serialize(bytes.data(), static_cast<long long>(bytes.size())), 0);
    return bytes;
}

int Load(ZevraSparse& s, const Bytes& bytes)
{
    return s.Deserialize(bytes.data(), static_cast<long long>(bytes.size()));
}

// The documented checksum, written out here: FNV-1a over the little-endian
// 64-bit words of every byte but the last eight (the last word padded with
// zeros), which hold it little-endian.
void Reseal(Bytes& bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const std::size_t count = bytes.size() - 8;
    for (std::size_t at = 0; at < count; at += 8) {
        std::uint64_t word = 0;
        for (std::size_t b = 0; b < 8 && at + b < count; ++b) {
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + b])) << (8 * b);
        }
        hash = (hash ^ word) * 0x100000001b3ULL;
    }
    for (int b = 0; b < 8; ++b) {
        bytes[count + b] = static_cast<char>(hash >> (8 * b));
    }
}

std::uint32_t Word(const Bytes& bytes, std::size_t at)
{
    std::uint32_t word = 0;
    for (int b = 0; b < 4; ++b) word |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + b])) << (8 * b);
    return word;
}

void SetWord(Bytes& bytes, std::size_t at, std::uint32_t word)
{
    for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<char>(word >> (8 * b));
}

// A saved factorization written out from its parts by the documented
// layout, independently of Serialize.
struct SavedParts {
    std::uint32_t flags = 1;
    int n = 0;
    std::vector<int> perm, subscriptStart, columnStart, subscripts, keptColptr, keptRows;
    std::vector<double> diagonal, values;

    Bytes Build() const
    {
        Bytes b(48);
        std::memcpy(b.data(), "ZEVRAFAC", 8);
        const std::uint32_t header[] = {1, 0, flags, static_cast<std::uint32_t>(n),
                                        static_cast<std::uint32_t>(values.size()),
                                        static_cast<std::uint32_t>(subscripts.size()),
                                        static_cast<std::uint32_t>(keptRows.size()), 0};
        for (int w = 0; w < 8; ++w) SetWord(b, 8 + 4 * w, header[w]);
        auto ints = [&](const std::vector<int>& v) {
            for (int x : v) {
                b.resize(b.size() + 4);
                SetWord(b, b.size() - 4, static_cast<std::uint32_t>(x));
            }
        };
        auto doubles = [&](const std::vector<double>& v) {
            for (double x : v) {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &x, 8);
                for (int k = 0; k < 8; ++k) b.push_back(static_cast<char>(bits >> (8 * k)));
            }
        };
        ints(perm);
        ints(subscriptStart);
        ints(columnStart);
        ints(subscripts);
        if (flags & 2) {
            ints(keptColptr);
            ints(keptRows);
        }
        if (flags & 1) {
            doubles(diagonal);
            doubles(values);
        }
        b.resize(b.size() + 8);
        const std::uint64_t total = b.size();
        SetWord(b, 40, static_cast<std::uint32_t>(total));
        SetWord(b, 44, static_cast<std::uint32_t>(total >> 32));
        Reseal(b);
        return b;
    }
};

// The parts of a factorized object, with the pattern it analysed when given.
SavedParts PartsOf(const ZevraSparse& s, const UpperMatrix* analysed)
{
    const FactorStorage f = Inspector::Storage(s);
    SavedParts parts;
    parts.n = f.order;
    parts.perm.assign(f.perm, f.perm + f.order);
    parts.subscriptStart.assign(f.subscriptStart, f.subscriptStart + f.order + 1);
    parts.columnStart.assign(f.columnStart, f.columnStart + f.order + 1);
    parts.subscripts.assign(f.subscripts, f.subscripts + f.subscriptCount);
    parts.diagonal.assign(f.diagonal, f.diagonal + f.order);
    parts.values.assign(f.factorValues, f.factorValues + f.factorNonzeros);
    if (analysed != nullptr) {
        parts.flags |= 2;
        parts.keptColptr = analysed->colptr;
        parts.keptRows = analysed->rowind;
    }
    return parts;
}

// The solutions of Solve for one vector and of MultiSolve for k, as bytes.
std::vector<double> Solutions(ZevraSparse& s, int n, int k)
{
    std::vector<double> block(static_cast<std::size_t>(n) * (k + 1));
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = 1.0 + static_cast<double>(i % 13) - 0.25 * (i % 7);
    double* single = block.data();
    EXPECT_EQ(s.Solve(n, single), 0);
    std::vector<char*> list;
    for (int r = 1; r <= k; ++r) list.push_back(reinterpret_cast<char*>(block.data() + static_cast<std::size_t>(r) * n));
    char** listPointer = list.data();
    EXPECT_EQ(s.MultiSolve(n, k, listPointer), 0);
    return block;
}

bool SameBits(const std::vector<double>& x, const std::vector<double>& y)
{
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), sizeof(double) * x.size()) == 0;
}

bool SameFactor(const ZevraSparse& x, const ZevraSparse& y)
{
    const FactorStorage a = Inspector::Storage(x);
    const FactorStorage b = Inspector::Storage(y);
    return a.order == b.order && a.factorNonzeros == b.factorNonzeros &&
           std::memcmp(a.perm, b.perm, sizeof(int) * a.order) == 0 &&
           std::memcmp(a.diagonal, b.diagonal, sizeof(double) * a.order) == 0 &&
           std::memcmp(a.factorValues, b.factorValues, sizeof(double) * a.factorNonzeros) == 0;
}

UpperMatrix Scaled(UpperMatrix a, double offDiagonal)
{
    for (int j = 1; j <= a.n; ++j) {
        for (int p = a.colptr[j - 1]; p < a.colptr[j] - 1; ++p) a.values[p] *= offDiagonal;
    }
    return a;
}

struct Made {
    std::string what;
    UpperMatrix a;
    bool analysed;  // Analyze + Refactorize (the pattern's slots kept), else Factorize
};

std::vector<Made> RoundTripCases()
{
    std::vector<Made> cases;
    cases.push_back({"bcsstk13, Factorize", MatrixFromDataFile("bcsstk13.mtx"), false});
    cases.push_back({"dwt_992, Analyze", MatrixFromDataFile("dwt_992.mtx"), true});
    cases.push_back({"3D grid 14^3 (backward order)", GridLaplacian3D(14, 14, 14), true});
    cases.push_back({"schedule fixture", ScheduledFixture(), false});
    cases.push_back({"one equation", {1, {0, 1}, {1}, {4.0}}, true});
    return cases;
}

// A round trip into a fresh object and into one that held another factor:
// the same bytes saved again, the same bits from every solve, and after a
// Refactorize of new values on both the same factor; the same derived
// records (slots, schedule, backward order) as the original keeps.
TEST(Serialize, RoundTripSolvesAndRefactorizesBitForBit)
{
    for (Made& c : RoundTripCases()) {
        SCOPED_TRACE(c.what);
        UpperMatrix& a = c.a;
        ZevraSparse original;
        if (c.analysed) {
            ASSERT_EQ(Analyze(original, a), 0);
            ASSERT_EQ(Refactor(original, a), 0);
        } else {
            ASSERT_EQ(Factor(original, a), 0);
        }
        const Bytes bytes = Saved(original);
        ASSERT_GT(bytes.size(), 56u);

        ZevraSparse fresh;
        ZevraSparse used;
        UpperMatrix other = GridLaplacian2D(7, 5);
        ASSERT_EQ(Factor(used, other), 0);
        for (ZevraSparse* s : {&fresh, &used}) {
            ASSERT_EQ(Load(*s, bytes), 0);
            EXPECT_TRUE(s->IsFactorized());
            EXPECT_EQ(s->Order(), a.n);
            EXPECT_EQ(Saved(*s), bytes);
            EXPECT_TRUE(SameFactor(*s, original));
            EXPECT_TRUE(SameBits(Solutions(*s, a.n, 5), Solutions(original, a.n, 5)));
            EXPECT_EQ(Inspector::KeepsEntrySlots(*s), Inspector::KeepsEntrySlots(original));
            EXPECT_EQ(Inspector::KeepsSchedule(*s), Inspector::KeepsSchedule(original));
            EXPECT_EQ(Inspector::KeepsBackwardOrder(*s), Inspector::KeepsBackwardOrder(original));
            double logDet = 0.0, originalLogDet = 1.0;
            ASSERT_EQ(s->LogDeterminant(logDet), 0);
            ASSERT_EQ(original.LogDeterminant(originalLogDet), 0);
            EXPECT_EQ(std::memcmp(&logDet, &originalLogDet, sizeof logDet), 0);
        }
        UpperMatrix next = Scaled(a, 0.5);
        ZevraSparse refactored;
        ASSERT_EQ(Load(refactored, bytes), 0);
        ASSERT_EQ(Refactor(refactored, next), 0);
        ASSERT_EQ(Refactor(original, next), 0);
        EXPECT_TRUE(SameFactor(refactored, original));
        EXPECT_TRUE(SameBits(Solutions(refactored, a.n, 3), Solutions(original, a.n, 3)));
    }
}

// An analysed object that is not factorized (after Analyze, or after a
// Refactorize that met a failing pivot) saves its analysis alone; taken
// back it solves nothing until it refactorizes, and then as the original.
TEST(Serialize, AnalysisWithoutFactorTravelsToo)
{
    UpperMatrix a = GridLaplacian2D(12, 11, true);
    UpperMatrix indefinite = a;
    for (int j = 1; j <= a.n; ++j) indefinite.values[indefinite.colptr[j] - 1] = -1.0;
    ZevraSparse analysed;
    ASSERT_EQ(Analyze(analysed, a), 0);
    ZevraSparse failed;
    ASSERT_EQ(Analyze(failed, a), 0);
    ASSERT_EQ(Refactor(failed, indefinite), 1);
    for (ZevraSparse* original : {&analysed, &failed}) {
        const Bytes bytes = Saved(*original);
        ZevraSparse s;
        ASSERT_EQ(Load(s, bytes), 0);
        EXPECT_FALSE(s.IsFactorized());
        EXPECT_TRUE(s.IsAnalyzed());
        std::vector<double> b(a.n, 1.0);
        double* rhs = b.data();
        EXPECT_EQ(s.Solve(a.n, rhs), 3);
        EXPECT_EQ(Saved(s), bytes);
        ASSERT_EQ(Refactor(s, a), 0);
        ASSERT_EQ(Refactor(*original, a), 0);
        EXPECT_TRUE(SameFactor(s, *original));
    }
}

// The documented layout, read independently on a small factor: magic,
// version, kind, flags, sizes, total, then the ordering as little-endian
// ints and the checksum.
TEST(Serialize, BytesFollowTheDocumentedLayout)
{
    UpperMatrix a = GridLaplacian2D(4, 3);
    ZevraSparse s;
    ASSERT_EQ(Analyze(s, a), 0);
    ASSERT_EQ(Refactor(s, a), 0);
    const Bytes bytes = Saved(s);
    EXPECT_EQ(std::string(bytes.data(), 8), "ZEVRAFAC");
    EXPECT_EQ(Word(bytes, 8), 1u);
    EXPECT_EQ(Word(bytes, 12), 0u);
    EXPECT_EQ(Word(bytes, 16), 3u) << "factor values and the analysed pattern";
    EXPECT_EQ(static_cast<int>(Word(bytes, 20)), a.n);
    EXPECT_EQ(static_cast<int>(Word(bytes, 24)), s.FactorNonzeros());
    EXPECT_EQ(static_cast<int>(Word(bytes, 28)), s.SubscriptCount());
    EXPECT_EQ(static_cast<int>(Word(bytes, 32)), a.Nonzeros());
    EXPECT_EQ(Word(bytes, 36), 0u);
    EXPECT_EQ(Word(bytes, 40) + (static_cast<std::uint64_t>(Word(bytes, 44)) << 32), bytes.size());
    const long long ints = a.n + 2 * (a.n + 1LL) + s.SubscriptCount() + (a.n + 1LL) + a.Nonzeros();
    const long long doubles = a.n + static_cast<long long>(s.FactorNonzeros());
    EXPECT_EQ(static_cast<long long>(bytes.size()), 48 + 4 * ints + 8 * doubles + 8);
    std::vector<int> ordering(a.n);
    ASSERT_EQ(s.GetOrdering(a.n, ordering.data()), 0);
    for (int i = 0; i < a.n; ++i) EXPECT_EQ(static_cast<int>(Word(bytes, 48 + 4 * i)), ordering[i]) << i;
    EXPECT_EQ(PartsOf(s, &a).Build(), bytes);
    EXPECT_EQ(s.SerializedSize(), static_cast<long long>(bytes.size()));
}

// A structure the kernels cannot factor on, written by hand: A holds
// (1,2) and (1,3) under the natural order, so L(3,2) is fill. Saved with
// it, the factor is taken; without it (column 2 empty, yet column 1 holds
// row 3 below its parent 2) the structure is not closed under elimination
// and is refused.
TEST(Serialize, DeserializeRefusesAStructureNotClosedUnderElimination)
{
    UpperMatrix a{3, {0, 1, 3, 5}, {1, 1, 2, 1, 3}, {4.0, 1.0, 4.0, 1.0, 4.0}};
    const std::vector<int> natural = {1, 2, 3};
    ZevraSparse s;
    ASSERT_EQ(s.Analyze(a.n, a.Nonzeros(), a.colptr.data(), a.rowind.data(), natural.data()), 0);
    ASSERT_EQ(Refactor(s, a), 0);
    SavedParts closed = PartsOf(s, nullptr);
    ASSERT_EQ(closed.columnStart, (std::vector<int>{1, 3, 4, 4}));
    ZevraSparse taken;
    ASSERT_EQ(Load(taken, closed.Build()), 0);
    EXPECT_TRUE(SameFactor(taken, s));

    SavedParts open = closed;
    open.columnStart = {1, 3, 3, 3};
    open.values.resize(2);
    ZevraSparse refused;
    EXPECT_EQ(Load(refused, open.Build()), 3);
    EXPECT_FALSE(refused.IsAnalyzed());
}

// Refusals of Serialize: an object never analysed, a null or short buffer.
TEST(Serialize, SerializeRefusesWhatItCannotWrite)
{
    ZevraSparse empty;
    EXPECT_EQ(empty.SerializedSize(), 0);
    char one = 0;
    EXPECT_EQ(empty.Serialize(&one, 1), 3);
    UpperMatrix a = GridLaplacian2D(4, 4);
    ZevraSparse s;
    ASSERT_EQ(Factor(s, a), 0);
    Bytes bytes(static_cast<std::size_t>(s.SerializedSize()), 'x');
    EXPECT_EQ(s.Serialize(nullptr, s.SerializedSize()), 3);
    EXPECT_EQ(s.Serialize(bytes.data(), s.SerializedSize() - 1), 3);
    EXPECT_EQ(bytes, Bytes(bytes.size(), 'x'));
}

// Each malformed string, its checksum mended where the fault lies behind
// it: 3, and the object goes on solving with its own factor.
TEST(Serialize, DeserializeRefusesEveryMalformedStringAndKeepsTheObject)
{
    UpperMatrix a = GridLaplacian2D(5, 4);
    ZevraSparse source;
    ASSERT_EQ(Analyze(source, a), 0);
    ASSERT_EQ(Refactor(source, a), 0);
    const Bytes good = Saved(source);
    const int n = a.n;
    const int subscripts = source.SubscriptCount();
    const std::size_t permAt = 48;
    const std::size_t subscriptStartAt = permAt + 4 * n;
    const std::size_t columnStartAt = subscriptStartAt + 4 * (n + 1);
    const std::size_t subscriptsAt = columnStartAt + 4 * (n + 1);
    const std::size_t keptAt = subscriptsAt + 4 * subscripts;
    const std::size_t diagonalAt = keptAt + 4 * (n + 1) + 4 * a.Nonzeros();

    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
        bool reseal;
    };
    const auto setDouble = [](Bytes& b, std::size_t at, double v) { std::memcpy(b.data() + at, &v, sizeof v); };
    // The first column with at least two rows, and where its rows are.
    int twoRowColumn = 0;
    const FactorStorage f = Inspector::Storage(source);
    for (int k = 1; k <= n && twoRowColumn == 0; ++k) {
        if (f.ColumnLength(k) >= 2) twoRowColumn = k;
    }
    ASSERT_NE(twoRowColumn, 0);
    const std::size_t rowsAt = subscriptsAt + 4 * (f.subscriptStart[twoRowColumn - 1] - 1);
    const Case cases[] = {
        {"other magic", [](Bytes& b) { b[0] = 'X'; }, true},
        {"version 2", [](Bytes& b) { SetWord(b, 8, 2); }, true},
        {"factor kind 1", [](Bytes& b) { SetWord(b, 12, 1); }, true},
        {"unknown flag", [](Bytes& b) { SetWord(b, 16, Word(b, 16) | 4); }, true},
        {"no analysed pattern flagged, sizes as before", [](Bytes& b) { SetWord(b, 16, 1); }, true},
        {"reserved word set", [](Bytes& b) { SetWord(b, 36, 7); }, true},
        {"n one more", [&](Bytes& b) { SetWord(b, 20, n + 1); }, true},
        {"n negative", [](Bytes& b) { SetWord(b, 20, 0xfffffff0u); }, true},
        {"factor entries one more", [](Bytes& b) { SetWord(b, 24, Word(b, 24) + 1); }, true},
        {"subscripts huge", [](Bytes& b) { SetWord(b, 28, 0x7fffffffu); }, true},
        {"total one less", [](Bytes& b) { SetWord(b, 40, Word(b, 40) - 1); }, true},
        {"checksum off", [](Bytes& b) { b.back() ^= 1; }, false},
        {"a byte of the factor flipped", [&](Bytes& b) { b[diagonalAt + 3] ^= 0x10; }, false},
        {"ordering not a permutation", [&](Bytes& b) { SetWord(b, permAt, Word(b, permAt + 4)); }, true},
        {"ordering out of range", [&](Bytes& b) { SetWord(b, permAt, n + 1); }, true},
        {"column start falls", [&](Bytes& b) { SetWord(b, columnStartAt + 8, Word(b, columnStartAt + 4) - 1); }, true},
        {"column start past the values", [&](Bytes& b) { SetWord(b, columnStartAt + 4 * n, Word(b, columnStartAt + 4 * n) + 1); }, true},
        {"subscript start past the subscripts", [&](Bytes& b) { SetWord(b, subscriptStartAt + 4 * (twoRowColumn - 1), subscripts); }, true},
        {"subscript start 0", [&](Bytes& b) { SetWord(b, subscriptStartAt, 0); }, true},
        {"rows not increasing", [&](Bytes& b) { SetWord(b, rowsAt + 4, Word(b, rowsAt)); }, true},
        {"row beyond n", [&](Bytes& b) { SetWord(b, rowsAt + 4 * (f.ColumnLength(twoRowColumn) - 1), n + 1); }, true},
        {"row above its column", [&](Bytes& b) { SetWord(b, rowsAt, twoRowColumn); }, true},
        {"analysed pattern not upper", [&](Bytes& b) { SetWord(b, keptAt + 4 * (n + 1), n); }, true},
        {"analysed pattern pointers falling", [&](Bytes& b) { SetWord(b, keptAt + 4, 0); }, true},
        {"diagonal of L zero", [&](Bytes& b) { setDouble(b, diagonalAt, 0.0); }, true},
        {"diagonal of L negative", [&](Bytes& b) { setDouble(b, diagonalAt + 8, -1.0); }, true},
        {"value of L not finite", [&](Bytes& b) { setDouble(b, diagonalAt + 8 * n, HUGE_VAL); }, true},
        {"a NaN on the diagonal", [&](Bytes& b) { setDouble(b, diagonalAt + 8, std::nan("")); }, true},
    };

    UpperMatrix other = RandomSpd(30, 0.2, 5);
    ZevraSparse s;
    ASSERT_EQ(Factor(s, other), 0);
    const std::vector<double> expected = Solutions(s, other.n, 2);
    const Bytes before = Saved(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        c.spoil(bad);
        if (c.reseal) Reseal(bad);
        ASSERT_NE(bad, good);
        EXPECT_EQ(Load(s, bad), 3);
        EXPECT_EQ(Saved(s), before);
        EXPECT_TRUE(SameBits(Solutions(s, other.n, 2), expected));
    }
    EXPECT_EQ(s.Deserialize(nullptr, 100), 3);
    // Every truncation, and the string read from a longer buffer.
    for (std::size_t length = 0; length < good.size(); ++length) {
        ASSERT_EQ(s.Deserialize(good.data(), static_cast<long long>(length)), 3) << "length " << length;
    }
    Bytes longer = good;
    longer.resize(good.size() + 100, '\x7f');
    EXPECT_EQ(Load(s, longer), 0);
    EXPECT_TRUE(SameFactor(s, source));
}

}  // namespace
