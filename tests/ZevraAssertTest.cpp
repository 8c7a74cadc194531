#include "ZevraAssert.h"

#include <gtest/gtest.h>

// ZEVRA_ASSERT is compiled in where ZEVRA_DEBUG_CHECKS is defined (the
// sanitizer builds): a false condition aborts with its text and place. In
// other builds the condition is not evaluated.

namespace {

int evaluations = 0;

bool Counted(bool value)
{
    ++evaluations;
    return value;
}

#ifdef ZEVRA_DEBUG_CHECKS

TEST(ZevraAssert, AFalseConditionAbortsNamingItself)
{
    EXPECT_DEATH(ZEVRA_ASSERT(Counted(1 + 1 == 3)), "ZEVRA_ASSERT\\(Counted\\(1 \\+ 1 == 3\\)\\) failed");
    evaluations = 0;
    ZEVRA_ASSERT(Counted(true));
    EXPECT_EQ(evaluations, 1);
}

#else

TEST(ZevraAssert, OutsideTheCheckedBuildsNothingIsEvaluated)
{
    evaluations = 0;
    ZEVRA_ASSERT(Counted(false));
    EXPECT_EQ(evaluations, 0);
}

#endif

}  // namespace
