#pragma once
// The order in which Generate Scripts writes the objects of a run, so that
// its output runs back on an empty database: each object after those it
// needs (a view after the views and tables it reads, a table after its
// parent), and otherwise by kind: types, sequences, tables, the tables' foreign
// keys (added once every table is there, so that keys may point either
// way), views, routines, triggers, then the rest; within a kind in the order
// the objects came (their names').

#include <cstddef>
#include <vector>

#include "dbaccess/db_object.h"

// One item of a run.
struct SScriptOrderItem {
    int rank = 0;                   // ScriptRank
    std::vector<std::size_t> needs; // indexes of the items made before this one
};

// The kind's place in a run; `foreign_keys` for the item that adds a
// table's foreign keys.
int ScriptRank(OBJECT_TYPE type, bool foreign_keys);

// The indexes of `items` in run order: every item after those it needs,
// else by rank, then by index. Items whose needs form a cycle go together,
// by rank and index, where their first would go; a need outside the list is
// ignored.
std::vector<std::size_t> ScriptRunOrder(const std::vector<SScriptOrderItem>& items);
