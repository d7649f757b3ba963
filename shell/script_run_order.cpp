#include "shell/script_run_order.h"

#include <algorithm>
#include <set>
#include <utility>

int ScriptRank(OBJECT_TYPE type, bool foreign_keys) {
    if (foreign_keys) {
        return 3;
    }
    switch (type & OBJ_TYPE_MASK) {
    case OBJ_TYPE:
        return 0;
    case OBJ_SEQUENCE:
        return 1;
    case OBJ_TABLE:
        return 2;
    case OBJ_VIEW:
        return 4;
    case OBJ_FUNCTION:
    case OBJ_PROCEDURE:
        return 5;
    case OBJ_TRIGGER:
        return 6;
    default:
        return 7;
    }
}

namespace {

// The strongly connected components of the need graph (Kosaraju's two
// passes, each an explicit-stack depth-first search, so that a long chain of
// views cannot exhaust the stack): the component index of every item.
std::vector<std::size_t> Components(const std::vector<std::vector<std::size_t>>& needs,
                                    const std::vector<std::vector<std::size_t>>& needed_by, std::size_t& count) {
    const std::size_t size = needs.size();
    std::vector<bool> seen(size, false);
    std::vector<std::size_t> finished;
    finished.reserve(size);
    for (std::size_t start = 0; start < size; ++start) {
        if (seen[start]) {
            continue;
        }
        std::vector<std::pair<std::size_t, std::size_t>> stack{{start, 0}};
        seen[start] = true;
        while (!stack.empty()) {
            auto& [item, next] = stack.back();
            if (next < needs[item].size()) {
                const std::size_t need = needs[item][next++];
                if (!seen[need]) {
                    seen[need] = true;
                    stack.emplace_back(need, 0);
                }
                continue;
            }
            finished.push_back(item);
            stack.pop_back();
        }
    }
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> component(size, kNone);
    count = 0;
    for (auto root = finished.rbegin(); root != finished.rend(); ++root) {
        if (component[*root] != kNone) {
            continue;
        }
        std::vector<std::size_t> stack{*root};
        component[*root] = count;
        while (!stack.empty()) {
            const std::size_t item = stack.back();
            stack.pop_back();
            for (std::size_t later : needed_by[item]) {
                if (component[later] == kNone) {
                    component[later] = count;
                    stack.push_back(later);
                }
            }
        }
        ++count;
    }
    return component;
}

} // namespace

// Items that need one another round a cycle form one group, made in the
// order of rank and index as though no need held among them: in practice
// tables whose foreign keys go round, which the run adds afterwards anyway.
// The groups then go through Kahn's sort, the ready ones kept by their
// first item's (rank, index): that gives the plain kind order wherever no
// need says otherwise, and a cycle among tables still goes before the
// routines.
std::vector<std::size_t> ScriptRunOrder(const std::vector<SScriptOrderItem>& items) {
    const std::size_t size = items.size();
    std::vector<std::vector<std::size_t>> needs(size);
    std::vector<std::vector<std::size_t>> needed_by(size);
    for (std::size_t item = 0; item < size; ++item) {
        for (std::size_t need : items[item].needs) {
            if (need < size && need != item) {
                needs[item].push_back(need);
                needed_by[need].push_back(item);
            }
        }
    }
    std::size_t group_count = 0;
    const std::vector<std::size_t> group = Components(needs, needed_by, group_count);
    using SKey = std::pair<int, std::size_t>;
    std::vector<std::vector<SKey>> members(group_count);
    for (std::size_t item = 0; item < size; ++item) {
        members[group[item]].push_back({items[item].rank, item});
    }
    std::vector<std::size_t> waiting_for(group_count, 0);
    std::vector<std::vector<std::size_t>> group_needed_by(group_count);
    for (std::size_t item = 0; item < size; ++item) {
        for (std::size_t need : needs[item]) {
            if (group[need] != group[item]) {
                ++waiting_for[group[item]];
                group_needed_by[group[need]].push_back(group[item]);
            }
        }
    }
    std::set<std::pair<SKey, std::size_t>> ready;
    for (std::size_t index = 0; index < group_count; ++index) {
        std::sort(members[index].begin(), members[index].end());
        if (waiting_for[index] == 0) {
            ready.insert({members[index].front(), index});
        }
    }
    std::vector<std::size_t> order;
    order.reserve(size);
    while (!ready.empty()) {
        const std::size_t current = ready.begin()->second;
        ready.erase(ready.begin());
        for (const SKey& member : members[current]) {
            order.push_back(member.second);
        }
        for (std::size_t later : group_needed_by[current]) {
            if (--waiting_for[later] == 0) {
                ready.insert({members[later].front(), later});
            }
        }
    }
    return order;
}
