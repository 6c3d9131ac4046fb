// Finding the package's tables: a table found nowhere is reported once, at
// warn level, with every place looked at; found tables say nothing.
#include <gtest/gtest.h>

#include <string>

#include "support.h"
#include "zor.h"
#include "zor_internal.h"

namespace {

TEST(Tables, MissingTableReportedOnceWithThePlacesLookedAt) {
    const std::string first = zor::test::captured([] { zor::detail::table_path("no_such_table.lup", false); });
    EXPECT_EQ(0u, first.find("Table no_such_table.lup not found; looked in: ")) << first;
    EXPECT_EQ(first.size() - 1, first.find('\n')) << first;  // one line
    // beside the library (here the test program itself) and the source tree
    EXPECT_NE(std::string::npos, first.find("/../share/zor/no_such_table.lup")) << first;
    EXPECT_NE(std::string::npos, first.find(std::string(ZOR_SHIPPED_DATA) + "/no_such_table.lup")) << first;
    EXPECT_EQ("", zor::test::captured([] { zor::detail::table_path("no_such_table.lup", false); }));
    // A name that stands as given is looked for there first.
    const std::string given = zor::test::captured([] { zor::detail::table_path("no_such_city.cty", true); });
    EXPECT_NE(std::string::npos, given.find("looked in: no_such_city.cty, ")) << given;
}

TEST(Tables, FoundTableSaysNothing) {
    std::string path;
    EXPECT_EQ("", zor::test::captured([&] { path = zor::detail::table_path("units.lup", false); }));
    EXPECT_NE(std::string::npos, path.find("units.lup"));
}

}  // namespace
