// The line format builder: the prefix as "[%s] %s:%d %s() %s" would print it, names that can
// never become conversions, and cuts that never overrun the buffer nor leave half a conversion.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "utils/detail/LogLineFormat.h"

namespace {

using orvel::log_detail::ComposeLineFormat;
using orvel::log_detail::kLineFormatSize;

struct LineFormatCase {
    const char* file;
    int line;
    std::string path;
    std::string function;
    std::string format;
    std::string expected;
};

class LineFormatTest : public ::testing::TestWithParam<LineFormatCase> {};

TEST_P(LineFormatTest, ComposeLineFormat_BuildsExpectedFormat) {
    const LineFormatCase& row = GetParam();
    SCOPED_TRACE(::testing::Message() << row.file << ":" << row.line);
    char buffer[kLineFormatSize + 16];
    std::memset(buffer, 'G', sizeof buffer);  // guard bytes past the line buffer
    ComposeLineFormat(*reinterpret_cast<char(*)[kLineFormatSize]>(buffer), row.path.c_str(),
                      7, row.function.c_str(), row.format.c_str());
    EXPECT_EQ(std::string(buffer), row.expected);
    for (std::size_t i = kLineFormatSize; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 'G');
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }
const std::string kLongName = Repeat('n', 1000);
const std::string kLongFormatHead = Repeat('f', 1023 - std::strlen("[(null)] a:7 f() "));

INSTANTIATE_TEST_SUITE_P(
    Rows, LineFormatTest,
    ::testing::Values(
        // Plain names: exactly what snprintf of the prefix gives.
        LineFormatCase{__FILE__, __LINE__, "dir/file.cpp", "Func", "x=%d\n",
                       "[(null)] file.cpp:7 Func() x=%d\n"},
        // A '%' in the file or function name is doubled, so it prints as itself.
        LineFormatCase{__FILE__, __LINE__, "dir/100%d.cpp", "op%s", "%s",
                       "[(null)] 100%%d.cpp:7 op%%s() %s"},
        // Too long: cut at the buffer; the statement's format no longer fits at all.
        LineFormatCase{__FILE__, __LINE__, kLongName, kLongName, "%s",
                       "[(null)] " + kLongName + ":7 " + Repeat('n', 1023 - 1012)},
        // A conversion that would be cut in half is left out whole.
        LineFormatCase{__FILE__, __LINE__, "a", "f", kLongFormatHead + "%lld",
                       "[(null)] a:7 f() " + kLongFormatHead},
        // An escaped '%' that would be cut in half is left out whole.
        LineFormatCase{__FILE__, __LINE__, "d/" + Repeat('a', 1013) + "%", "f", "",
                       "[(null)] " + Repeat('a', 1013)},
        // A lone '%' ending the format is not a conversion and is dropped.
        LineFormatCase{__FILE__, __LINE__, "a", "f", "50%", "[(null)] a:7 f() 50"}));

}  // namespace
