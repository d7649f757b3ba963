/*
 * Checks how database objects are typed, named, searched and passed around. The type lookups go
 * from a bit mask or a list operation to a table row, with UNKNOWN as the fallback. Object texts
 * are pointers into a shared string pool, so the tests compare pointers where sharing matters and
 * characters where content matters. Sets search such objects by name, foreign keys point at them,
 * and one shared transfer record holds them until it is reset.
 */
#include "dbaccess/db_object.h"

#include <gtest/gtest.h>

#include <set>
#include <type_traits>

#include "foundation/shared_string_pool.h"
#include "platform/core/text_convert.h"

namespace {

static_assert(std::is_trivially_copyable_v<SDbObject>, "objects are copied as plain memory");
static_assert(std::is_trivially_copyable_v<SForeignKey>, "keys live in a KArray");

TEST(ObjectTypeTest, MasksFindTheirRows) {
    std::set<OBJECT_TYPE> masks;
    for (int row_idx = 0; row_idx < GetObjectTypeCount(); ++row_idx) {
        const SObjectTypeInfo& row = GetObjectTypeInfo(row_idx);
        SCOPED_TRACE(Utf16ToUtf8(row.name));
        EXPECT_TRUE(masks.insert(row.mask).second) << "mask listed twice";
        // Comparing addresses proves that the lookup returns the table's own row, not another with
        // equal contents.
        EXPECT_EQ(&FindObjectTypeInfo(row.mask), &row);
    }
    struct Case {
        const char* name;
        OBJECT_TYPE mask;
        const char16_t* type_name;
    };
    // A mask matches only as a whole. OBJ_SYSTEM has a row of its own, yet OBJ_SYSTEM | OBJ_TABLE
    // gives UNKNOWN, so the system bit must come off before the lookup, as GetObjectType does.
    const Case kCases[] = {
        {"two_bits", OBJ_TABLE | OBJ_VIEW, u"UNKNOWN"},
        {"system_alone", OBJ_SYSTEM, u"System"},
        {"system_table", OBJ_SYSTEM | OBJ_TABLE, u"UNKNOWN"},
        {"package_body", OBJ_PACKAGE_BODY, u"PACKAGE BODY"},
        {"unused_bit", 0x80000, u"UNKNOWN"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::u16string_view(FindObjectTypeInfo(c.mask).name), c.type_name);
    }
}

TEST(ObjectTypeTest, ListOperationsAndIndexes) {
    struct Case {
        const char* name;
        int operation;
        const char16_t* type_name;
        int index;
    };
    const Case kCases[] = {
        {"views", 7, u"VIEW", 3},      {"types_before_type_bodies", 22, u"TYPE", 19},
        {"tables", 4, u"TABLE", 2},    {"system_objects", 14, u"System", 1},
        {"none", 999, u"UNKNOWN", 23}, {"zero_is_the_unknown_row", 0, u"UNKNOWN", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        int index = -1;
        EXPECT_EQ(std::u16string_view(FindObjectTypeIndex(c.operation, index).name), c.type_name);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(std::u16string_view(FindObjectTypeByOperation(c.operation).name), c.type_name);
    }
    // Operation 999 gave index 23 above. That index, like -1, leads to a row with mask 0, so the
    // index from a failed lookup can be passed on.
    EXPECT_EQ(GetObjectTypeInfo(23).mask, 0u);
    EXPECT_EQ(GetObjectTypeInfo(-1).mask, 0u);
    EXPECT_EQ(GetObjectTypeInfo(22).mask, OBJ_SCHEMA);
}

TEST(DbObjectTest, TextsAreInternedAndNeverNull) {
    const SDbObject blank;
    const char16_t* empty = ObjectStringPool().GetEmpty();
    for (const char16_t* text : {blank.owner, blank.name, blank.parent, blank.schema, blank.signature}) {
        EXPECT_EQ(text, empty);
    }
    EXPECT_EQ(blank.type, 0u);
    EXPECT_EQ(blank.number, -1.0);

    // The texts come from buffers the caller reuses; the object keeps its own.
    char16_t buffer[16] = u"orders";
    SDbObject table;
    table.Set(u"shop", u"dbo", buffer, nullptr, OBJ_TABLE | OBJ_SYSTEM, 0x1);
    buffer[0] = u'X';
    EXPECT_EQ(std::u16string_view(table.name), u"orders");
    EXPECT_EQ(table.parent, empty);
    EXPECT_EQ(table.GetObjectType(), OBJ_TABLE);
    EXPECT_TRUE(table.IsSystem());

    // The copy takes over the pointers. Its setters replace them and do not write into the shared
    // text, so the original's owner stays dbo.
    SDbObject copy = table;
    copy.SetName(u"orders");
    EXPECT_EQ(copy.name, table.name); // equal texts share one pointer
    copy.SetOwnerAndSchema(u"sales");
    EXPECT_EQ(copy.owner, copy.schema);
    EXPECT_EQ(std::u16string_view(table.owner), u"dbo");
    copy.SetSignature(nullptr);
    EXPECT_EQ(copy.signature, empty);
}

TEST(DbObjectTest, FindNoCaseInMap) {
    auto make = [](const char16_t* name, std::int32_t id) {
        SDbObject object;
        object.SetName(name);
        object.id = id;
        return object;
    };
    // The underscore (0x5F) lies between C (0x43) and c (0x63), so _audit sorts after customers if
    // case is folded up and before it if folded down. The set's order and the search must fold
    // alike, or _audit could be missed.
    std::set<SDbObject, SDbObjectNameLess> objects{make(u"Orders", 1), make(u"customers", 2), make(u"_audit", 3)};
    std::multiset<SDbObject, SDbObjectNameLess> owners{make(u"T", 4), make(u"t", 5)};
    struct Case {
        const char* name;
        const char16_t* wanted;
        std::int32_t id; // 0: not found
    };
    const Case kCases[] = {
        {"other_case", u"ORDERS", 1}, {"exact", u"customers", 2}, {"underscore", u"_AUDIT", 3},
        {"prefix_only", u"Order", 0}, {"missing", u"zzz", 0},     {"null", nullptr, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const SDbObject* found = FindNoCaseInMap(objects, c.wanted);
        EXPECT_EQ(found != nullptr ? found->id : 0, c.id);
    }
    // Id 4 is the T inserted first; id 5 matches the case exactly but does not win.
    const SDbObject* first = FindNoCaseInMap(owners, u"t");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 4);
}

TEST(DbObjectTest, ForeignKeysAndTransfer) {
    SDbObject orders;
    orders.SetName(u"orders");
    SDbObject customers;
    customers.SetName(u"customers");
    KArray<SForeignKey> keys;
    // The reference leads into the array, so columns set through it show up in keys[0]. The key
    // keeps the address of customers itself, which must outlive its use.
    SForeignKey& key = AddForeignKey(keys, u"fk_orders_customer", &orders, &customers);
    key.SetColumns(u"customer_id");
    ASSERT_EQ(keys.GetCount(), 1);
    EXPECT_EQ(std::u16string_view(keys[0].keyName), u"fk_orders_customer");
    EXPECT_EQ(std::u16string_view(keys[0].columns), u"customer_id");
    EXPECT_EQ(keys[0].referencedColumns, ObjectStringPool().GetEmpty());
    EXPECT_EQ(keys[0].second, &customers);

    SObjectTransfer& transfer = GetObjectTransfer();
    // These fields get values first, so that their empty state afterwards can only come from
    // Reset.
    transfer.objects.push_back(orders);
    transfer.object = customers;
    transfer.number = 3;
    transfer.text = u"x";
    transfer.Reset();
    EXPECT_TRUE(transfer.objects.empty());
    EXPECT_EQ(transfer.object.name, ObjectStringPool().GetEmpty());
    EXPECT_EQ(transfer.number, 0);
    EXPECT_TRUE(transfer.text.IsEmpty());
    EXPECT_FALSE(IsWindow(transfer.window));
    EXPECT_EQ(&GetObjectTransfer(), &transfer);
}

} // namespace
