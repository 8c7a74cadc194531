#include "BundledMatrices.h"

#include "MatrixMarket.h"

#include <gtest/gtest.h>

UpperMatrix MatrixFromDataFile(const std::string& file)
{
    MatrixMarketMatrix m;
    const std::string path = std::string(ZEVRA_TEST_DATA) + "/" + file;
    const MatrixMarketStatus status = ReadMatrixMarketMatrix(path, m);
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
