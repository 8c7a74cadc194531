/*
 * Turns names into benchmark matrices, either read from a Matrix Market file or generated as a
 * grid. SolverBenchSources and GridSource hand out a label together with a function that builds
 * the matrix, so nothing is read or generated until that function is called. Files go through
 * ReadBenchMatrix, which returns a matrix it has not filled when reading fails, so a caller has to
 * test n before using the result.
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
    // Only the base part comes from file. The flag below is read from a, because file has been
    // moved from by then.
    static_cast<MatrixMarketMatrix&>(a) = std::move(file);
    a.name = a.laplacianOfPattern ? name + " (pattern)" : name;
    return a;
}

std::vector<BenchSource> SolverBenchSources(const std::string& dataDir, const std::vector<std::string>& files)
{
    std::vector<BenchSource> sources;
    for (const std::string& file : files) {
        const std::string path = dataDir + "/" + file + ".mtx";
        // Both captures are copies: path and the reference file end with this pass of the loop,
        // while the function runs later.
        sources.push_back({file, [path, file] { return ReadBenchMatrix(path, file); }});
    }
    sources.push_back({GridName2D(300, false), [] { return Grid2D(300, false); }});
    sources.push_back({GridName2D(1000, false), [] { return Grid2D(1000, false); }});
    sources.push_back({GridName2D(500, true), [] { return Grid2D(500, true); }});
    sources.push_back({GridName3D(30, false), [] { return Grid3D(30, false); }});
    sources.push_back({GridName3D(30, true), [] { return Grid3D(30, true); }});
    return sources;
}

bool GridSource(const std::string& specification, BenchSource& source)
{
    struct Stencil {
        const char* prefix;
        bool threeDimensions;
        bool fullBlock;
        int largestSide;
    };
    const Stencil stencils[] = {
        {"2d-5pt-", false, false, 2000}, {"2d-9pt-", false, true, 2000},
        {"3d-7pt-", true, false, 150},   {"3d-27pt-", true, true, 150},
    };
    for (const Stencil& stencil : stencils) {
        const std::string prefix = stencil.prefix;
        if (specification.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string digits = specification.substr(prefix.size());
        // At most four digits keep std::stoi within int, and the digit test turns away the signs
        // and blanks it would accept. "2d-5pt-0300" passes and gives side 300.
        if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        const int side = std::stoi(digits);
        if (side < 2 || side > stencil.largestSide) {
            return false;
        }
        const bool full = stencil.fullBlock;
        if (stencil.threeDimensions) {
            source = {GridName3D(side, full), [side, full] { return Grid3D(side, full); }};
        } else {
            source = {GridName2D(side, full), [side, full] { return Grid2D(side, full); }};
        }
        return true;
    }
    return false;
}
