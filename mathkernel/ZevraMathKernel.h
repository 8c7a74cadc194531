#pragma once

// The companion math-kernel layer: memory manager and binding handles, error
// reporting and the vector primitives. The orderings live in ordering/.
#include "SparseBlas.h"
#include "ZevraErrorTools.h"
#include "ZevraMemoryManager.h"
#include "ZevraTypeEncapMemory.h"
