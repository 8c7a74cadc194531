#pragma once

// The matrices of data/, read with the command-line tool's Matrix Market
// reader, for the tests that run on real matrices.

#include "TestSupport.h"

#include <string>
#include <vector>

struct NamedMatrix {
    std::string name;
    UpperMatrix a;
};

// One file of data/; a file that cannot be read fails the test and gives an
// empty matrix.
UpperMatrix MatrixFromDataFile(const std::string& file);

// Every matrix of data/, named by its file.
std::vector<NamedMatrix> BundledMatrices();

// The bundled matrices, then 2D 5- and 9-point grids, a 3D 7-point grid and
// a random SPD matrix: the problems on which a fast kernel is compared with
// its reference.
std::vector<NamedMatrix> KernelComparisonMatrices();
