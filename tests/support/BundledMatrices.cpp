/*
 * Gathers test matrices from two sources, data files read through MatrixFromDataFile and generated
 * grids and random problems. The comparison set is built on top of the bundled one, so a file
 * added there also joins every kernel comparison.
 */
#include "BundledMatrices.h"

#include "MatrixMarket.h"

#include <gtest/gtest.h>

UpperMatrix MatrixFromDataFile(const std::string& file)
{
    MatrixMarketMatrix m;
    const std::string path = std::string(ZEVRA_TEST_DATA) + "/" + file;
    const MatrixMarketStatus status = ReadMatrixMarketMatrix(path, m);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and need a
    // void function.
    EXPECT_TRUE(status.Ok()) << status.Describe(path);
    return UpperMatrix{m.n, m.colptr, m.rowind, m.values};
}

std::vector<NamedMatrix> BundledMatrices()
{
    std::vector<NamedMatrix> matrices;
    for (const char* file : {"bcsstk01.mtx", "494_bus.mtx", "dwt_992.mtx", "jagmesh7.mtx", "bcsstk13.mtx"}) {
        matrices.push_back({file, MatrixFromDataFile(file)});
    }
    return matrices;
}

std::vector<NamedMatrix> KernelComparisonMatrices()
{
    std::vector<NamedMatrix> problems = BundledMatrices();
    problems.push_back({"2D 5-point 150 x 140", GridLaplacian2D(150, 140)});
    problems.push_back({"2D 9-point 90 x 100", GridLaplacian2D(90, 100, true)});
    problems.push_back({"3D 7-point 18 x 17 x 16", GridLaplacian3D(18, 17, 16)});
    problems.push_back({"random SPD 400", RandomSpd(400, 0.02, 11)});
    return problems;
}
