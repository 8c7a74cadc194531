#pragma once

// The companion math-kernel layer: memory manager and binding handles, the
// vector primitives, and the error-report hook that an object without a
// manager calls (it reports nothing). The orderings live in ordering/.
#include "SparseBlas.h"
#include "ZevraErrorTools.h"
#include "ZevraMemoryManager.h"
#include "ZevraTypeEncapMemory.h"
