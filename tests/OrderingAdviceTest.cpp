#include "ZevraSparse.h"

#include <gtest/gtest.h>

// The rule of NestedDissectionMayPay at its two marks: 20 times the stored
// entries in L and 1000 operations per entry of L (the tool's tests check
// the choice it makes on grids on either side).
TEST(OrderingAdvice, NestedDissectionMayPayFromBothMarks)
{
    struct Case {
        long long stored;
        long long entries;
        double operations;
        bool pays;
    };
    const Case cases[] = {
        {1000, 20000, 2.0e7, true},       // both marks exactly
        {1000, 19999, 1.9999e7, false},   // fill just short
        {1000, 20000, 1.9999999e7, false},  // operations just short
        {1000, 1000000, 1.0e10, true},
        {0, 0, 0.0, false},               // no matrix
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZevraSparse::NestedDissectionMayPay(c.stored, c.entries, c.operations), c.pays)
            << c.stored << " " << c.entries << " " << c.operations;
    }
}
