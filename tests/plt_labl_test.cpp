// Plot labels: positions and overlays, appends to the base plot's labels,
// and label formats filled from the kept date and forecast hour.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zor.h"
#include "date_priv.h"
#include "plt_labl_priv.h"

namespace {

// Stands for a date field that is not given; the FormatCodes cases show such fields printing as
// their held value, so M shows as -9999 and, through %y, as -99.
constexpr int M = -9999;

// Both the label module and the date module keep state between calls: the kept date, the forecast
// hour, the overlay number, the label type and the stored labels. Resetting both before and after
// each test keeps one test's labels and date from reaching the next.
class PltTest : public ::testing::Test {
protected:
    void SetUp() override {
        zor::plt_detail::reset_state();
        zor::date_detail::reset_state();
    }
    void TearDown() override {
        zor::plt_detail::reset_state();
        zor::date_detail::reset_state();
    }
};

// Fills PLT_LABEL_SIZE + 1 bytes with '#'. The check on the last byte passes only if the formatter
// wrote at most PLT_LABEL_SIZE bytes, terminator included. The string returned ends at the
// formatter's terminator.
std::string format(const char* f) {
    std::vector<char> buf(PLT_LABEL_SIZE + 1, '#');
    EXPECT_EQ(0, PLT_label_format(f, buf.data()));
    EXPECT_EQ('#', buf[PLT_LABEL_SIZE]);
    return buf.data();
}

TEST_F(PltTest, FormatCodes) {
    // The cases show the effect of these values: %y%m%d gives 261207, %h gives 12 and %n gives 05.
    // The two M fields are left out.
    const Date d{2026, 12, 7, M, M, 12, 5, 0};
    PLT_label_date(&d);
    // The forecast hour drives %f ("12 hour") and %F ("0.5 day", which is 12 / 24). It also drives
    // %V: 12Z plus 12 hours crosses midnight, giving "0Z TUE  8 DEC 26".
    PLT_label_for_time(12);
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"%y%m%d/%hZ_%b", "261207/12Z DEC"},
        {"%n", "05"},
        {"%D", "1205Z  7 DEC 26"},
        {"%V", "0Z TUE  8 DEC 26"},
        {"%f|%F", "12 hour|0.5 day"},
        {"100%%", "100%"},
        {"a%qb", "ab"},
        {"end%", "end"},
        {"a_b__c", "a b  c"},
        {"", ""},
    };
    // SCOPED_TRACE adds the format string to any failure, so a failing case can be told apart from
    // the other nine.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.expected, format(c.format));
    }
    // %W drops the kept date's hour for good.
    EXPECT_EQ("MON  7 DEC 26", format("%W"));
    // %D now has no hour prefix, so the %W call above changed the kept date. The order of the
    // calls in this test therefore matters.
    EXPECT_EQ(" 7 DEC 26", format("%D"));
    // Fields not given print as they are held, year modulo 100 included.
    const Date none{M, M, M, M, M, M, M, M};
    PLT_label_date(&none);
    EXPECT_EQ("-99|-9999", format("%y|%m"));

    // A null format or a null output buffer gives -1, and neither buffer is written.
    char buf[8];
    EXPECT_EQ(-1, PLT_label_format(nullptr, buf));
    EXPECT_EQ(-1, PLT_label_format("%y", nullptr));
}

TEST_F(PltTest, FormatStopsAtTheLabelWidth) {
    const std::string longest(1000, 'x');
    // A 1000-character plain text is cut to PLT_LABEL_SIZE - 1 characters, which leaves room for
    // the terminator. The guard check in format() also passes.
    EXPECT_EQ(std::string(PLT_LABEL_SIZE - 1, 'x'), format(longest.c_str()));
    const Date d{2026, 12, 7, M, M, 12, M, M};
    PLT_label_date(&d);
    std::string many_dates;
    // Twelve expansions of %D are more than the width holds. This checks that the cut also happens
    // in the middle of an expanded code, not only in literal text.
    for (int i = 0; i < 12; ++i) many_dates += "%D";
    EXPECT_EQ(PLT_LABEL_SIZE - 1, static_cast<int>(format(many_dates.c_str()).size()));
}

TEST_F(PltTest, StoredLabelsKeepAtMost68Characters) {
    const std::string fits(68, 'a');
    const std::string too_long(69, 'b');
    EXPECT_EQ(0, PLT_label_strcpy(2, fits.c_str()));
    EXPECT_EQ(fits, PLT_get_label(2, 0));
    // A text one character over the limit is refused but still returns 0, and the label stored
    // before it stays as it was.
    EXPECT_EQ(0, PLT_label_strcpy(2, too_long.c_str()));
    EXPECT_EQ(fits, PLT_get_label(2, 0));  // not stored
    const std::string huge(1000, 'c');
    // Through the position setters the limit is the same: a refused text leaves position 1 empty
    // instead of cutting the text.
    EXPECT_EQ(0, PLT_label_up_center(huge.c_str()));
    EXPECT_STREQ("", PLT_get_label(1, 0));

    // Positions and overlays both run from 0 to 5. Out of range, PLT_get_label returns an empty
    // string, while the copy and append calls return -1.
    EXPECT_STREQ("", PLT_get_label(6, 0));
    EXPECT_STREQ("", PLT_get_label(0, 6));
    EXPECT_STREQ("", PLT_get_label(-1, 0));
    EXPECT_EQ(-1, PLT_label_strcpy(6, "x"));
    EXPECT_EQ(-1, PLT_label_strcat(-1, "x"));
}

TEST_F(PltTest, PositionsOfTheBasePlot) {
    PLT_label_up_left("ul");
    PLT_label_up_center("uc");
    PLT_label_up_right("ur");
    PLT_label_low_left("ll");
    PLT_label_low_center("lc");
    PLT_label_low_right("lr");
    const char* expected[PLT_NUM_POS] = {"ul", "uc", "ur", "ll", "lc", "lr"};
    // Index order: 0 upper left, 1 upper center, 2 upper right, 3 lower left, 4 lower center, 5
    // lower right.
    for (int p = 0; p < PLT_NUM_POS; ++p) EXPECT_STREQ(expected[p], PLT_get_label(p, 0));
    PLT_init_labels();
    for (int p = 0; p < PLT_NUM_POS; ++p) EXPECT_STREQ("", PLT_get_label(p, 0));
}

TEST_F(PltTest, OverlaysStoreOrAppendByLabelType) {
    PLT_label_up_left("500 mb Height");
    // With label type 0, each overlay keeps its own label under its own overlay index.
    EXPECT_EQ(1, PLT_next_overlay());
    PLT_label_up_left("Temperature");
    EXPECT_STREQ("500 mb Height", PLT_get_label(0, 0));
    EXPECT_STREQ("Temperature", PLT_get_label(0, 1));
    EXPECT_EQ(0, PLT_get_label_type());  // 0 stays 0

    zor::plt_detail::reset_state();
    // A negative type makes later overlays append to overlay 0's label. PLT_next_overlay moves the
    // type one step further from zero, so -1 becomes -2, while 1 ends at 6 in OverlayCounting.
    PLT_set_label_type(-1);
    PLT_label_up_left("500 mb Height");
    EXPECT_EQ(1, PLT_next_overlay());
    EXPECT_EQ(-2, PLT_get_label_type());
    PLT_label_up_left("Temperature");
    EXPECT_STREQ("500 mb Height Temperature", PLT_get_label(0, 0));
    EXPECT_STREQ("", PLT_get_label(0, 1));
    // A second text of the same overlay replaces the first append.
    PLT_label_up_left("Wind");
    EXPECT_STREQ("500 mb Height Wind", PLT_get_label(0, 0));
    // The next overlay appends after what the base label then holds.
    EXPECT_EQ(2, PLT_next_overlay());
    PLT_label_up_left("Dew point");
    EXPECT_STREQ("500 mb Height Wind Dew point", PLT_get_label(0, 0));
}

TEST_F(PltTest, AppendsStayBelow60Characters) {
    PLT_set_label_type(-1);
    const std::string base(40, 'a');
    PLT_label_up_left(base.c_str());
    PLT_next_overlay();
    // The limit is counted on the base plus the appended text, without the joining blank. The
    // stored result is 60 characters long.
    const std::string fits(19, 'b');   // 40 + 19 = 59
    const std::string drops(20, 'c');  // 40 + 20 = 60
    PLT_label_up_left(drops.c_str());
    // A refused append leaves the base label as it was; no truncated text is stored.
    EXPECT_EQ(base, PLT_get_label(0, 0));
    PLT_label_up_left(fits.c_str());
    EXPECT_EQ(base + " " + fits, PLT_get_label(0, 0));
    const std::string huge(1000, 'd');
    PLT_label_up_left(huge.c_str());
    // The 1000-character text is refused, and the append of the 19 b's made before it remains.
    EXPECT_EQ(base + " " + fits, PLT_get_label(0, 0));
}

TEST_F(PltTest, OverlayCounting) {
    PLT_set_label_type(1);
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(n, PLT_next_overlay());
    // The sixth call returns -1, yet the type still becomes 6 while the overlay count stays at 5.
    // The next label goes to overlay 5.
    EXPECT_EQ(-1, PLT_next_overlay());  // the sixth overlay is the last
    EXPECT_EQ(6, PLT_get_label_type());
    EXPECT_EQ(5, PLT_get_num_over());
    PLT_label_up_left("last");
    EXPECT_STREQ("last", PLT_get_label(0, 5));

    PLT_init_labels();
    EXPECT_EQ(0, PLT_get_num_over());
    // PLT_set_num_overlay only raises the count: 2 after 3 leaves 3. A value of -1 gives 1.
    PLT_set_num_overlay(3);
    EXPECT_EQ(3, PLT_get_num_over());
    PLT_set_num_overlay(2);
    EXPECT_EQ(3, PLT_get_num_over());
    PLT_set_num_overlay(-1);
    EXPECT_EQ(1, PLT_get_num_over());
    // Values above 5 are held as 5. The count follows the overlay that is set, and labels go to
    // overlay 5.
    PLT_set_overlay(9);  // counts as 5
    EXPECT_EQ(5, PLT_get_num_over());
    PLT_label_up_right("top");
    EXPECT_STREQ("top", PLT_get_label(2, 5));
    // The overlay base is capped at 5 in the same way.
    PLT_set_overlay_base(7);
    EXPECT_EQ(5, PLT_get_overlay_base());
    PLT_set_overlay(0);
    // After the overlay is set back to 0, counting starts again from 1.
    EXPECT_EQ(1, PLT_next_overlay());
}

}  // namespace
