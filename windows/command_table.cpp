/*
 * Keeps a window's command rows in the order they were added and answers run and state requests by
 * searching them. Run and Update both go through Find, so an id meets the same row in both.
 */
#include "windows/command_table.h"

#include <utility>

#include "platform/gui/command_registry.h"

void KCommandTable::Add(std::initializer_list<UINT> ids, FCommandRun run, FCommandState state) {
    for (const UINT id : ids) {
        // The functions are copied, not moved, since each id's row needs its own.
        m_rows.push_back(SCommandRow{id, id, run, state, m_owner});
    }
}

void KCommandTable::AddRange(UINT first, UINT last, FCommandRun run, FCommandState state) {
    m_rows.push_back(SCommandRow{first, last, std::move(run), std::move(state), m_owner});
}

const SCommandRow* KCommandTable::Find(UINT id) const {
    for (const SCommandRow& row : m_rows) {
        // Both ends belong to the range, and the first matching row wins over later ones.
        if (id >= row.first && id <= row.last) {
            return &row;
        }
    }
    return nullptr;
}

int KCommandTable::CountRows(UINT id) const {
    int count = 0;
    for (const SCommandRow& row : m_rows) {
        if (id >= row.first && id <= row.last) {
            ++count;
        }
    }
    return count;
}

bool KCommandTable::Run(UINT id) const {
    const SCommandRow* row = Find(id);
    if (row == nullptr) {
        return false;
    }
    if (row->state) {
        SCommandState ignored;
        if (!row->state(id, ignored)) {
            return false;
        }
    }
    row->run(id);
    return true;
}

bool KCommandTable::Update(UINT id, SCommandState& state) const {
    const SCommandRow* row = Find(id);
    if (row == nullptr) {
        return false;
    }
    if (!row->state) {
        // The other fields keep what the caller put there.
        state.enabled = true;
        return true;
    }
    return row->state(id, state);
}
