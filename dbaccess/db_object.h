#pragma once
// Database objects as they travel between windows, connection handlers and
// dialects: the object-type bits and their table, the SDbObject value record,
// foreign-key records and the process-wide transfer record.
//
// SDbObject's texts are interned in ObjectStringPool(), so copying an object
// copies pointers only and nobody frees them. An empty text is the pool's
// shared empty string, never null.

#include <cstdint>
#include <vector>

#include "foundation/array.h"
#include "platform/core/c_string.h"
#include "platform/core/message_target.h"
#include "platform/core/text_case.h"

class KConnectionHandler;
class VDataSet;

// ---- Object types ---------------------------------------------------------------

// One bit per object type in the low 24 bits of an object's type word, plus
// the system bit at the top.
using OBJECT_TYPE = std::uint32_t;

inline constexpr OBJECT_TYPE OBJ_TABLE = 0x2;
inline constexpr OBJECT_TYPE OBJ_VIEW = 0x4;
inline constexpr OBJECT_TYPE OBJ_KEY = 0x8;
inline constexpr OBJECT_TYPE OBJ_FOREIGN_KEY = 0x10;
inline constexpr OBJECT_TYPE OBJ_INDEX = 0x20;
inline constexpr OBJECT_TYPE OBJ_CHECK = 0x40;
inline constexpr OBJECT_TYPE OBJ_SEQUENCE = 0x80;
inline constexpr OBJECT_TYPE OBJ_RULE = 0x100;
inline constexpr OBJECT_TYPE OBJ_DEFAULT = 0x200;
inline constexpr OBJECT_TYPE OBJ_PROCEDURE = 0x400;
inline constexpr OBJECT_TYPE OBJ_FUNCTION = 0x800;
inline constexpr OBJECT_TYPE OBJ_TRIGGER = 0x1000;
inline constexpr OBJECT_TYPE OBJ_PACKAGE = 0x2000;
inline constexpr OBJECT_TYPE OBJ_PACKAGE_BODY = 0x4000;
inline constexpr OBJECT_TYPE OBJ_SYNONYM = 0x8000;
inline constexpr OBJECT_TYPE OBJ_TYPE = 0x10000;
inline constexpr OBJECT_TYPE OBJ_USER = 0x20000;
inline constexpr OBJECT_TYPE OBJ_SCHEMA = 0x40000;
inline constexpr OBJECT_TYPE OBJ_ALIAS = 0x100000;
inline constexpr OBJECT_TYPE OBJ_MACRO = 0x200000;
inline constexpr OBJECT_TYPE OBJ_TYPE_BODY = 0x400000;
// The object belongs to the system; as a table row, the "System Objects" folder.
inline constexpr OBJECT_TYPE OBJ_SYSTEM = 0x80000000u;
// The bits of a type word that hold the object type.
inline constexpr OBJECT_TYPE OBJ_TYPE_MASK = 0x00FFFFFFu;

// One row of the object-type table.
struct SObjectTypeInfo {
    OBJECT_TYPE mask;
    const char16_t* name;          // the word used in generated SQL and in the object-type placeholder
    const char16_t* pluralCaption; // tree folders and lists
    std::int32_t image;            // tree image index
    char16_t letter;               // letter code; 0 for none
    std::int32_t listOperation;    // catalog operation that lists objects of the type; 0 for none
    std::int32_t scriptable;       // 1 when the object has a definition text that can be scripted
};

inline constexpr int kObjectTypeCount = 23;
extern const SObjectTypeInfo OBJECT_TYPE_TABLE[kObjectTypeCount];

// The row whose mask equals the value exactly (0x6, two bits, has none);
// row 0, "UNKNOWN", when none does.
const SObjectTypeInfo& FindObjectTypeInfo(OBJECT_TYPE mask);
// The row whose list operation equals the id, and its index in `index`; row 0
// and index 23 when none does. Operation 0 finds row 0 at index 0.
const SObjectTypeInfo& FindObjectTypeIndex(int operation_id, int& index);
// The same without the index.
const SObjectTypeInfo& FindObjectTypeByOperation(int operation_id);
// The row by index; row 0 for an index outside 0..22.
const SObjectTypeInfo& GetObjectTypeInfo(int index);
int GetObjectTypeCount();

// ---- SDbObject ------------------------------------------------------------------------

// A database object as a plain value: copying it copies pointers to interned
// texts. A default-constructed object is initialised as by Init.
struct SDbObject {
    SDbObject() {
        Init();
    }

    // Empties the texts (the pool's empty string), zeroes the type word, the
    // flags, the id and the two day numbers, and sets the number to -1.
    void Init();
    // Interns the four texts (null counts as empty) and sets the type word
    // and flags; signature, id and the numbers are left as they are.
    void Set(const char16_t* schema_text, const char16_t* owner_text, const char16_t* name_text,
             const char16_t* parent_text, std::uint32_t type_word, std::int32_t flags_word);
    void SetName(const char16_t* text);
    void SetParent(const char16_t* text);
    void SetSignature(const char16_t* text);
    // The same interned text into both the owner and the schema.
    void SetOwnerAndSchema(const char16_t* text);

    // The object-type bits without the system bit.
    OBJECT_TYPE GetObjectType() const {
        return type & OBJ_TYPE_MASK;
    }
    bool IsSystem() const {
        return (type & OBJ_SYSTEM) != 0;
    }

    const char16_t* owner;  // owner (schema) of the object
    const char16_t* name;   // object name
    const char16_t* parent; // the object it belongs to (the table of an index, trigger or column; a synonym's target)
    const char16_t* schema; // database or schema that holds it
    const char16_t* signature; // completion signature: "name|type" items separated by "!"; "!" when none
    std::uint32_t type;        // OBJECT_TYPE bits in the low 24 bits, OBJ_SYSTEM at the top
    std::int32_t flags;        // dialect-specific object flags (0x1 temporary, 0x20 packaged, ...)
    std::int32_t id;           // server object id; 0 (or negative) when unknown
    std::int32_t created;      // creation day number a dialect reads from its object list; 0 when none
    std::int32_t altered;      // last-change day number; 0 when none
    double number;             // row count or another figure a dialect sets; -1.0 until then
};

// Orders objects by name ignoring case, the order of FindNoCaseInMap.
struct SDbObjectNameLess {
    bool operator()(const SDbObject& a, const SDbObject& b) const {
        return CompareNoCase(a.name, b.name) < 0;
    }
};

// The stored object whose name equals `name` ignoring case, or null. The set
// (a std::set or std::multiset) must be ordered by SDbObjectNameLess; in a
// multiset the first object of that name is returned.
template <typename Set> const SDbObject* FindNoCaseInMap(const Set& objects, const char16_t* name) {
    SDbObject key;
    key.name = name != nullptr ? name : u"";
    const auto found = objects.lower_bound(key);
    if (found == objects.end() || CompareNoCase(found->name, key.name) != 0) {
        return nullptr;
    }
    return &*found;
}

// ---- Foreign keys -------------------------------------------------------------------------

// One record of a dialect's foreign-key list. The two object pointers point
// into the dialect's object cache, which outlives the list.
struct SForeignKey {
    void SetColumns(const char16_t* text);
    void SetReferencedColumns(const char16_t* text);

    const char16_t* keyName;
    const SDbObject* first;            // the two tables the key joins, in the order
    const SDbObject* second;           // the dialect's catalog result names them
    const char16_t* referencedColumns; // column names joined; the pool's empty string at creation
    const char16_t* columns;
};

// Appends a key (its name interned, both column lists empty) and returns it.
// The reference is valid until the list grows again.
SForeignKey& AddForeignKey(KArray<SForeignKey>& list, const char16_t* key_name, const SDbObject* first,
                           const SDbObject* second);

// ---- Transfer between windows -------------------------------------------------------------

// Carries selected objects from one window to another for commands that span
// windows. Used on the window thread only.
struct SObjectTransfer {
    // Empties the list, clears the handler, window and number, sets the text
    // to "" and initialises the object.
    void Reset();

    std::vector<SDbObject> objects;
    KConnectionHandler* handler = nullptr; // not owned
    HWND window;
    SDbObject object;
    std::int32_t number = 0;
    CString text;
    // The result view a query window hands to a new results window, which
    // copies it (not owned; read only while the window is being made).
    const VDataSet* view = nullptr;
};

// The process-wide transfer record.
SObjectTransfer& GetObjectTransfer();
