#include "SparseBlas.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SparseBlas, ZeroRoutinesHonourCountAndStride)
{
    std::vector<int> ints(7, 9);
    std::vector<double> doubles(7, 9.0);
    int count = 3, stride = 2;
    e_izero(&count, ints.data(), &stride);
    e_dzero(&count, doubles.data(), &stride);
    EXPECT_EQ(ints, (std::vector<int>{0, 9, 0, 9, 0, 9, 9}));
    EXPECT_EQ(doubles, (std::vector<double>{0, 9, 0, 9, 0, 9, 9}));
    count = 0;
    e_izero(&count, ints.data() + 1, &stride);
    EXPECT_EQ(ints[1], 9);
}

TEST(SparseBlas, AxpyiScattersThroughOneBasedIndices)
{
    std::vector<double> x = {1.0, 2.0, 3.0};
    std::vector<int> index = {4, 1, 3};
    std::vector<double> y = {10.0, 20.0, 30.0, 40.0};
    int count = 3;
    double a = -2.0;
    e_daxpyi(&count, &a, x.data(), index.data(), y.data());
    EXPECT_EQ(y, (std::vector<double>{6.0, 20.0, 24.0, 38.0}));
    count = 0;
    e_daxpyi(&count, &a, x.data(), index.data(), y.data());
    EXPECT_EQ(y, (std::vector<double>{6.0, 20.0, 24.0, 38.0}));
}

TEST(SparseBlas, DotiAddsInIncreasingOrder)
{
    // 1e16 + 1 - 1e16 in this order is 0 in doubles; another order would give 1.
    std::vector<double> x = {1e16, 1.0, -1e16};
    std::vector<int> index = {2, 2, 2};
    std::vector<double> y = {5.0, 1.0};
    int count = 3;
    EXPECT_EQ(e_ddoti(&count, x.data(), index.data(), y.data()), 0.0);
    std::vector<double> x2 = {2.0, 3.0};
    std::vector<int> index2 = {1, 2};
    count = 2;
    EXPECT_EQ(e_ddoti(&count, x2.data(), index2.data(), y.data()), 13.0);
    count = 0;
    EXPECT_EQ(e_ddoti(&count, x2.data(), index2.data(), y.data()), 0.0);
}

}  // namespace
