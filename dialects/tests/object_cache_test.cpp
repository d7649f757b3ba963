#include "dialects/object_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/c_string.h"

namespace {

SDbObject MakeObject(const char16_t* schema, const char16_t* owner, const char16_t* name, std::uint32_t type,
                     const char16_t* parent = u"") {
    SDbObject object;
    object.Set(schema, owner, name, parent, type, 0);
    return object;
}

// Which object a lookup found, comparable between the cache and its
// published copy.
std::u16string Named(const SDbObject* object) {
    if (object == nullptr) {
        return u"none";
    }
    auto text = [](const char16_t* value) { return std::u16string(value != nullptr ? value : u""); };
    return text(object->owner) + u"." + text(object->name) + u"/" + text(object->parent);
}

// Two tables called Orders (owners dbo and sales, inserted in that order), a
// column Orders of table Invoices, and a system table.
class ObjectCacheTest : public testing::Test {
protected:
    void SetUp() override {
        dbo_orders = &cache.Insert(MakeObject(u"shop", u"dbo", u"Orders", OBJ_TABLE));
        sales_orders = &cache.Insert(MakeObject(u"shop", u"sales", u"ORDERS", OBJ_TABLE));
        column = &cache.Insert(MakeObject(u"shop", u"dbo", u"Amount", OBJ_TABLE, u"Invoices"));
        system_table = &cache.Insert(MakeObject(u"shop", u"sys", u"objects", OBJ_VIEW | OBJ_SYSTEM));
    }

    KObjectCache cache;
    const SDbObject* dbo_orders = nullptr;
    const SDbObject* sales_orders = nullptr;
    const SDbObject* column = nullptr;
    const SDbObject* system_table = nullptr;
};

TEST_F(ObjectCacheTest, ScopedFind) {
    struct Case {
        const char* name;
        SDbObject pattern;
        const SDbObject* const* expected; // the fixture's pointer, or null
    };
    const SDbObject* const none = nullptr;
    const Case kCases[] = {
        {"name_only_takes_the_first_inserted", MakeObject(u"", u"", u"orders", 0), &dbo_orders},
        {"owner_chooses_among_equal_names", MakeObject(u"", u"SALES", u"Orders", 0), &sales_orders},
        {"unknown_owner_of_an_object_without_parent", MakeObject(u"", u"hr", u"Orders", 0), &dbo_orders},
        {"parent_as_qualifier", MakeObject(u"", u"invoices", u"Amount", 0), &column},
        {"other_qualifier_of_a_child_object", MakeObject(u"", u"hr", u"Amount", 0), &none},
        {"schema_must_match", MakeObject(u"archive", u"dbo", u"Orders", 0), &none},
        {"schema_matches_ignoring_case", MakeObject(u"SHOP", u"dbo", u"Orders", 0), &dbo_orders},
        {"unknown_name", MakeObject(u"", u"", u"Order", 0), &none},
    };
    cache.Publish();
    const auto published = cache.GetPublished();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cache.FindScoped(c.pattern), *c.expected);
        EXPECT_EQ(Named(published->FindScoped(c.pattern)), Named(*c.expected)) << "the published copy";
    }
}

TEST_F(ObjectCacheTest, PlainFindComparesOwnerSchemaTypeAndId) {
    EXPECT_EQ(cache.Find(MakeObject(u"SHOP", u"Sales", u"orders", OBJ_TABLE), /*ignore_type_and_id=*/false),
              sales_orders);
    EXPECT_EQ(cache.Find(MakeObject(u"shop", u"sales", u"orders", OBJ_VIEW), /*ignore_type_and_id=*/false), nullptr);
    EXPECT_EQ(cache.Find(MakeObject(u"shop", u"sales", u"orders", OBJ_VIEW), /*ignore_type_and_id=*/true),
              sales_orders);
    EXPECT_EQ(cache.Find(MakeObject(u"", u"sales", u"orders", OBJ_TABLE), /*ignore_type_and_id=*/true), nullptr);
    EXPECT_EQ(cache.FindByName(u"ORDERS"), dbo_orders);

    cache.Publish();
    const auto published = cache.GetPublished();
    EXPECT_EQ(Named(published->Find(MakeObject(u"SHOP", u"Sales", u"orders", OBJ_TABLE), false)), Named(sales_orders));
    EXPECT_EQ(Named(published->Find(MakeObject(u"shop", u"sales", u"orders", OBJ_VIEW), false)), u"none");
    EXPECT_EQ(Named(published->Find(MakeObject(u"shop", u"sales", u"orders", OBJ_VIEW), true)), Named(sales_orders));
    EXPECT_EQ(Named(published->Find(MakeObject(u"", u"sales", u"orders", OBJ_TABLE), true)), u"none");
}

TEST_F(ObjectCacheTest, TypeSummaryLeavesOutSystemObjects) {
    EXPECT_EQ(cache.GetTypeSummary(), OBJ_TABLE);
    cache.Clear();
    EXPECT_TRUE(cache.IsEmpty());
    EXPECT_EQ(cache.GetTypeSummary(), 0u);
}

TEST_F(ObjectCacheTest, EraseRemovesThatVeryObject) {
    const SDbObject copy = *sales_orders;
    const auto next = cache.Erase(dbo_orders);
    ASSERT_NE(next, cache.end());
    EXPECT_EQ(&*next, sales_orders);
    EXPECT_EQ(cache.GetCount(), 3u);
    EXPECT_EQ(cache.FindByName(u"Orders"), sales_orders);
    // An equal object that is not stored here removes nothing.
    EXPECT_EQ(cache.Erase(&copy), cache.end());
    EXPECT_EQ(cache.Erase(nullptr), cache.end());
    EXPECT_EQ(cache.GetCount(), 3u);
}

TEST_F(ObjectCacheTest, PublishedCopyStaysAsItWasUntilTheNextPublish) {
    EXPECT_EQ(cache.GetPublished(), nullptr);
    cache.Publish();
    const auto first = cache.GetPublished();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetCount(), 4u);
    EXPECT_EQ(CString(first->FindByName(u"orders")->owner), u"dbo") << "the first of the name, as the cache has it";
    EXPECT_EQ(first->FindByName(u"Order"), nullptr);
    cache.Publish();
    EXPECT_EQ(cache.GetPublished(), first) << "nothing changed: nothing copied";

    cache.Clear();
    cache.Insert(MakeObject(u"shop", u"dbo", u"Invoices", OBJ_TABLE));
    EXPECT_EQ(first->GetCount(), 4u);
    EXPECT_NE(first->FindByName(u"Orders"), nullptr);
    EXPECT_EQ(cache.GetPublished(), first);
    cache.Publish();
    const auto second = cache.GetPublished();
    EXPECT_EQ(second->GetCount(), 1u);
    EXPECT_EQ(second->FindByName(u"Orders"), nullptr);
    EXPECT_NE(second->FindByName(u"INVOICES"), nullptr);
}

} // namespace
