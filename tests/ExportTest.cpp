/*
 * Checks the library from outside, as a program linked to it sees it. One test lists the dynamic
 * symbols with nm and compares the names with a fixed set, so adding, removing or changing the
 * signature of an exported method means editing that set too. The others call the marker, compare
 * the version string with the build's, and create, assign and destroy objects across the library
 * boundary.
 */
#include "ZevraSparse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

TEST(Export, MarkerReturnsOneOnEveryCall)
{
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(VALKORIN_QXBV_INTERNAL_ZEVRASparseSolver(), 1);
    }
}

// The exported symbols are exactly the public methods, the special members,
// the result constants and the marker: nothing internal becomes ABI.
TEST(Export, LibraryExportsExactlyThePublicInterface)
{
    const std::set<std::string> expected = {
        "VALKORIN_QXBV_INTERNAL_ZEVRASparseSolver",
        "ZevraSparse::ZevraSparse()",
        "ZevraSparse::ZevraSparse(ZevraSparse const&)",
        "ZevraSparse::~ZevraSparse()",
        "ZevraSparse::operator=(ZevraSparse const&)",
        "ZevraSparse::Factorize(int, int, int*, int*, double*)",
        "ZevraSparse::Solve(int, double*&)",
        "ZevraSparse::MultiSolve(int, int, char**&)",
        "ZevraSparse::Analyze(int, int, int*, int*, int const*)",
        "ZevraSparse::Refactorize(int, int, int*, int*, double*)",
        "ZevraSparse::RefactorizeShifted(int, int, int*, int*, double*, double)",
        "ZevraSparse::FailedColumn() const",
        "ZevraSparse::LogDeterminant(double&) const",
        "ZevraSparse::GetOrdering(int, int*) const",
        "ZevraSparse::NestedDissection(int, int, int const*, int const*, int*)",
        "ZevraSparse::NestedDissectionMayPay(long long, long long, double)",
        "ZevraSparse::IsAnalyzed() const",
        "ZevraSparse::FactorNonzeros() const",
        "ZevraSparse::SubscriptCount() const",
        "ZevraSparse::FactorOperations() const",
        "ZevraSparse::Version()",
        "ZevraSparse::SerializedSize() const",
        "ZevraSparse::Serialize(char*, long long) const",
        "ZevraSparse::Deserialize(char const*, long long)",
        "ZevraSparse::SolveSystem(int, int, double*&)",
        "ZevraSparse::MultiSolveSystem(int, int, int, char**&)",
        "ZevraSparse::MultiplyFactor(int, int, double*&)",
        "ZevraSparse::InverseDiagonal(int, double*) const",
        "ZevraSparse::SelectedInverse(int, int, int const*, int const*, double*) const",
        "ZevraSparse::GetFactor(int*, int*, double*) const",
        "ZevraSparse::Success",
        "ZevraSparse::NotPositiveDefinite",
        "ZevraSparse::OutOfMemory",
        "ZevraSparse::InvalidArguments",
        "ZevraSparse::InternalFailure",
        "ZevraSparse::NoManager",
        "ZevraSparse::SystemA",
        "ZevraSparse::SystemL",
        "ZevraSparse::SystemLt",
        "ZevraSparse::SystemD",
        "ZevraSparse::SystemLD",
        "ZevraSparse::SystemDLt",
        "ZevraSparse::SystemP",
        "ZevraSparse::SystemPt",
    };
    // -D reads the dynamic symbol table, --defined-only drops what the library imports, and -C
    // demangles, which is why the set above holds C++ signatures. The single quotes keep a path
    // with spaces in one piece.
    const std::string command = std::string("nm -D --defined-only -C '") + ZEVRA_SHARED_LIBRARY + "'";
    // pclose is the deleter, so the pipe is closed even when an ASSERT below leaves the test
    // early.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    // A set, because a constructor or destructor can be emitted as several symbols that demangle
    // to the same name.
    std::set<std::string> exported;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        // "address type name": the name is everything after the second space.
        std::string symbol(line);
        symbol.erase(symbol.find_last_not_of("\n") + 1);
        // For "0000000000001a20 T ZevraSparse::GetOrdering(int, int*) const" the name starts after
        // the T. Searching from the front matters, since demangled signatures contain spaces of
        // their own.
        const std::size_t nameStart = symbol.find(' ', symbol.find(' ') + 1);
        ASSERT_NE(nameStart, std::string::npos) << symbol;
        exported.insert(symbol.substr(nameStart + 1));
    }
    // Set equality fails both for a missing name and for an extra one.
    EXPECT_EQ(exported, expected);
}

TEST(Export, VersionIsTheProjectVersion) { EXPECT_STREQ(ZevraSparse::Version(), ZEVRA_PROJECT_VERSION); }

TEST(Export, ObjectsLiveAndDieThroughTheSharedLibrary)
{
    ZevraSparse a;
    ZevraSparse b;
    // Assigns one empty object to another; the target has to stay empty, and both are destroyed
    // when the test ends.
    b = a;
    EXPECT_FALSE(b.IsFactorized());
    EXPECT_EQ(b.Order(), 0);
}

}  // namespace
