/*
 * Maps the library's result codes to words and to exit statuses, and the problems of file reading
 * and writing to exit statuses. The three functions are independent switches without shared state.
 * The words and the statuses for result codes are kept in separate switches, so a new code needs a
 * case in both.
 */
#include "SolveStatus.h"

namespace {
// E_FAIL: the solver object has no memory manager.
constexpr int NoManagerResult = static_cast<int>(0x80004005u);
}

const char* ResultCodeInWords(int resultCode)
{
    switch (resultCode) {
    case 0:
        return "success";
    case 1:
        return "matrix is not positive definite";
    case 2:
        return "out of memory";
    case 3:
        return "invalid arguments";
    case -1:
        return "internal failure";
    case NoManagerResult:
        return "the solver object has no memory manager";
    default:
        return "unknown result code";
    }
}

SolveExit ExitForResult(int resultCode)
{
    // A result of 0 would fall into the default and come out as a failure, so callers must test
    // for success first. The code for a missing memory manager also ends there.
    switch (resultCode) {
    case 1:
        return SolveExit::NotPositiveDefinite;
    case 2:
        return SolveExit::LibraryOutOfMemory;
    case 3:
        return SolveExit::InvalidArguments;
    case -1:
        return SolveExit::InternalFailure;
    default:
        return SolveExit::OtherResult;
    }
}

SolveExit ExitForProblem(MatrixMarketProblem problem)
{
    switch (problem) {
    case MatrixMarketProblem::None:
        return SolveExit::Solved;
    case MatrixMarketProblem::Unreadable:
        return SolveExit::Unreadable;
    case MatrixMarketProblem::Malformed:
        return SolveExit::Malformed;
    case MatrixMarketProblem::Unsuitable:
    case MatrixMarketProblem::TooLong:
        return SolveExit::Unsuitable;
    case MatrixMarketProblem::NotPositiveDefinite:
        return SolveExit::NotPositiveDefinite;
    case MatrixMarketProblem::OutOfMemory:
        return SolveExit::OutOfMemory;
    }
    // Reached only by a value outside the cases above; it still reports a failure.
    return SolveExit::Unreadable;
}
