#pragma once

// The companion math-kernel layer: memory manager and binding handles, error
// reporting, the fill-reducing ordering and the vector primitives.
#include "SparseBlas.h"
#include "ZevraErrorTools.h"
#include "ZevraMemoryManager.h"
#include "ZevraTypeEncapMemory.h"
#include "mmd.h"
