#include "BenchMatrixMarket.h"

#include "MatrixMarket.h"

#include <cstdio>
#include <utility>

BenchMatrix ReadBenchMatrix(const std::string& path, const std::string& name)
{
    MatrixMarketMatrix file;
    const MatrixMarketStatus status = ReadMatrixMarketMatrix(path, file);
    BenchMatrix a;
    if (!status.Ok()) {
        std::fprintf(stderr, "%s\n", status.Describe(path).c_str());
        return a;
    }
    a.name = file.laplacianOfPattern ? name + " (pattern)" : name;
    a.n = file.n;
    a.colptr = std::move(file.colptr);
    a.rowind = std::move(file.rowind);
    a.values = std::move(file.values);
    return a;
}
