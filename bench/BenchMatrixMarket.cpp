/*
 * Turns Matrix Market files and built-in grid stencils into one list of named recipes for the
 * solver benchmarks. Building the list reads no file and assembles no grid; that work waits until
 * a make function is called.
 */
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
    // The pattern flag arrives with the move above, so the name can only be chosen after it.
    a.name = a.laplacianOfPattern ? name + " (pattern)" : name;
    return a;
}

std::vector<BenchSource> SolverBenchSources(const std::string& dataDir, const std::vector<std::string>& files)
{
    std::vector<BenchSource> sources;
    for (const std::string& file : files) {
        const std::string path = dataDir + "/" + file + ".mtx";
        // Captures copies, because path goes out of scope before the function is called.
        sources.push_back({file, [path, file] { return ReadBenchMatrix(path, file); }});
    }
    sources.push_back({GridName2D(300, false), [] { return Grid2D(300, false); }});
    sources.push_back({GridName2D(1000, false), [] { return Grid2D(1000, false); }});
    sources.push_back({GridName2D(500, true), [] { return Grid2D(500, true); }});
    sources.push_back({GridName3D(30, false), [] { return Grid3D(30, false); }});
    sources.push_back({GridName3D(30, true), [] { return Grid3D(30, true); }});
    return sources;
}
