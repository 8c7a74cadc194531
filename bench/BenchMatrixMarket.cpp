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
    static_cast<MatrixMarketMatrix&>(a) = std::move(file);
    a.name = a.laplacianOfPattern ? name + " (pattern)" : name;
    return a;
}
