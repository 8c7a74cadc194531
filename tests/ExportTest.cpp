#include "ZevraSparse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

TEST(Export, MarkerReturnsOneOnEveryCall)
{
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(VALKORIN_QXBV_INTERNAL_ZEVRASparseSolver(), 1);
    }
}

TEST(Export, LibraryExportsOnlyTheClassAndTheMarker)
{
    const std::string command = std::string("nm -D --defined-only -C '") + ZEVRA_SHARED_LIBRARY + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    char line[4096];
    int exported = 0;
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        const std::string symbol(line);
        ++exported;
        const bool allowed = symbol.find(" ZevraSparse::") != std::string::npos ||
                             symbol.find(" VALKORIN_QXBV_INTERNAL_ZEVRASparseSolver") != std::string::npos;
        EXPECT_TRUE(allowed) << "unexpected export: " << symbol;
    }
    EXPECT_GT(exported, 0);
}

TEST(Export, ObjectsLiveAndDieThroughTheSharedLibrary)
{
    ZevraSparse a;
    ZevraSparse b;
    b = a;
    EXPECT_FALSE(b.IsFactorized());
    EXPECT_EQ(b.Order(), 0);
}

}  // namespace
