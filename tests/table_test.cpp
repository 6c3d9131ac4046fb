// Keyed tables: multi-key look-up, duplicates, entry order, bounds and clearing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zor.h"

namespace {

// Fixed-size record the tests store; sizeof(Rec) is passed to TAB_create as the data size, so the
// table keeps a copy of exactly these bytes for each entry.
struct Rec {
    char name[16];
    int value;
};

// Starts from a zeroed Rec and copies at most 15 characters, so name is always terminated and
// longer names are cut short.
Rec make(const char* name, int value) {
    Rec r{};
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.value = value;
    return r;
}

// Owns a created table and clears it on every path out.
struct TableKeeper {
    // Zero-initialised so the destructor's TAB_clear also runs on a table whose TAB_create failed,
    // as RefusesBadShapes does by hand.
    TAB_table tab{};
    // EXPECT rather than ASSERT, because a constructor cannot return from the test; a failed
    // create is recorded and later look-ups return null.
    TableKeeper(int size, int nkeys) { EXPECT_EQ(0, TAB_create(&tab, size, sizeof(Rec), nkeys)); }
    ~TableKeeper() { TAB_clear(&tab); }
    // Key numbers start at 1. The pointer returned is into the table's own storage and stays valid
    // only until TAB_clear.
    const Rec* find(int key, const char* text) { return static_cast<const Rec*>(TAB_search(&tab, key, text)); }
};

// The table is never created; only tab_size is set, large enough that the final reduction by it
// leaves the hash as computed.
TEST(TableKey, HashFollowsTheMultiplicativeRule) {
    TAB_table tab{};
    tab.tab_size = 1000000;
    // h = (h*257 + b) mod 35177 over the bytes.
    EXPECT_EQ('A', TAB_key(&tab, "A"));
    // 65 x 257 + 66 = 16771; (16771 x 257 + 67) mod 35177 = 4310214 - 122 x 35177 = 18620.
    EXPECT_EQ(16771, TAB_key(&tab, "AB"));
    EXPECT_EQ(18620, TAB_key(&tab, "ABC"));
    // No bytes leave the hash at its starting value of 0.
    EXPECT_EQ(0, TAB_key(&tab, ""));
    tab.tab_size = 7;
    // With tab_size 7 the hash is reduced into a bucket index 0..6.
    EXPECT_EQ(6, TAB_key(&tab, "AB"));  // 16771 = 2395 x 7 + 6
    // Bytes above 127 count as unsigned.
    tab.tab_size = 1000000;
    EXPECT_EQ(200, TAB_key(&tab, "\xC8"));
}

TEST(TableSearch, FindsRecordsUnderEveryKey) {
    // Seven records over three buckets, each entered under two keys.
    TableKeeper t(3, 2);  // few buckets: chains get long
    const char* ids[] = {"DEN", "BOS", "ORD", "LAX", "SEA", "MIA", "ATL"};
    for (int i = 0; i < 7; ++i) {
        Rec r = make(ids[i], i);
        const std::string wmo = std::to_string(72000 + i);
        // TAB_enter takes one key string per key number, in order: ids[i] becomes key 1 and the
        // numeric text becomes key 2.
        ASSERT_EQ(0, TAB_enter(&t.tab, &r, ids[i], wmo.c_str()));
    }
    // num_entry counts records, not keys: 7, not 14.
    EXPECT_EQ(7, t.tab.num_entry);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(ids[i]);
        const Rec* a = t.find(1, ids[i]);
        const Rec* b = t.find(2, std::to_string(72000 + i).c_str());
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(i, a->value);
        // Both keys lead to the same stored record, not to two copies.
        EXPECT_EQ(a, b);  // one shared copy of the record
    }
    EXPECT_EQ(nullptr, t.find(1, "XXX"));
    EXPECT_EQ(nullptr, t.find(2, "DEN"));  // keys are per key number
    // Keys differing only in case are different keys.
    EXPECT_EQ(nullptr, t.find(1, "den"));
}

TEST(TableSearch, RecordIsCopiedIn) {
    TableKeeper t(11, 1);
    Rec r = make("first", 1);
    // The record is entered under one key.
    ASSERT_EQ(0, TAB_enter(&t.tab, &r, "k"));
    // Changing the caller's record after entry must not change the stored copy.
    r.value = 99;
    std::strcpy(r.name, "changed");
    const Rec* found = t.find(1, "k");
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(1, found->value);
    EXPECT_STREQ("first", found->name);
}

TEST(TableSearch, DuplicateKeysKeepEntryOrder) {
    TableKeeper t(5, 2);
    Rec a = make("a", 1), b = make("b", 2), c = make("c", 3);
    ASSERT_EQ(0, TAB_enter(&t.tab, &a, "same", "x"));
    ASSERT_EQ(0, TAB_enter(&t.tab, &b, "same", "y"));
    ASSERT_EQ(0, TAB_enter(&t.tab, &c, "other", "x"));
    // With duplicate keys, TAB_search returns the record entered first.
    EXPECT_EQ(1, t.find(1, "same")->value);

    // Zeroed so the test can check that slots beyond the match count are left unwritten.
    void* found[5] = {};
    ASSERT_EQ(2, TAB_searches(&t.tab, 1, "same", found, 5));
    EXPECT_EQ(1, static_cast<Rec*>(found[0])->value);
    EXPECT_EQ(2, static_cast<Rec*>(found[1])->value);
    EXPECT_EQ(nullptr, found[2]);

    // The maximum bounds what is written.
    void* one[2] = {nullptr, reinterpret_cast<void*>(0x1)};
    // Key 2 "x" matches records a and c, yet with a maximum of 1 the count returned is 1, so the
    // count is capped by the maximum, not the number of matches.
    EXPECT_EQ(1, TAB_searches(&t.tab, 2, "x", one, 1));
    EXPECT_EQ(1, static_cast<Rec*>(one[0])->value);
    EXPECT_EQ(reinterpret_cast<void*>(0x1), one[1]);
    EXPECT_EQ(0, TAB_searches(&t.tab, 1, "none", found, 5));
    // Key 3 is beyond this table's two keys, so there are no matches.
    EXPECT_EQ(0, TAB_searches(&t.tab, 3, "same", found, 5));
}

TEST(TableSearch, KeyNumbersOutOfRangeAndEmptyTables) {
    TableKeeper t(5, 2);
    Rec r = make("r", 1);
    ASSERT_EQ(0, TAB_enter(&t.tab, &r, "a", "b"));
    struct Case { int key; const char* text; };
    // Valid key numbers are 1..nkeys: 0, negative and too-large numbers, and a null text, all give
    // null.
    for (const Case& c : {Case{3, "a"}, Case{0, "a"}, Case{-1, "a"}, Case{5, "b"}, Case{1, nullptr}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(nullptr, TAB_search(&t.tab, c.key, c.text));
    }
    EXPECT_EQ(nullptr, TAB_search(nullptr, 1, "a"));
    // A table that was never created answers null to search and to iteration.
    TAB_table never{};
    EXPECT_EQ(nullptr, TAB_search(&never, 1, "a"));
    TAB_first(&never);
    EXPECT_EQ(nullptr, TAB_next(&never));
}

TEST(TableCreate, RefusesBadShapes) {
    struct Case { int size, data, keys; };
    // Refused shapes: size zero or below, zero keys, five keys (four are accepted in
    // EntryOrderThenNull), and a negative data size.
    for (const Case& c : {Case{0, 8, 1}, Case{-3, 8, 1}, Case{10, 8, 0}, Case{10, 8, 5}, Case{10, -1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.size << "/" << c.keys);
        TAB_table tab{};
        EXPECT_EQ(-1, TAB_create(&tab, c.size, c.data, c.keys));
        Rec r = make("r", 1);
        // After a failed create, entering returns -1 and searching returns null.
        EXPECT_EQ(-1, TAB_enter(&tab, &r, "a", "b", "c", "d"));
        EXPECT_EQ(nullptr, TAB_search(&tab, 1, "a"));
        TAB_clear(&tab);
    }
    // A null table pointer is refused too.
    EXPECT_EQ(-1, TAB_create(nullptr, 10, 8, 1));
}

TEST(TableIterate, EntryOrderThenNull) {
    // Two buckets and four keys: iteration follows entry order, not bucket order or names.
    TableKeeper t(2, 4);
    const char* names[] = {"z", "a", "m", "b", "q"};
    for (int i = 0; i < 5; ++i) {
        Rec r = make(names[i], i);
        const std::string k = std::to_string(i);
        ASSERT_EQ(0, TAB_enter(&t.tab, &r, names[i], k.c_str(), "shared", k.c_str()));
    }
    // Two passes show that TAB_first restarts iteration and that TAB_next keeps returning null
    // once it is exhausted.
    for (int pass = 0; pass < 2; ++pass) {
        TAB_first(&t.tab);
        std::vector<int> seen;
        while (const Rec* r = static_cast<const Rec*>(TAB_next(&t.tab))) seen.push_back(r->value);
        EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), seen);
        EXPECT_EQ(nullptr, TAB_next(&t.tab));
    }
    EXPECT_EQ(0, t.find(3, "shared")->value);
    void* all[8];
    // All five records share key 3, so all five are found, with room for eight.
    EXPECT_EQ(5, TAB_searches(&t.tab, 3, "shared", all, 8));
    // Key 4 repeats the key-2 text, so "4" finds record 4.
    EXPECT_EQ(4, t.find(4, "4")->value);
}

TEST(TableEnter, NullArgumentsAreRefused) {
    TableKeeper t(5, 2);
    Rec r = make("r", 1);
    EXPECT_EQ(-1, TAB_enter(&t.tab, nullptr, "a", "b"));
    EXPECT_EQ(-1, TAB_enter(&t.tab, &r, "a", nullptr));
    // A refused entry adds nothing to the count or to the keys.
    EXPECT_EQ(0, t.tab.num_entry);
    EXPECT_EQ(nullptr, t.find(1, "a"));
}

TEST(TableClear, FreesAndAllowsRecreation) {
    TAB_table tab{};
    ASSERT_EQ(0, TAB_create(&tab, 4, sizeof(Rec), 3));
    // Fifty records over four buckets, all sharing key 2 "dup", so clearing must free long chains.
    for (int i = 0; i < 50; ++i) {
        Rec r = make("x", i);
        const std::string k = std::to_string(i);
        ASSERT_EQ(0, TAB_enter(&tab, &r, k.c_str(), "dup", k.c_str()));
    }
    EXPECT_EQ(0, TAB_clear(&tab));
    // A cleared table answers nothing until it is created again.
    EXPECT_EQ(nullptr, TAB_search(&tab, 1, "1"));
    TAB_first(&tab);
    EXPECT_EQ(nullptr, TAB_next(&tab));
    EXPECT_EQ(0, TAB_clear(&tab));  // twice is harmless
    // A cleared table can be created again with a different key count.
    ASSERT_EQ(0, TAB_create(&tab, 4, sizeof(Rec), 1));
    Rec r = make("y", 7);
    ASSERT_EQ(0, TAB_enter(&tab, &r, "1"));
    EXPECT_EQ(7, static_cast<Rec*>(TAB_search(&tab, 1, "1"))->value);
    EXPECT_EQ(1, tab.num_entry);
    TAB_clear(&tab);
}

}  // namespace
