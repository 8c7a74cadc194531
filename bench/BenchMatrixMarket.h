#pragma once

// Reads a symmetric Matrix Market file into a benchmark matrix (pattern
// files become the SPD graph Laplacian plus identity). An unreadable file
// gives a matrix with n = 0, after a line on stderr.

#include "Matrices.h"

#include <string>

BenchMatrix ReadBenchMatrix(const std::string& path, const std::string& name);
