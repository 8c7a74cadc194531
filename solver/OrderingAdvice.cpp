#include "ZevraSparse.h"

// The marks of a problem where nested dissection beats minimum degree in
// the whole Analyze + Refactorize: L holds at least NdFill times the stored
// entries of A and takes at least NdOperationsPerEntry operations per entry
// of L. Measured on the benchmark grids (bench/NumericBench), whole Analyze
// + Refactorize with nd over with mmd: 2D grids (fill 6-15, 51-663
// operations per entry) 2.7-6.3, 7-point 20^3 (29, 403) 1.60, 30^3 (51, 840)
// 1.11, 35^3 (71, 1299) 0.85, 40^3 0.89, 50^3 0.54; 27-point 24^3 (22, 641)
// 0.96, 30^3 (31, 1102) 0.77, 40^3 0.57.
namespace {

constexpr double NdFill = 20.0;
constexpr double NdOperationsPerEntry = 1000.0;

}  // namespace

bool ZevraSparse::NestedDissectionMayPay(long long storedEntries, long long factorEntries, double operations)
{
    const double entries = static_cast<double>(factorEntries);
    return storedEntries > 0 && entries >= NdFill * static_cast<double>(storedEntries) &&
           operations >= NdOperationsPerEntry * entries;
}
