// The order of a Generate Scripts run: kinds in their order where nothing
// needs otherwise, needs across kinds and within one, cycles.

#include <gtest/gtest.h>

#include <vector>

#include "shell/script_run_order.h"

namespace {

TEST(ScriptRunOrder, EachItemAfterWhatItNeedsElseByKindAndPlace) {
    const int kSequence = ScriptRank(OBJ_SEQUENCE, false);
    const int kTable = ScriptRank(OBJ_TABLE, false);
    // The foreign keys of a table have a rank of their own, after the tables and before the views,
    // so that both ends of a key exist when it is added.
    const int kKeys = ScriptRank(OBJ_TABLE, /*foreign_keys=*/true);
    const int kView = ScriptRank(OBJ_VIEW, false);
    const int kRoutine = ScriptRank(OBJ_FUNCTION, false);
    const int kTrigger = ScriptRank(OBJ_TRIGGER, false);
    const struct {
        const char* name;
        // Each item is its rank and the indexes, within this same list, of the items it needs. An
        // index of the item itself or past the end counts for nothing.
        std::vector<SScriptOrderItem> items;
        std::vector<std::size_t> order;
    } kCases[] = {
        {"empty", {}, {}},
        {"kinds_in_name_order",
         {{kTrigger, {}}, {kView, {}}, {kTable, {}}, {kRoutine, {}}, {kKeys, {}}, {kSequence, {}}, {kTable, {}}},
         {5, 2, 6, 4, 1, 3, 0}},
        {"view_over_a_later_view", {{kView, {1}}, {kView, {2}}, {kView, {}}}, {2, 1, 0}},
        {"view_over_a_routine_goes_after_it", {{kView, {1}}, {kRoutine, {}}, {kView, {}}}, {2, 1, 0}},
        {"table_over_its_parent", {{kTable, {1}}, {kTable, {}}, {kView, {0}}}, {1, 0, 2}},
        {"cycle_starts_at_its_first_item", {{kView, {1}}, {kView, {0}}, {kTable, {}}}, {2, 0, 1}},
        {"self_and_unknown_needs_are_none", {{kView, {0, 7}}, {kTable, {}}}, {1, 0}},
        {"tables_in_a_cycle_before_routines", {{kTable, {1}}, {kTable, {0}}, {kRoutine, {}}}, {0, 1, 2}},
        {"cycle_with_a_tail", {{kView, {2}}, {kView, {0}}, {kView, {1}}, {kView, {1}}}, {0, 1, 2, 3}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Among the items whose needs are met, the lowest rank goes first, then the earliest
        // place. With a view needing routine 1, that routine and a free view 2, the result is 2,
        // 1, 0. When only a cycle is left, its first item is released to break it.
        EXPECT_EQ(ScriptRunOrder(c.items), c.order);
    }
}

} // namespace
