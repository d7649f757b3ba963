#pragma once
// A window's commands as rows: each row names its command ids, what runs
// them and, where it varies, their state. The window's OnCommand and
// OnUpdateCommand answer through the rows, so the state of a command comes
// from the same row that runs it: a command cannot show enabled without a
// handler, nor run without being claimed.
//
// A window is made of parts (controllers) that each register their own
// rows; KCommandTable keeps them with the name of the part that added each,
// so a test can see that no id is claimed twice.

#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "platform/core/tw_types.h"

struct SCommandState;

// Runs the command (the row's id, or the one of its range that was chosen).
using FCommandRun = std::function<void(UINT id)>;
// Fills the state of the command. Returning false says the row does not
// speak for the command at this moment (another node of the routing chain
// may): the command is then neither shown by this row nor run by it.
using FCommandState = std::function<bool(UINT id, SCommandState& state)>;

struct SCommandRow {
    UINT first = 0;
    UINT last = 0; // the same as first for a row of one command
    FCommandRun run;
    FCommandState state; // empty: always enabled and claimed
    std::string_view owner;
};

class KCommandTable {
public:
    // The part that adds the rows that follow, kept with each row.
    void SetOwner(std::string_view owner) {
        m_owner = owner;
    }

    // One row per id of `ids`, all run and answered by the same functions.
    void Add(std::initializer_list<UINT> ids, FCommandRun run, FCommandState state = {});
    // One row for the ids first..last.
    void AddRange(UINT first, UINT last, FCommandRun run, FCommandState state = {});

    // The row of the command; null when none.
    const SCommandRow* Find(UINT id) const;
    // How many rows name the command (more than one is a bug the tests look for).
    int CountRows(UINT id) const;
    const std::vector<SCommandRow>& GetRows() const {
        return m_rows;
    }

    // Runs the command through its row. False, running nothing, when no row
    // names it or its row does not claim it now. The state's enabled flag is
    // not asked here: the registry asks before it runs a command, and the
    // window's own callers run what they know to be allowed.
    bool Run(UINT id) const;
    // Fills `state` through the command's row; false when no row claims it.
    bool Update(UINT id, SCommandState& state) const;

private:
    std::vector<SCommandRow> m_rows;
    std::string_view m_owner;
};
