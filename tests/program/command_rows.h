#pragma once
// A window's command table against what the window names: no command is
// claimed by two rows, and each command its menus, toolbar and context menus
// name has its row, unless another node of the routing chain (the frame, the
// document, the application) answers it or it is not built yet, for a
// reason the test gives. A row forgotten leaves its entry disabled, which no
// other check of the program sees.

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/gui/command_registry.h"
#include "windows/command_table.h"

// Adds the commands of `menu` (its submenus opened first, as they convert
// themselves only then) to `named`.
inline void AddMenuCommands(QMenu& menu, const KCommandRegistry& registry, std::set<UINT>& named) {
    emit menu.aboutToShow();
    for (QAction* action : menu.actions()) {
        if (QMenu* submenu = action->menu()) {
            AddMenuCommands(*submenu, registry, named);
        } else if (const UINT id = registry.FindCommandId(action); id != 0) {
            named.insert(id);
        }
    }
}

inline void ExpectEachNamedCommandHasOneRow(const KCommandTable& table, const std::set<UINT>& named,
                                            const SCommandChain& chain, const std::map<UINT, const char*>& not_built) {
    std::map<UINT, std::string> owners;
    for (const SCommandRow& row : table.GetRows()) {
        for (UINT id = row.first; id <= row.last; ++id) {
            const auto [it, fresh] = owners.emplace(id, std::string(row.owner));
            EXPECT_TRUE(fresh) << "command " << id << " is claimed by " << it->second << " and " << row.owner;
        }
    }
    ASSERT_FALSE(owners.empty());
    for (const UINT id : named) {
        if (owners.count(id) != 0 || not_built.count(id) != 0) {
            continue;
        }
        bool answered = false;
        for (ICommandTarget* node : {chain.frame, chain.document, chain.application}) {
            SCommandState state;
            answered = answered || (node != nullptr && node->OnUpdateCommand(id, state));
        }
        EXPECT_TRUE(answered) << "command " << id << " is named by the window but has no row and no node answers it";
    }
}
