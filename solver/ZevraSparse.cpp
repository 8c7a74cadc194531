#include "ZevraSparse.h"

#include "SolverState.h"

#include <new>

// Out-of-line definitions of the result codes and system codes, for hosts built as C++11 or
// C++14 that bind them to references (C++17 and later need none).
constexpr int ZevraSparse::Success;
constexpr int ZevraSparse::NotPositiveDefinite;
constexpr int ZevraSparse::OutOfMemory;
constexpr int ZevraSparse::InvalidArguments;
constexpr int ZevraSparse::InternalFailure;
constexpr int ZevraSparse::NoManager;
constexpr int ZevraSparse::SystemA;
constexpr int ZevraSparse::SystemL;
constexpr int ZevraSparse::SystemLt;
constexpr int ZevraSparse::SystemD;
constexpr int ZevraSparse::SystemLD;
constexpr int ZevraSparse::SystemDLt;
constexpr int ZevraSparse::SystemP;
constexpr int ZevraSparse::SystemPt;

// A heap that cannot give the manager leaves the object without one, as after
// a failed re-creation: it solves nothing, and its first Factorize or Analyze
// creates one afresh. Nothing is thrown.
ZevraSparse::ZevraSparse()
    : manager(new (std::nothrow) ZevraMemoryManager(ManagerGroupLimit)),
      factorized(0),
      order(0),
      factorNonzeros(0),
      subscriptCount(0),
      perm(nullptr),
      invPerm(nullptr),
      subscriptStart(nullptr),
      subscripts(nullptr),
      columnStart(nullptr),
      factorValues(nullptr),
      diagonal(nullptr)
{
}

ZevraSparse::~ZevraSparse()
{
    // The members are bound by reference, so what DropManager clears is this object's own state.
    SolverFields self{manager, factorized, order, factorNonzeros, subscriptCount, perm, invPerm,
                      subscriptStart, subscripts, columnStart, factorValues, diagonal};
    DropManager(self);
    order = 0;
}

// A copy starts without a manager and takes every field of other by
// assignment, which writes each before anything reads it.
ZevraSparse::ZevraSparse(const ZevraSparse& other) : manager(nullptr) { *this = other; }

// The one place that copies the fields: the copy shares other's manager.
ZevraSparse& ZevraSparse::operator=(const ZevraSparse& other)
{
    // Needed for correctness: DropManager clears this object's fields, which would also be the
    // source of the copies below.
    if (this == &other) {
        return *this;
    }
    // Take the new reference before dropping the old one: both objects may
    // already share one manager.
    if (other.manager != nullptr) {
        other.manager->AddReference();
    }
    SolverFields self{manager, factorized, order, factorNonzeros, subscriptCount, perm, invPerm,
                      subscriptStart, subscripts, columnStart, factorValues, diagonal};
    DropManager(self);
    // The pointers are valid only while their manager lives, so manager and arrays are taken over
    // together.
    manager = other.manager;
    factorized = other.factorized;
    order = other.order;
    factorNonzeros = other.factorNonzeros;
    subscriptCount = other.subscriptCount;
    perm = other.perm;
    invPerm = other.invPerm;
    subscriptStart = other.subscriptStart;
    subscripts = other.subscripts;
    columnStart = other.columnStart;
    factorValues = other.factorValues;
    diagonal = other.diagonal;
    return *this;
}

const char* ZevraSparse::Version() { return ZEVRA_LIBRARY_VERSION; }

extern "C" int VALKORIN_QXBV_INTERNAL_ZEVRASparseSolver() { return 1; }
