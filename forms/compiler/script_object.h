#pragma once
// A host object that offers formulas properties and methods (a dialog gives
// its form the object's name and connection). Members are found by name and
// kind: kind 0 a method, kind 1 a property.

#include "forms/compiler/formula_value.h"

class IScriptObject;

inline constexpr int kScriptMethod = 0;
inline constexpr int kScriptProperty = 1;

// One member: its id, name, signature letters (the result type first, then
// one letter per argument: 'N' number, 'S' text, 'D' date), kind and owner.
struct SScriptMember {
    int id = -1;
    const char16_t* name = nullptr;
    const char16_t* signature = nullptr;
    int kind = kScriptMethod;
    IScriptObject* object = nullptr;
};

class IScriptObject {
public:
    virtual ~IScriptObject() = default;
    // The first member of that kind whose name equals ignoring case; false when none.
    virtual bool FindMember(const char16_t* name, int kind, SScriptMember& member) = 0;
    // Reads (set false) the property into `value` or writes it from `value`; false on failure.
    virtual bool GetSetProperty(int id, bool set, KStackValue& value) = 0;
    // Calls the method with the arguments starting at `arguments`; the result
    // goes to `result`. False on failure.
    virtual bool CallMethod(int id, KStackValue* arguments, KStackValue* result) = 0;
};
