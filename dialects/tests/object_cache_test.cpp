#include "dialects/object_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/core/c_string.h"
#include "platform/core/text_case.h"
#include "platform/core/window_thread.h"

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
        {"name_only_written_as_one_of_them", MakeObject(u"", u"", u"ORDERS", 0), &sales_orders},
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

// A connection's cache belongs to its worker: the window thread that reads
// it stops the program (the worker may be refilling it), while the published
// copy, with the type summary, stays readable there. A cache no connection
// owns (favorites) is the window's to use.
TEST_F(ObjectCacheTest, AWorkerOwnedCacheIsReadOnTheWindowThreadOnlyAsPublished) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cache.Publish();
    MarkWindowThread();
    KObjectCache favorites;
    favorites.Insert(MakeObject(u"shop", u"dbo", u"Orders", OBJ_TABLE));
    EXPECT_NE(favorites.FindByName(u"orders"), nullptr);
    cache.MarkWorkerOwned();
    ASSERT_NE(cache.GetPublished(), nullptr);
    EXPECT_EQ(cache.GetPublished()->GetTypeSummary(), OBJ_TABLE);
    EXPECT_NE(cache.GetPublished()->FindByName(u"ORDERS"), nullptr);
    EXPECT_DEATH(cache.FindByName(u"orders"), "the window thread entered a connection's live object cache");
    EXPECT_DEATH(cache.GetCount(), "live object cache");
    EXPECT_DEATH(cache.Insert(MakeObject(u"shop", u"dbo", u"Lines", OBJ_TABLE)), "live object cache");
    ClearWindowThreadMark();
    EXPECT_NE(cache.FindByName(u"orders"), nullptr) << "off the window thread the cache is read as before";
}

// Names whose order ignoring case is easy to get wrong: case pairs, '_'
// against letters, prefixes of each other, units just below and above 0x7F,
// non-ASCII letters and their capitals (U+212A KELVIN SIGN folds to 'k'),
// names that end where the cache's sort keys end (7 and 14 units) and long
// names that share most of their units.
std::vector<std::u16string> AwkwardNames() {
    std::vector<std::u16string> names = {
        u"orders",
        u"Orders",
        u"ORDERS",
        u"order",
        u"orders_",
        u"order_s",
        u"ordersa",
        u"orders~",
        u"orders\u007f",
        u"orders\u0080",
        u"\u00dcber",
        u"\u00fcber",
        u"uber",
        u"Zebra",
        u"_zebra",
        u"k",
        u"\u212a",
        u"K",
        u"\u00df",
        u"\u0130x",
        u"ix",
        u"abcdefg",
        u"ABCDEFG",
        u"abcdefgh",
        u"abcdefghijklmn",
        u"abcdefghijklmo",
        u"a\u0100",
        u"a\u0101",
        u"\u4e2d\u6587",
        u"O'Brien",
        u"o'brien",
        u"#temp",
    };
    const std::u16string shared(120, u'q');
    for (const char16_t* tail : {u"b", u"A", u"a", u"\u00e9", u"", u"\u00c9"}) {
        names.push_back(shared + tail);
        names.push_back(u"Q" + shared + tail);
    }
    return names;
}

// The order the cache promises, from the inserted objects in insertion order.
std::vector<const SDbObject*> InNameOrder(std::vector<const SDbObject*> objects) {
    std::stable_sort(objects.begin(), objects.end(),
                     [](const SDbObject* a, const SDbObject* b) { return CompareNoCase(a->name, b->name) < 0; });
    return objects;
}

// Objects inserted in batches of every size the cache treats differently
// (one, a few, many, many into many), in shuffled order, each name several
// times with its own owner: after each batch, iteration must give every
// object in name order ignoring case with those of one name in insertion
// order, and each lookup the first object of its name.
TEST(ObjectCacheOrderTest, InsertionBatchesKeepNameOrderAndFirstOfName) {
    std::vector<std::u16string> names = AwkwardNames();
    for (int number = 0; number < 3000; ++number) {
        const std::string digits = std::to_string(number * 7919 % 3001);
        names.push_back((number % 3 == 0 ? u"Orders_" : u"orders_") + std::u16string(digits.begin(), digits.end()));
    }
    std::mt19937 random(20261214);
    std::vector<std::u16string> queue;
    for (int copy = 0; copy < 3; ++copy) {
        queue.insert(queue.end(), names.begin(), names.end());
    }
    std::shuffle(queue.begin(), queue.end(), random);

    KObjectCache cache;
    std::vector<const SDbObject*> inserted;
    const std::size_t kBatches[] = {1, 1, 3, 8, 9, 2000, 1, 5, 4000};
    std::size_t next = 0;
    for (const std::size_t batch : kBatches) {
        SCOPED_TRACE(testing::Message() << "after a batch of " << batch << " at " << next);
        for (std::size_t count = 0; count < batch && next < queue.size(); ++count, ++next) {
            const std::u16string owner = u"o" + std::u16string(1, static_cast<char16_t>(u'0' + next % 10));
            inserted.push_back(&cache.Insert(MakeObject(u"shop", owner.c_str(), queue[next].c_str(), OBJ_TABLE)));
        }
        const std::vector<const SDbObject*> expected = InNameOrder(inserted);
        std::vector<const SDbObject*> actual;
        for (const SDbObject& object : cache) {
            actual.push_back(&object);
        }
        ASSERT_EQ(actual, expected);
        ASSERT_EQ(cache.GetCount(), inserted.size());
        for (std::size_t position = 0; position < expected.size(); ++position) {
            if (position > 0 && CompareNoCase(expected[position - 1]->name, expected[position]->name) == 0) {
                continue;
            }
            std::u16string upper(expected[position]->name);
            MakeUpperInPlace(upper.data(), upper.size());
            ASSERT_EQ(cache.FindByName(upper.c_str()), expected[position]) << "the first of its name";
        }
    }
    EXPECT_EQ(cache.FindByName(u"orders\u0081"), nullptr);

    // After many lookups of a large cache, and after an erasure among them:
    // the first of "k", "K" and U+212A, then the one after it.
    const std::vector<const SDbObject*> order = InNameOrder(inserted);
    const auto first_k = std::find_if(order.begin(), order.end(),
                                      [](const SDbObject* object) { return CompareNoCase(object->name, u"k") == 0; });
    ASSERT_NE(first_k, order.end());
    EXPECT_EQ(cache.FindByName(u"\u212a"), *first_k);
    EXPECT_EQ(&*cache.Erase(*first_k), *(first_k + 1));
    EXPECT_EQ(cache.FindByName(u"K"), *(first_k + 1));
    inserted.erase(std::find(inserted.begin(), inserted.end(), *first_k));

    // A copy and the published copy keep the same order.
    const KObjectCache copy(cache);
    cache.Publish();
    const auto published = cache.GetPublished();
    ASSERT_EQ(copy.GetCount(), cache.GetCount());
    ASSERT_EQ(published->GetCount(), cache.GetCount());
    auto in_copy = copy.begin();
    auto in_published = published->begin();
    for (const SDbObject& object : cache) {
        ASSERT_EQ(Named(&*in_copy++), Named(&object));
        ASSERT_EQ(Named(&*in_published++), Named(&object));
    }
}

// Erasing one object of a name among many leaves the others in their order,
// also when the erased one was inserted in the batch not yet in order.
TEST(ObjectCacheOrderTest, EraseAmongPendingObjectsOfOneName) {
    KObjectCache cache;
    std::vector<const SDbObject*> orders;
    for (int copy = 0; copy < 20; ++copy) {
        const std::u16string owner = u"o" + std::u16string(1, static_cast<char16_t>(u'a' + copy));
        orders.push_back(&cache.Insert(MakeObject(u"shop", owner.c_str(), copy % 2 ? u"Orders" : u"ORDERS", 0)));
        cache.Insert(MakeObject(u"shop", owner.c_str(), u"other", 0));
    }
    const auto next = cache.Erase(orders[0]);
    ASSERT_NE(next, cache.end());
    EXPECT_EQ(&*next, orders[1]);
    EXPECT_EQ(cache.Erase(orders[7]) - cache.begin(), 6);
    EXPECT_EQ(cache.GetCount(), 38u);
    EXPECT_EQ(cache.FindByName(u"orders"), orders[1]);
    orders.erase(orders.begin() + 7);
    orders.erase(orders.begin());
    EXPECT_TRUE(std::equal(orders.begin(), orders.end(), cache.begin(), cache.begin() + 18,
                           [](const SDbObject* wanted, const SDbObject& stored) { return wanted == &stored; }));
}

} // namespace
