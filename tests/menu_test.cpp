// Menus: layout in one and two columns, reserved entries, and the answers
// that MENU_process accepts.
#include <gtest/gtest.h>

#include "support.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mess_priv.h"
#include "system_priv.h"
#include "zor.h"

namespace {

using zor::test::PromptInput;

// A table of n items named "Item k" ("ik"), index 100 + k, shown in variant 0;
// `hidden` lists item numbers left out of variant 0.
struct Table {
    // The items hold c_str() pointers into names and abbrs, so these strings must stay where they
    // are for as long as items is used.
    std::vector<std::string> names, abbrs;
    std::vector<MENU_item> items;
    // Entry 0 is the "Go back" item with index 0, and items 1 to n follow it. An item listed in
    // separators is named "-" but keeps its "ik" abbreviation.
    explicit Table(int n, std::vector<int> hidden = {}, std::vector<int> separators = {}) {
        names.push_back("Go back");
        abbrs.push_back("back");
        for (int k = 1; k <= n; ++k) {
            bool sep = false;
            for (int s : separators) sep |= s == k;
            names.push_back(sep ? "-" : "Item " + std::to_string(k));
            abbrs.push_back("i" + std::to_string(k));
        }
        // Pointers are taken only after names and abbrs are complete, because a later push_back
        // could reallocate them and leave earlier c_str() pointers dangling.
        for (int k = 0; k <= n; ++k) {
            MENU_item it{};
            it.name = names[k].c_str();
            it.abbr = abbrs[k].c_str();
            // Item 4, for example, gets index 104, while the back item keeps index 0.
            it.index = k == 0 ? 0 : 100 + k;
            bool hide = false;
            for (int h : hidden) hide |= h == k;
            it.disp[0] = hide ? 0 : 1;
            // Every item is shown in variant 3, which lets MENU_check find a hidden item there.
            it.disp[3] = 1;
            items.push_back(it);
        }
        items.push_back(MENU_item{});  // the end mark
    }
    // Points at the first item, and stays valid only while this Table lives and items is not
    // resized.
    const MENU_item* get() const { return items.data(); }
};

// One menu cell as the menu shows it, spelled out: a blank, the number
// right-aligned in two places, ": ", the name padded with blanks to 30
// places, then the line end (last column) or a blank.
std::string cell(int n, const std::string& name, bool end) {
    // For cell(3, "Item 3", true) this gives " " + " " + "3" + ": " + "Item 3" + 24 blanks + "\n",
    // so each cell is 36 characters.
    const std::string num = std::to_string(n);
    return " " + std::string(num.size() < 2 ? 2 - num.size() : 0, ' ') + num + ": " + name +
           std::string(name.size() < 30 ? 30 - name.size() : 0, ' ') + (end ? "\n" : " ");
}

class Menu : public ::testing::Test {
protected:
    // Message settings are reset before each test, so what MENU_print writes does not depend on an
    // earlier test.
    void SetUp() override { zor::detail::mess_reset(); }
};

// Returns everything MENU_print wrote to standard output, and expects MENU_print to report 1.
std::string printed(const Table& t, int variant, int flags) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, MENU_print("Title", t.get(), variant, flags));
    return testing::internal::GetCapturedStdout();
}

TEST_F(Menu, TwelveItemsPrintInOneColumn) {
    Table t(12);
    std::string want = "Title\n";
    for (int k = 1; k <= 12; ++k) want += cell(k, "Item " + std::to_string(k), true);
    want += "\n";
    EXPECT_EQ(want, printed(t, 0, 0));
}

// Thirteen items take 7 rows: row r holds item r on the left and item r + 7 on the right. Row 7
// has no right cell, so the trailing blank of its left cell is followed by the line end.
TEST_F(Menu, ThirteenItemsPrintInTwoColumns) {
    Table t(13);
    std::string want = "Title\n";
    for (int r = 1; r <= 7; ++r) {
        want += cell(r, "Item " + std::to_string(r), false);
        if (r + 7 <= 13) want += cell(r + 7, "Item " + std::to_string(r + 7), true);
        else want += "\n";
    }
    want += "\n";
    EXPECT_EQ(want, printed(t, 0, 0));
}

TEST_F(Menu, SeparatorsAndReservedEntries) {
    // Item 2 is a separator: it prints as a dashed line with no number, yet item 3 is still shown
    // as 3.
    Table one(3, {}, {2});
    const std::string sep = " --------------------               ";
    const std::string body = "Title\n" + cell(1, "Item 1", true) + sep + "\n" + cell(3, "Item 3", true);
    const std::string help = " 99: Help                          \n";
    const std::string exit1 = " -1: Exit program                  \n";
    const std::string back = "  0: Go back                       \n";
    // As the cases show, flag 4 adds "99: Help" and flag 2 adds "0: Go back". Flag 1 adds an exit
    // entry, numbered 0 when alone and -1 when flag 2 is also set. The entries print as help,
    // back, exit, as with flags 7.
    struct { int flags; std::string tail; } cases[] = {
        {0, "\n"},
        {4, help + "\n"},
        {1, "  0: Exit program                  \n\n"},
        {2, back + "\n"},
        {3, back + exit1 + "\n"},
        {7, help + back + exit1 + "\n"},
    };
    for (auto& c : cases) EXPECT_EQ(body + c.tail, printed(one, 0, c.flags)) << c.flags;

    // In two columns the separator (item 8) sits to the right of item 1. The back and exit entries
    // share one line, and the first of them ends in a blank.
    Table two(13, {}, {8});
    const std::string out = printed(two, 0, 3);
    EXPECT_NE(std::string::npos, out.find(cell(1, "Item 1", false) + sep + "\n"));
    EXPECT_NE(std::string::npos, out.find("  0: Go back                        " + exit1 + "\n"));
}

TEST_F(Menu, HiddenItemsAreNeitherShownNorCounted) {
    // Hiding item 2 leaves 12 shown items, so the menu stays in one column and item 13 is shown as
    // number 12.
    Table t(13, {2});
    const std::string out = printed(t, 0, 0);
    EXPECT_EQ(std::string::npos, out.find("Item 2 "));
    EXPECT_NE(std::string::npos, out.find(cell(12, "Item 13", true)));  // one column of 12
    // MENU_search matches abbreviations and names regardless of case and finds hidden items too.
    // It returns -9999 when nothing matches or the text is null.
    EXPECT_EQ(102, MENU_search("i2", t.get()));
    EXPECT_EQ(102, MENU_search("ITEM 2", t.get()));
    EXPECT_EQ(0, MENU_search("back", t.get()));
    EXPECT_EQ(-9999, MENU_search("nothing", t.get()));
    EXPECT_EQ(-9999, MENU_search(nullptr, t.get()));
    // MENU_check reports whether an index is shown in a given variant: 0 for item 2 in variant 0,
    // 1 for it in variant 3, and 0 for an unknown index or variant.
    EXPECT_EQ(0, MENU_check(102, t.get(), 0));
    EXPECT_EQ(1, MENU_check(102, t.get(), 3));
    EXPECT_EQ(1, MENU_check(103, t.get(), 0));
    EXPECT_EQ(0, MENU_check(999, t.get(), 0));
    EXPECT_EQ(0, MENU_check(103, t.get(), 10));  // no such variant
    EXPECT_STREQ("i2", MENU_get_abbr(102, t.get()));
    // An index that is not in the table has no abbreviation.
    EXPECT_EQ(nullptr, MENU_get_abbr(5, t.get()));
}

// One typed line, the flags passed to MENU_process, and the return value and buffer text expected
// from it.
struct Answer {
    const char* typed;
    int flags;
    int result;
    const char* buffer;
};
// The answers run against 13 items with item 2 hidden. A chosen numbered item puts its
// abbreviation in the buffer; otherwise the buffer gets the typed text, cut when it is too long.
constexpr Answer kAnswers[] = {
    {"-1", 3, -1, "-1"},
    {"0", 3, 0, "0"},
    {"main", 3, 0, "main"},
    {"exit", 3, -1, "exit"},       // a menu that offers "Exit program" takes "exit"
    {"EXIT", 1, 0, "EXIT"},
    {"MAIN", 2, 0, "MAIN"},
    {"3", 3, 104, "i4"},           // shown item 3 is item 4: item 2 is hidden
    {"12", 3, 113, "i13"},
    {"13", 3, -9999, "13"},        // beyond the shown items
    {"-1", 2, -9999, "-1"},        // below the lowest accepted number
    {"0", 0, -9999, "0"},
    {"-1", 1, -1, "-1"},
    {"99", 7, -9999, "99"},
    {"i5", 3, 105, "i5"},
    {"ITEM", 3, -9999, "ITEM"},    // names are whole words
    {"Item", 3, -9999, "Item"},
    {"back", 3, 0, "back"},
    {"i2", 3, -9999, "i2"},        // hidden items cannot be chosen
    {"-", 3, -9999, "-"},
    {"99999999999999999999", 3, -9999, "9999999999999999999"},
    {"40,-100", 3, -9999, "40,-100"},
};

TEST_F(Menu, ProcessAnswers) {
    Table t(13, {2});
    for (const Answer& a : kAnswers) {
        SCOPED_TRACE(std::string(a.typed) + " flags " + std::to_string(a.flags));
        PromptInput in(std::string(a.typed) + "\n");
        // One extra byte, filled with '#', shows whether MENU_process writes past MENU_ANSWER_LEN
        // bytes.
        char buf[MENU_ANSWER_LEN + 1];
        std::memset(buf, '#', sizeof buf);
        testing::internal::CaptureStdout();
        const int r = MENU_process("Title", t.get(), 0, "Pick: ", buf, a.flags);
        // The printed menu is thrown away; only the result and the buffer are checked.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(a.result, r);
        EXPECT_STREQ(a.buffer, buf);
        EXPECT_EQ('#', buf[MENU_ANSWER_LEN]);
    }
}

// With flags 2 the menu offers no exit entry, so "exit" ends the process with status 0.
// EXPECT_EXIT runs the block in a child process.
TEST_F(Menu, ExitWithoutAnExitItemEndsTheProgram) {
    Table t(3);
    EXPECT_EXIT(
        {
            PromptInput in("exit\n");
            char buf[MENU_ANSWER_LEN];
            MENU_process("T", t.get(), 0, "Pick: ", buf, 2);
        },
        testing::ExitedWithCode(0), "");
}

// "?" prints the abbreviations of the shown items after the prompt, skipping the hidden i2, then
// prompts again and takes "i3".
TEST_F(Menu, QuestionMarkListsAbbreviationsAndAsksAgain) {
    Table t(3, {2});
    PromptInput in("?\ni3\n");
    char buf[MENU_ANSWER_LEN];
    testing::internal::CaptureStdout();
    EXPECT_EQ(103, MENU_process("T", t.get(), 0, "Pick: ", buf, 2));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Pick: back,i1,i3\n\nPick: "));
    EXPECT_STREQ("i3", buf);
}

// At end of input MENU_process returns 0 and leaves an empty string in the buffer.
TEST_F(Menu, EndOfInputLeavesTheMenu) {
    Table t(3);
    PromptInput in("");
    char buf[MENU_ANSWER_LEN] = "old";
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, MENU_process("T", t.get(), 0, "Pick: ", buf, 3));
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ("", buf);
}

TEST_F(Menu, LongAbbreviationsAreCutToTheAnswerBuffer) {
    Table t(1);
    // Assigning a longer string can move its characters, so the item's pointer has to be taken
    // again.
    t.abbrs[1] = std::string(100, 'a');
    t.items[1].abbr = t.abbrs[1].c_str();
    PromptInput in("1\n");
    char buf[MENU_ANSWER_LEN + 1];
    std::memset(buf, '#', sizeof buf);
    testing::internal::CaptureStdout();
    EXPECT_EQ(101, MENU_process("T", t.get(), 0, "Pick: ", buf, 0));
    testing::internal::GetCapturedStdout();
    // The chosen item's 100-character abbreviation is cut to fit the buffer together with its
    // terminator, and the guard byte stays intact.
    EXPECT_EQ(std::string(MENU_ANSWER_LEN - 1, 'a'), buf);
    EXPECT_EQ('#', buf[MENU_ANSWER_LEN]);
}

}  // namespace
