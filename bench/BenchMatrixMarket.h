#pragma once

// Reads a symmetric Matrix Market file into a benchmark matrix (pattern
// files become the SPD graph Laplacian plus identity). An unreadable file
// gives a matrix with n = 0, after a line on stderr.

#include "Matrices.h"

#include <functional>
#include <string>
#include <vector>

BenchMatrix ReadBenchMatrix(const std::string& path, const std::string& name);

// A benchmark matrix, made when it is wanted.
struct BenchSource {
    std::string name;
    std::function<BenchMatrix()> make;
};

// The matrices of the solver benchmarks: the named files of dataDir (without
// ".mtx"), then the 2D 5-point 300^2 and 1000^2, the 9-point 500^2 and the
// 3D 7- and 27-point 30^3 grids.
std::vector<BenchSource> SolverBenchSources(const std::string& dataDir, const std::vector<std::string>& files);

// The grid a specification names: "2d-5pt-N", "2d-9pt-N", "3d-7pt-N" or
// "3d-27pt-N" with N from 2 to 2000 (2D) or 150 (3D). False for anything else.
bool GridSource(const std::string& specification, BenchSource& source);
