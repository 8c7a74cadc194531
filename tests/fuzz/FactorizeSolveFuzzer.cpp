// libFuzzer target: decodes a fuzz case (FuzzCase.h), runs Factorize and,
// when it succeeds, Solve and MultiSolve, and checks what the solver promises
// whatever it is given: a result code from the documented set and the one the
// arguments call for (FuzzOracle.h), the caller's colptr restored and rowind
// and values untouched, right-hand sides untouched on a refused call, a sound
// factor, a small residual where the matrix makes that certain, MultiSolve
// equal to Solve bit for bit, the solves with the factor's parts chained equal
// to Solve, the selected inverse on the matrix's pattern, and a refused
// Factorize keeping the old factor.
// The same matrix also goes through Analyze and Refactorize: with Factorize's
// own ordering they give its factor bit for bit, with the reversed ordering a
// sound factor, and an ordering that is no permutation is refused.
// NestedDissection on the same arguments refuses them or gives a permutation.
// Out-of-bounds accesses and leaks are the sanitizers' part.

#include "FuzzCase.h"
#include "FuzzOracle.h"
#include "Inspector.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace fuzzcase;
using Inspector = ZevraSparseInspector;

void Require(bool condition, const char* what, long long detail = 0)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz invariant broken: %s (%lld)\n", what, detail);
        std::abort();
    }
}

template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

template <typename T>
bool SameBits(const T* a, const T* b, int count)
{
    return count <= 0 || std::memcmp(a, b, static_cast<std::size_t>(count) * sizeof(T)) == 0;
}

// The same bits, element by element, except that a NaN matches any NaN: two
// kernels that add the same terms in the same order give the same numbers,
// but where two NaNs meet, which one an addition passes on follows the
// compiler's choice of operand order.
bool SameBitsOrBothNaN(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i]))) return false;
    }
    return true;
}

bool Finite(const std::vector<double>& v, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(v[i])) return false;
    }
    return true;
}

// The small good matrix [4 1; 1 3] used to give objects a factor of their own.
struct SmallSystem {
    int colptr[3] = {0, 1, 3};
    int rowind[3] = {1, 1, 2};
    double values[3] = {4.0, 1.0, 3.0};
    std::vector<double> b = {1.0, 2.0};
};

int FactorSmall(ZevraSparse& s)
{
    SmallSystem m;
    return s.Factorize(2, 3, m.colptr, m.rowind, m.values);
}

// Solves one copy of b and returns it; requires success.
std::vector<double> SolveCopy(ZevraSparse& s, const std::vector<double>& b)
{
    std::vector<double> x(b);
    double* p = x.data();
    Require(s.Solve(static_cast<int>(x.size()), p) == 0, "Solve of a factorized object");
    return x;
}

// The storage of a successful factorization: permutation inverse to its
// inverse, columns of L with rows strictly increasing below the diagonal and
// inside the subscripts in use, positive (or not-a-number) pivots.
void CheckFactor(const ZevraSparse& s, int n)
{
    const FactorStorage f = Inspector::Storage(s);
    Require(f.order == n, "order is n", f.order);
    for (int k = 1; k <= n; ++k) {
        Require(f.perm[k - 1] >= 1 && f.perm[k - 1] <= n, "perm in 1..n", f.perm[k - 1]);
        Require(f.invPerm[f.perm[k - 1] - 1] == k, "invPerm inverts perm", k);
    }
    Require(f.columnStart[0] == 1 && f.columnStart[n] == f.factorNonzeros + 1, "columnStart spans factorValues");
    for (int k = 1; k <= n; ++k) {
        const int length = f.ColumnLength(k);
        Require(length >= 0, "column length", length);
        if (length == 0) continue;
        Require(f.subscriptStart[k - 1] >= 1 && f.subscriptStart[k - 1] + length - 1 <= f.subscriptCount,
                "column rows within the subscripts in use", k);
        int previous = k;
        for (int m = 0; m < length; ++m) {
            const int row = f.RowOf(k, m);
            Require(row > previous && row <= n, "rows of L increase below the diagonal", row);
            previous = row;
        }
    }
    for (int k = 0; k < n; ++k) {
        Require(!(f.diagonal[k] <= 0.0), "pivot positive", k);
    }
}

bool SameFactor(const ZevraSparse& a, const ZevraSparse& b)
{
    const FactorStorage f = Inspector::Storage(a);
    const FactorStorage g = Inspector::Storage(b);
    const int n = f.order;
    return n == g.order && f.factorNonzeros == g.factorNonzeros && f.subscriptCount == g.subscriptCount &&
           SameBits(f.perm, g.perm, n) && SameBits(f.invPerm, g.invPerm, n) &&
           SameBits(f.columnStart, g.columnStart, n + 1) && SameBits(f.subscriptStart, g.subscriptStart, n + 1) &&
           SameBits(f.subscripts, g.subscripts, f.subscriptCount) &&
           SameBits(f.factorValues, g.factorValues, f.factorNonzeros) && SameBits(f.diagonal, g.diagonal, n);
}

int CallFactorize(ZevraSparse& s, Arguments& a)
{
    return s.Factorize(a.n, a.nnz, a.nullColptr ? nullptr : a.colptr.data(), a.nullRowind ? nullptr : a.rowind.data(),
                       a.nullValues ? nullptr : a.values.data());
}

// Factorize with the caller's arrays checked around the call.
int FactorizeChecked(ZevraSparse& s, Arguments& a)
{
    const Arguments before = a;
    const int code = CallFactorize(s, a);
    Require(code == 0 || code == 1 || code == 2 || code == 3 || code == -1, "Factorize result in 0, 1, 2, 3, -1", code);
    Require(SameBits(a.colptr, before.colptr), "colptr untouched", code);
    Require(SameBits(a.rowind, before.rowind), "rowind untouched", code);
    Require(SameBits(a.values, before.values), "values untouched", code);
    Require(code == 0 || code == 3 || !s.IsFactorized(), "not factorized after a failure", code);
    return code;
}

// Solve and MultiSolve must refuse an object without a factor and leave b alone.
void CheckRefusesToSolve(ZevraSparse& s, const std::vector<double>& b)
{
    std::vector<double> x(b);
    x.push_back(0.5);  // never shorter than the order of the last call
    const std::vector<double> original = x;
    double* p = x.data();
    Require(s.Solve(static_cast<int>(x.size()), p) == 3, "Solve without a factor gives 3");
    char* list[1] = {reinterpret_cast<char*>(x.data())};
    char** listPointer = list;
    Require(s.MultiSolve(static_cast<int>(x.size()), 1, listPointer) == 3, "MultiSolve without a factor gives 3");
    Require(SameBits(x, original), "vector untouched by a refused solve");
}

void CheckFactorizeCode(int code, const Interpretation& view, bool faulted)
{
    if (view.verdict == Verdict::Refused) {
        Require(code == 3, "refused arguments give 3", code);
        return;
    }
    if (faulted && (code == 2 || code == -1)) {
        return;
    }
    Require(code == 0 || code == 1, "accepted arguments give 0 or 1", code);
    if (view.ModerateValues() && view.SafelyDominant()) {
        Require(code == 0, "a diagonally dominant matrix factors", code);
    }
}

struct RhsSet {
    int length = 0;
    std::vector<std::vector<double>> vectors;  // each of exactly `length` doubles
};

RhsSet MakeRhs(const Encoded& c, int n, int length)
{
    RhsSet set;
    set.length = length;
    for (const std::vector<double>& source : c.rhs) {
        std::vector<double> v(static_cast<std::size_t>(length), 7.25);  // tail beyond n stays 7.25
        std::copy(source.begin(), source.begin() + std::min<int>(n, length), v.begin());
        set.vectors.push_back(v);
    }
    return set;
}

std::vector<char*> ListOf(RhsSet& set)
{
    std::vector<char*> list;
    for (std::vector<double>& v : set.vectors) list.push_back(reinterpret_cast<char*>(v.data()));
    return list;
}

// Calls that Solve and MultiSolve must refuse with 3, touching nothing.
void CheckRefusedSolves(ZevraSparse& s, const Encoded& c, int n)
{
    RhsSet set = MakeRhs(c, n, n + 1);
    const RhsSet original = set;
    double* null = nullptr;
    Require(s.Solve(n, null) == 3, "Solve with a null vector gives 3");
    char** nullList = nullptr;
    Require(s.MultiSolve(n, 1, nullList) == 3, "MultiSolve with a null list gives 3");
    std::vector<char*> list = ListOf(set);
    char** listPointer = list.data();
    const int count = static_cast<int>(list.size());
    if (c.rhsFlags & ShortLength) {
        double* p = set.vectors[0].data();
        Require(s.Solve(n - 1, p) == 3, "Solve with length below the order gives 3");
        Require(s.MultiSolve(n - 1, count, listPointer) == 3, "MultiSolve with length below the order gives 3");
    }
    if ((c.rhsFlags & ShortLength) && (c.rhsFlags & LongLength)) {
        Require(s.MultiSolve(n, 0, listPointer) == 3, "MultiSolve of 0 vectors gives 3");
        Require(s.MultiSolve(n, -count, listPointer) == 3, "MultiSolve of a negative count gives 3");
    }
    if (c.rhsFlags & NullEntry) {
        list[count - 1] = nullptr;
        Require(s.MultiSolve(n, count, listPointer) == 3, "MultiSolve with a null vector in the list gives 3");
    }
    for (std::size_t j = 0; j < set.vectors.size(); ++j) {
        Require(SameBits(set.vectors[j], original.vectors[j]), "vectors untouched by refused solves", j);
    }
}

// Solves every right-hand side alone, checks tails and residuals, then all
// at once with MultiSolve (bit-identical), then under a fault when asked.
// Returns the solution of the first right-hand side.
std::vector<double> CheckSolves(ZevraSparse& s, const Encoded& c, const Interpretation& view)
{
    const int n = view.n;
    CheckRefusedSolves(s, c, n);
    const int length = (c.rhsFlags & LongLength) && !(c.rhsFlags & ShortLength) ? n + 3 : n;
    const RhsSet rhs = MakeRhs(c, n, length);
    std::vector<std::vector<double>> solutions;
    for (const std::vector<double>& b : rhs.vectors) {
        std::vector<double> x = SolveCopy(s, b);
        for (int i = n; i < length; ++i) Require(x[i] == 7.25, "Solve leaves the tail past the order", i);
        if (view.ModerateValues() && Finite(b, n) && Finite(x, n)) {
            const double bound = view.SafelyDominant() ? 1e-12 : 1e-9;
            const double residual = RelativeResidual(view, x.data(), b.data());
            if (!(residual <= bound)) {
                std::fprintf(stderr, "relative residual %.3e above %.0e\n", residual, bound);
                Require(false, "residual small");
            }
        }
        solutions.push_back(x);
    }

    RhsSet block = rhs;
    std::vector<char*> list = ListOf(block);
    const bool repeat = (c.rhsFlags & RepeatVector) && list.size() > 1;
    if (repeat) list.back() = list.front();
    char** listPointer = list.data();
    Require(s.MultiSolve(length, static_cast<int>(list.size()), listPointer) == 0, "MultiSolve succeeds");
    for (std::size_t j = 0; j < block.vectors.size(); ++j) {
        const bool replaced = repeat && j + 1 == block.vectors.size();
        Require(replaced ? SameBits(block.vectors[j], rhs.vectors[j])
                         : SameBitsOrBothNaN(block.vectors[j], solutions[j]),
                "MultiSolve equals Solve bit for bit", j);
    }

    if (c.faultCode & 1) {
        ZevraMemoryManager* manager = Inspector::Manager(s);
        const bool failRelease = (c.faultCode & 2) != 0;
        std::vector<double> x = rhs.vectors[0];
        double* p = x.data();
        // The solves' scratch is the call's own: a refusal gives 2, and no
        // release through the manager is made that could fail.
        failRelease ? manager->FailRelease(1) : manager->RefuseAllocation(1);
        const int code = s.Solve(length, p);
        manager->FailRelease(0);
        manager->RefuseAllocation(0);
        Require(code == (failRelease ? 0 : 2), "Solve under a fault", code);
        Require(SameBits(x, failRelease ? solutions[0] : rhs.vectors[0]), "vector after a faulted Solve");
        RhsSet again = rhs;
        std::vector<char*> againList = ListOf(again);
        char** againPointer = againList.data();
        failRelease ? manager->FailRelease(1) : manager->RefuseAllocation(1);
        const int multiCode = s.MultiSolve(length, static_cast<int>(againList.size()), againPointer);
        manager->FailRelease(0);
        manager->RefuseAllocation(0);
        Require(multiCode == (failRelease ? 0 : 2), "MultiSolve under a fault", multiCode);
        for (std::size_t j = 0; j < again.vectors.size(); ++j) {
            Require(failRelease ? SameBitsOrBothNaN(again.vectors[j], solutions[j])
                                : SameBits(again.vectors[j], rhs.vectors[j]),
                    "vectors after a faulted MultiSolve", j);
        }
    }
    return solutions[0];
}

// Copies share the factor; re-factoring or destroying one leaves the others
// solving as before.
void CheckCopies(std::unique_ptr<ZevraSparse>& solver, const std::vector<double>& b, const std::vector<double>& x)
{
    ZevraSparse copy(*solver);
    ZevraSparse other;
    Require(FactorSmall(other) == 0, "small matrix factors");
    other = *solver;
    solver.reset();
    Require(SameBits(SolveCopy(copy, b), x), "copy solves as the original");
    Require(SameBits(SolveCopy(other, b), x), "assigned object solves as the original");
    Require(FactorSmall(copy) == 0, "copy re-factors");
    Require(SameBits(SolveCopy(other, b), x), "assigned object unaffected by the copy's re-factoring");
    const ZevraSparse& itself = other;
    other = itself;
    Require(SameBits(SolveCopy(other, b), x), "self-assignment changes nothing");
    SmallSystem small;
    other = copy;
    Require(SameBits(SolveCopy(other, small.b), SolveCopy(copy, small.b)), "assignment from a re-factored copy");
}

int CallRefactorize(ZevraSparse& s, Arguments& a)
{
    return s.Refactorize(a.n, a.nnz, a.colptr.data(), a.rowind.data(), a.values.data());
}

// For a matrix that Factorize factored: the analysis step, alone, with
// Factorize's ordering, the reversed one and one that is no permutation.
void CheckAnalysis(const ZevraSparse& factored, Arguments& a, const Interpretation& view)
{
    const int n = view.n;
    std::vector<int> ordering(n);
    Require(factored.GetOrdering(n, ordering.data()) == 0, "a factorized object tells its ordering");
    ZevraSparse analysed;
    Require(CallRefactorize(analysed, a) == 3, "Refactorize before any analysis gives 3");
    Require(analysed.Analyze(a.n, a.nnz, a.colptr.data(), a.rowind.data(), ordering.data()) == 0,
            "Analyze with Factorize's ordering");
    Require(CallRefactorize(analysed, a) == 0, "Refactorize on that analysis");
    Require(SameFactor(analysed, factored), "Analyze and Refactorize give Factorize's bits");

    std::vector<int> reversed(n);
    for (int k = 0; k < n; ++k) reversed[k] = n - k;
    ZevraSparse other;
    Require(other.Analyze(a.n, a.nnz, a.colptr.data(), a.rowind.data(), reversed.data()) == 0,
            "Analyze with the reversed ordering");
    const int code = CallRefactorize(other, a);
    Require(code == 0 || code == 1, "Refactorize on the reversed ordering gives 0 or 1", code);
    if (code == 0) {
        CheckFactor(other, n);
    } else {
        Require(other.FailedColumn() >= 1 && other.FailedColumn() <= n, "the failed column is named", code);
    }
    if (n >= 2) {
        reversed[0] = reversed[1];
        Require(other.Analyze(a.n, a.nnz, a.colptr.data(), a.rowind.data(), reversed.data()) == 3,
                "an ordering that is no permutation gives 3");
    }
}

// The parts of the factor: P, L, L^T and P^T in turn give Solve's bits; the
// inverse's diagonal and its entries on the matrix's own pattern (which
// Factorize accepted, so every entry lies in L) are computed, the diagonal
// entries of the two bit for bit the same; the calls refuse a pattern of
// another order.
void CheckParts(ZevraSparse& s, const Arguments& a, const std::vector<double>& b)
{
    const int n = a.n;
    std::vector<double> chained = b;
    double* p = chained.data();
    for (const int system : {ZevraSparse::SystemP, ZevraSparse::SystemL, ZevraSparse::SystemLt, ZevraSparse::SystemPt}) {
        Require(s.SolveSystem(system, n, p) == 0, "SolveSystem of a factorized object", system);
    }
    Require(SameBitsOrBothNaN(chained, SolveCopy(s, b)), "P, L, L^T, P^T give Solve's bits");
    std::vector<double> diagonal(n, 7.25), selected(a.nnz, 7.25);
    Require(s.InverseDiagonal(n, diagonal.data()) == 0, "InverseDiagonal of a factorized object");
    Require(s.SelectedInverse(n, a.nnz, a.colptr.data(), a.rowind.data(), selected.data()) == 0,
            "SelectedInverse on the matrix's own pattern");
    for (int j = 1; j <= n; ++j) {
        const int last = a.colptr[j] - 1;
        Require(SameBitsOrBothNaN(std::vector<double>{selected[last]}, std::vector<double>{diagonal[j - 1]}),
                "the selected inverse's diagonal is InverseDiagonal's", j);
    }
    if (n > 1) {
        Require(s.SelectedInverse(n - 1, a.nnz, a.colptr.data(), a.rowind.data(), selected.data()) == 3,
                "SelectedInverse of another order gives 3");
    }
}

// The nested dissection ordering of the same arguments (the values aside):
// 3 where Factorize refuses them for their structure, otherwise a
// permutation of 1..n, the same on a second call; the arrays untouched.
void CheckNestedDissection(const Arguments& a, const Interpretation& view)
{
    const Arguments before = a;
    const int* colptr = a.nullColptr ? nullptr : a.colptr.data();
    const int* rowind = a.nullRowind ? nullptr : a.rowind.data();
    // Room for n entries whenever the column pointers can describe n columns.
    const std::size_t room = std::max<std::size_t>(1, std::min<std::size_t>(std::max(a.n, 0), a.colptr.size()));
    std::vector<int> ordering(room, 0);
    const int code = ZevraSparse::NestedDissection(a.n, a.nnz, colptr, rowind, ordering.data());
    Require(SameBits(a.colptr, before.colptr) && SameBits(a.rowind, before.rowind), "NestedDissection only reads");
    if (view.verdict == Verdict::Refused && !a.nullValues && !view.onlyRepeatedDiagonal) {
        Require(code == 3, "NestedDissection refuses what Factorize refuses", code);
        return;
    }
    if (view.verdict == Verdict::Refused) {
        Require(code == 0 || code == 3, "NestedDissection result in 0, 3", code);
        if (code == 3) return;
    }
    Require(code == 0, "NestedDissection of readable input succeeds", code);
    const int n = a.n;
    std::vector<char> seen(n + 1, 0);
    for (int k = 0; k < n; ++k) {
        const int old = ordering[k];
        Require(old >= 1 && old <= n && !seen[old], "NestedDissection gives a permutation", k);
        seen[old] = 1;
    }
    std::vector<int> again(room, 0);
    Require(ZevraSparse::NestedDissection(a.n, a.nnz, colptr, rowind, again.data()) == 0 && SameBits(again, ordering),
            "NestedDissection gives the same permutation twice");
}

void RunCase(const Encoded& c)
{
    Arguments arguments = BuildArguments(c);
    const Interpretation view = Interpret(arguments);
    CheckNestedDissection(arguments, view);
    auto solver = std::make_unique<ZevraSparse>();

    std::vector<double> oldSolution;
    SmallSystem small;
    if (c.flags & Prefactor) {
        Require(FactorSmall(*solver) == 0, "small matrix factors");
        oldSolution = SolveCopy(*solver, small.b);
    }
    // A copy taken now shares the manager; nothing done to the original
    // afterwards may change what the copy holds.
    std::optional<ZevraSparse> twin;
    auto checkTwin = [&] {
        if (!twin) return;
        if (c.flags & Prefactor) {
            Require(twin->IsFactorized() && SameBits(SolveCopy(*twin, small.b), oldSolution), "earlier copy solves");
        } else {
            Require(!twin->IsFactorized(), "earlier copy of an empty object stays empty");
            CheckRefusesToSolve(*twin, std::vector<double>(2, 1.0));
        }
    };
    if (c.flags & CopyObjects) twin.emplace(*solver);
    const bool faultFactorize = c.faultCode != 0 && (c.faultCode & 1) == 0;
    if (faultFactorize) {
        const int k = c.faultCode >> 2;
        (c.faultCode & 2) ? Inspector::Manager(*solver)->FailRelease(k)
                          : Inspector::Manager(*solver)->RefuseAllocation(k);
    }

    int code = FactorizeChecked(*solver, arguments);
    CheckFactorizeCode(code, view, faultFactorize);
    if (faultFactorize) {
        // A plan that did not fire must not hit the solves. It was set on the
        // manager the object had, which the earlier copy may still share.
        for (ZevraSparse* holder : {solver.get(), twin ? &*twin : nullptr}) {
            if (holder == nullptr) continue;
            Inspector::Manager(*holder)->RefuseAllocation(0);
            Inspector::Manager(*holder)->FailRelease(0);
        }
    }
    if (code == 3 && (c.flags & Prefactor)) {
        Require(solver->IsFactorized() && solver->Order() == 2, "a refused Factorize keeps the old factor");
        Require(SameBits(SolveCopy(*solver, small.b), oldSolution), "the old factor still solves");
    } else if (code == 3) {
        Require(!solver->IsFactorized() && solver->Order() == 0, "a refused Factorize changes nothing");
    } else {
        Require(solver->Order() == arguments.n, "order set by Factorize", solver->Order());
    }
    if (faultFactorize && code != 0 && code != 3) {
        // The same object must recover: factoring again gives the clean result.
        code = FactorizeChecked(*solver, arguments);
        CheckFactorizeCode(code, view, false);
    }
    checkTwin();
    if (code != 0) {
        if (code != 3 || !(c.flags & Prefactor)) {
            CheckRefusesToSolve(*solver, std::vector<double>(std::max(view.n, 2), 1.0));
        }
        return;
    }

    const int n = view.n;
    CheckFactor(*solver, n);
    CheckAnalysis(*solver, arguments, view);
    const std::vector<double> x = CheckSolves(*solver, c, view);
    const std::vector<double> b = MakeRhs(c, n, n).vectors[0];
    CheckParts(*solver, arguments, b);
    if (c.flags & FactorTwice) {
        ZevraSparse again;
        Require(FactorizeChecked(again, arguments) == 0, "the same matrix factors again");
        Require(SameFactor(*solver, again), "factoring twice gives bit-identical factors");
        Require(SameBits(SolveCopy(again, b), SolveCopy(*solver, b)), "and bit-identical solutions");
    }
    if (c.flags & CopyObjects) {
        CheckCopies(solver, b, SolveCopy(*solver, b));
        checkTwin();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RunCase(Decode(data, size));
    return 0;
}
