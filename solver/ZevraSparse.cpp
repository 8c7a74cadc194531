#include "ZevraSparse.h"

#include "ZevraMemoryManager.h"

namespace {
constexpr int ManagerGroupLimit = 100;
}

ZevraSparse::ZevraSparse()
    : manager(new ZevraMemoryManager(ManagerGroupLimit)),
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
    DropManager();
    order = 0;
}

ZevraSparse::ZevraSparse(const ZevraSparse& other)
    : manager(other.manager),
      factorized(other.factorized),
      order(other.order),
      factorNonzeros(other.factorNonzeros),
      subscriptCount(other.subscriptCount),
      perm(other.perm),
      invPerm(other.invPerm),
      subscriptStart(other.subscriptStart),
      subscripts(other.subscripts),
      columnStart(other.columnStart),
      factorValues(other.factorValues),
      diagonal(other.diagonal)
{
    if (manager != nullptr) {
        manager->AddReference();
    }
}

ZevraSparse& ZevraSparse::operator=(const ZevraSparse& other)
{
    if (this == &other) {
        return *this;
    }
    // Take the new reference before dropping the old one: both objects may
    // already share one manager.
    if (other.manager != nullptr) {
        other.manager->AddReference();
    }
    DropManager();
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

// Lets go of the manager (deleting it when no other object shares it) and
// forgets every array it held, so nothing can reach them afterwards.
void ZevraSparse::DropManager()
{
    if (manager != nullptr && manager->DropReference() == 0) {
        delete manager;
    }
    manager = nullptr;
    factorized = 0;
    perm = nullptr;
    invPerm = nullptr;
    subscriptStart = nullptr;
    subscripts = nullptr;
    columnStart = nullptr;
    factorValues = nullptr;
    diagonal = nullptr;
}

// Starts from a fresh, empty manager. If creating it throws, the object is
// left without a manager and not factorized, and the exception propagates.
void ZevraSparse::ReplaceManager()
{
    DropManager();
    manager = new ZevraMemoryManager(ManagerGroupLimit);
}

extern "C" int VALKORIN_QXBV_INTERNAL_ZEVRASparseSolver() { return 1; }
