// A host built as C++11 or C++14 at -O0, where the result constants are not
// inline variables: binding each one to a reference needs the library's
// out-of-line definition, so this program links only if the library
// provides them. It also solves a small system through the shared library.

#include "ZevraSparse.h"

#include <cstdio>

namespace {

int failures = 0;

void ExpectEqual(const int& expected, const int& actual, const char* what)
{
    if (expected != actual) {
        std::printf("FAIL %s: expected %d, got %d\n", what, expected, actual);
        ++failures;
    }
}

}  // namespace

int main()
{
    const int* const constants[] = {&ZevraSparse::Success,          &ZevraSparse::NotPositiveDefinite,
                                    &ZevraSparse::OutOfMemory,      &ZevraSparse::InvalidArguments,
                                    &ZevraSparse::InternalFailure,  &ZevraSparse::NoManager};
    const int values[] = {0, 1, 2, 3, -1, -2147467259};
    for (int k = 0; k < 6; ++k) {
        ExpectEqual(values[k], *constants[k], "constant value");
    }

    int colptr[] = {0, 1, 3};
    int rowind[] = {1, 1, 2};
    double matrix[] = {4.0, 1.0, 3.0};
    ZevraSparse solver;
    ExpectEqual(ZevraSparse::InvalidArguments, solver.Factorize(0, 3, colptr, rowind, matrix), "n = 0");
    ExpectEqual(ZevraSparse::Success, solver.Factorize(2, 3, colptr, rowind, matrix), "factorize");
    double b[] = {5.0, 4.0};  // A * (1, 1)
    double* rhs = b;
    ExpectEqual(ZevraSparse::Success, solver.Solve(2, rhs), "solve");
    if (b[0] < 0.999999 || b[0] > 1.000001 || b[1] < 0.999999 || b[1] > 1.000001) {
        std::printf("FAIL solution (%g, %g)\n", b[0], b[1]);
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
