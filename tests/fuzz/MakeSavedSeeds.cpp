// Writes the seed corpus of DeserializeFuzzer: saved factorizations of small
// matrices (factorized, analysed with the pattern kept, analysed only), each
// behind the first byte that asks the fuzzer to mend the size and checksum.
//
//   MakeSavedSeeds <folder>

#include "ZevraSparse.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The 5-point Laplacian of an nx x ny grid plus 4 on the diagonal, upper
// triangle by columns.
void Grid(int nx, int ny, std::vector<int>& colptr, std::vector<int>& rowind, std::vector<double>& values)
{
    colptr.assign(1, 0);
    for (int y = 0; y < ny; ++y) {
        for (int x = 0; x < nx; ++x) {
            const int column = y * nx + x + 1;
            if (y > 0) {
                rowind.push_back(column - nx);
                values.push_back(-1.0);
            }
            if (x > 0) {
                rowind.push_back(column - 1);
                values.push_back(-1.0);
            }
            rowind.push_back(column);
            values.push_back(8.0);
            colptr.push_back(static_cast<int>(rowind.size()));
        }
    }
}

bool Write(const std::string& folder, const std::string& name, const ZevraSparse& s)
{
    std::vector<char> bytes(1 + static_cast<std::size_t>(s.SerializedSize()), '\1');
    if (s.Serialize(bytes.data() + 1, s.SerializedSize()) != 0) {
        return false;
    }
    std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return file != nullptr && std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSavedSeeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    struct Shape {
        const char* name;
        int nx, ny;
    };
    for (const Shape& shape : {Shape{"one", 1, 1}, Shape{"grid-4x3", 4, 3}, Shape{"grid-6x5", 6, 5}}) {
        std::vector<int> colptr, rowind;
        std::vector<double> values;
        Grid(shape.nx, shape.ny, colptr, rowind, values);
        const int n = shape.nx * shape.ny;
        const int nnz = static_cast<int>(rowind.size());
        ZevraSparse factored;
        ok = ok && factored.Factorize(n, nnz, colptr.data(), rowind.data(), values.data()) == 0 &&
             Write(folder, std::string(shape.name) + "-factorized", factored);
        ZevraSparse analysed;
        ok = ok && analysed.Analyze(n, nnz, colptr.data(), rowind.data(), nullptr) == 0 &&
             Write(folder, std::string(shape.name) + "-analysed", analysed);
        ok = ok && analysed.Refactorize(n, nnz, colptr.data(), rowind.data(), values.data()) == 0 &&
             Write(folder, std::string(shape.name) + "-refactorized", analysed);
    }
    return ok ? 0 : 1;
}
