// The grid library's finally block: its action runs when the scope ends, and an error the action
// raises reaches the caller unless the guarded work's own error is already on its way.
#include "grid/dbmodel/groupsintfvz.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(GroupFinally, AnErrorOfTheActionReachesTheCallerAndNeverHidesTheWorksOwn) {
    int runs = 0;
    try {
        TGroupFinallyVz after{[&] {
            ++runs;
            throw std::runtime_error("closing");
        }};
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "closing");
    }
    try {
        TGroupFinallyVz after{[&] {
            ++runs;
            throw std::runtime_error("closing");
        }};
        throw std::logic_error("work");
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "work");
    }
    EXPECT_EQ(runs, 2);
}
