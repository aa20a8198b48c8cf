/*
 * Runs CProgressLine and CSearchProgress against a clock that the tests move by hand and a string
 * stream, then compares the exact bytes written, escape sequences included. Each test builds its
 * progress line first, which fixes the start time, then advances the clock and calls Update,
 * directly or through CSearchProgress::Rows. Since no real time passes, the limits of kDelay and
 * kInterval can be hit to the millisecond.
 */
#include "tools/ffsearch/ProgressLine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ffsearch {
namespace {

using namespace std::chrono_literals;

class ProgressLineTest : public ::testing::Test {
protected:
    std::chrono::steady_clock::time_point m_now{};
    std::ostringstream m_out;
    CProgressLine::Clock Clock() {
        // Captures the fixture, not the time, so that each call sees the current m_now after a
        // test has moved it.
        return [this] { return m_now; };
    }
};

TEST_F(ProgressLineTest, DrawsTheWholeSearchOnlyForLongSearchesAndAtAMeasuredRate) {
    CProgressLine progress(m_out, true, Clock());
    progress.Update({0, 40, 1, 0});
    m_now += 299ms;
    progress.Update({0, 40, 2, 0});
    EXPECT_EQ(m_out.str(), "");  // a short search shows nothing

    // Now exactly 300 ms have passed. Update holds back only below kDelay, so this call draws, and
    // 300 ms become 3 tenths, shown as "0.3 s".
    m_now += 1ms;
    progress.Update({3, 40, 1200, 1});
    EXPECT_EQ(m_out.str(), "\r\033[Ksearching: 3 of 40 data sources, 1200 rows read, 1 matched, 0.3 s");
    // At 99 ms after the last draw the update is dropped, not queued: the 1300 rows never appear.
    m_now += 99ms;
    progress.Update({3, 40, 1300, 1});
    m_now += 1ms;
    progress.Update({4, 40, 1400, 2});
    EXPECT_EQ(m_out.str(),
              "\r\033[Ksearching: 3 of 40 data sources, 1200 rows read, 1 matched, 0.3 s"
              "\r\033[Ksearching: 4 of 40 data sources, 1400 rows read, 2 matched, 0.4 s");

    m_out.str("");
    progress.Finish();
    progress.Finish();
    EXPECT_EQ(m_out.str(), "\r\033[K");  // erased once

    // An erased line is not drawn again before the interval is over: a search of many small data
    // sources, each ending with an erase, still draws at most ten lines a second.
    m_out.str("");
    // The last draw was at 400 ms and Finish leaves that time as it is, so 450 ms is too early and
    // 500 ms draws.
    m_now += 50ms;
    progress.Update({5, 40, 1500, 2});
    EXPECT_EQ(m_out.str(), "");
    m_now += 50ms;
    progress.Update({5, 40, 1500, 2});
    EXPECT_EQ(m_out.str(), "\r\033[Ksearching: 5 of 40 data sources, 1500 rows read, 2 matched, 0.5 s");
}

TEST_F(ProgressLineTest, StaysNarrowerThanTheTerminalAndOnOneLine) {
    // Captured by reference below, as the width is asked for again at each draw.
    std::size_t columns = 0;
    CProgressLine progress(m_out, true, Clock(), [&] { return columns; });
    m_now += 1s;
    const struct {
        std::size_t columns;
        std::string line;
    } cases[] = {
        {0, "searching: 2 of 9 data sources, 12 rows read, 3 matched, 1.1 s"},   // width unknown
        {64, "searching: 2 of 9 data sources, 12 rows read, 3 matched, 1.2 s"},  // 63 columns
        {30, "searching: 2 of 9 data sou..."},
        {1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        columns = c.columns;
        m_out.str("");
        // One interval per case lets every Update draw, and moves the shown time on by 0.1 s. With
        // 30 columns, 29 remain for the text, its three dots included.
        m_now += 100ms;
        progress.Update({2, 9, 12, 3});
        EXPECT_EQ(m_out.str(), "\r\033[K" + c.line);
    }
}

TEST_F(ProgressLineTest, DisabledLineWritesNothing) {
    {
        CProgressLine progress(m_out, false, Clock());
        // Ten seconds are past both limits, so only the disabled flag keeps the line silent. The
        // inner block ends first so that the destructor's output would be seen too.
        m_now += 10s;
        progress.Update({0, 1, 1, 1});
    }
    EXPECT_EQ(m_out.str(), "");
}

TEST_F(ProgressLineTest, SearchOneAfterAnotherAddsTheDataSourcesUp) {
    CProgressLine line(m_out, true, Clock());
    CSearchProgress progress(line, 2);
    m_now += 1s;
    progress.Rows(10, 1);
    progress.BlockEnds();
    // Rows takes the counts of the current data source alone. Done adds them to the totals, so the
    // next Rows(5, 2) shows 10 + 5 = 15 read and 1 + 2 = 3 matched.
    progress.Done(10, 1);
    m_now += 100ms;
    progress.Rows(5, 2);
    EXPECT_EQ(m_out.str(),
              "\r\033[Ksearching: 0 of 2 data sources, 10 rows read, 1 matched, 1.0 s"
              "\r\033[K"
              "\r\033[Ksearching: 1 of 2 data sources, 15 rows read, 3 matched, 1.1 s");
}

}  // namespace
}  // namespace ffsearch
