#pragma once
// The two interfaces between what fills a completion list and the list that
// shows it: the sink receives the items, the source colours them. The SQL
// editor's syntax handler fills through IIntelliSenseSink; the popup list
// (foundation/gui/intelli_popups.h) is the sink.

#include <cstdint>

#include "platform/core/win_types.h"

// The value stored with an item: a small number for a kind of item, or the
// address of a cached object.
using IntelliData = std::intptr_t;

class IIntelliSenseSource {
public:
    virtual ~IIntelliSenseSource() = default;
    // The text colour of the item's column 0 (text) or 1 (detail).
    virtual COLORREF GetItemColor(int column, IntelliData data) = 0;
};

class IIntelliSenseSink {
public:
    virtual ~IIntelliSenseSink() = default;
    // Deletes every item.
    virtual void Clear() = 0;
    // Starts a fill: sorted ascending (ignoring case) or kept in the order
    // added; the source colours the items (may be null).
    virtual void BeginFill(IIntelliSenseSource* source, bool sorted) = 0;
    // Appends an item: the text with its image in column 0, the detail (may
    // be null) in column 1. With skip_duplicate an item whose text equals
    // the last added text, ignoring case, is not added.
    virtual void AddItem(const char16_t* text, const char16_t* detail, int image, IntelliData data,
                         bool skip_duplicate) = 0;
    virtual void EndFill() = 0;
};
