/*
 * Checks that a log sink gets each message with its level, that it may log and swap itself while
 * it runs, and that without one a message reaches standard error as a single line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <ffsearch/host/search/Log.h>

namespace {

struct Line {
    std::string text;
    tools::ELogLevel level;
};

class LogTest : public ::testing::Test {
protected:
    // The sinks capture a test's local vector by reference, so none may stay set once the test
    // body has returned.
    void TearDown() override { tools::SetLogSink(nullptr); }
};

TEST_F(LogTest, SinkReceivesTextAndLevel) {
    std::vector<Line> lines;
    tools::SetLogSink([&lines](const std::string& text, tools::ELogLevel level) {
        lines.push_back({text, level});
    });
    tools::doLog("first", tools::eLogError);
    tools::doLog("second", tools::eLogInfo);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "first");
    EXPECT_EQ(lines[0].level, tools::eLogError);
    EXPECT_EQ(lines[1].level, tools::eLogInfo);
}

TEST_F(LogTest, SinkMayLogAndReplaceItselfWhileCalled) {
    std::vector<std::string> lines;
    tools::SetLogSink([&lines](const std::string& text, tools::ELogLevel) {
        lines.push_back(text);
        // The swap counts at once: were the nested call to reach the old sink, it would recurse
        // without end.
        tools::SetLogSink(
            [&lines](const std::string& inner, tools::ELogLevel) { lines.push_back("new " + inner); });
        tools::doLog("from inside", tools::eLogDebug);
    });
    tools::doLog("outer", tools::eLogError);
    tools::doLog("after", tools::eLogError);
    EXPECT_EQ(lines, (std::vector<std::string>{"outer", "new from inside", "new after"}));
}

TEST_F(LogTest, StandardErrorGetsOneLinePerCall) {
    tools::SetLogSink(nullptr);
    ::testing::internal::CaptureStderr();
    // The inner newline must come out as the text \x0a, so only the final one ends the line.
    tools::doLog("no such table: a\nforged line\r", tools::eLogError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ffsearch error: no such table: a\\x0aforged line\\x0d\n");
}

}  // namespace
