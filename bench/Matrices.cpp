#include "Matrices.h"

#include <algorithm>
#include <cstdlib>

namespace {

struct Offset {
    int dx, dy, dz;
};

// The matrix of a stencil on an nx x ny x nz grid. Point (x, y, z) is
// unknown 1 + x + nx (y + ny z); column j keeps its neighbours with smaller
// numbers, in increasing order, then the diagonal.
BenchMatrix StencilMatrix(const std::string& name, int nx, int ny, int nz, const std::vector<Offset>& stencil)
{
    BenchMatrix a;
    a.name = name;
    a.n = nx * ny * nz;
    a.colptr.reserve(a.n + 1);
    a.colptr.push_back(0);
    const double diagonalValue = static_cast<double>(stencil.size());
    std::vector<int> rows;
    for (int z = 0; z < nz; ++z) {
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                const int column = 1 + x + nx * (y + ny * z);
                rows.clear();
                for (const Offset& o : stencil) {
                    const int px = x + o.dx, py = y + o.dy, pz = z + o.dz;
                    if (px < 0 || px >= nx || py < 0 || py >= ny || pz < 0 || pz >= nz) {
                        continue;
                    }
                    const int row = 1 + px + nx * (py + ny * pz);
                    if (row < column) {
                        rows.push_back(row);
                    }
                }
                std::sort(rows.begin(), rows.end());
                for (int row : rows) {
                    a.rowind.push_back(row);
                    a.values.push_back(-1.0);
                }
                a.rowind.push_back(column);
                a.values.push_back(diagonalValue);
                a.colptr.push_back(static_cast<int>(a.rowind.size()));
            }
        }
    }
    return a;
}

// Every offset of the block [-1, 1]^dims except the centre; with `axesOnly`
// just the 2 * dims neighbours along the axes.
std::vector<Offset> Neighbours(int dims, bool axesOnly)
{
    std::vector<Offset> stencil;
    const int zRange = dims == 3 ? 1 : 0;
    for (int dz = -zRange; dz <= zRange; ++dz) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int distance = std::abs(dx) + std::abs(dy) + std::abs(dz);
                if (distance == 0 || (axesOnly && distance > 1)) {
                    continue;
                }
                stencil.push_back({dx, dy, dz});
            }
        }
    }
    return stencil;
}

} // namespace

std::string GridName2D(int side, bool ninePoint)
{
    return "grid2d-" + std::string(ninePoint ? "9pt-" : "5pt-") + std::to_string(side) + "^2";
}

std::string GridName3D(int side, bool twentySevenPoint)
{
    return "grid3d-" + std::string(twentySevenPoint ? "27pt-" : "7pt-") + std::to_string(side) + "^3";
}

BenchMatrix Grid2D(int side, bool ninePoint)
{
    return StencilMatrix(GridName2D(side, ninePoint), side, side, 1, Neighbours(2, !ninePoint));
}

BenchMatrix Grid3D(int side, bool twentySevenPoint)
{
    return StencilMatrix(GridName3D(side, twentySevenPoint), side, side, side, Neighbours(3, !twentySevenPoint));
}
