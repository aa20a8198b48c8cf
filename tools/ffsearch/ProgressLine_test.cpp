/*
 * Checks the exact bytes that the progress line writes. Time moves only when a test changes m_now,
 * which the fixture's clock returns, so the delay and the interval are tested to the millisecond
 * without waiting.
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
        return [this] { return m_now; };
    }
};

TEST_F(ProgressLineTest, DrawsOnlyForLongSearchesAndAtAMeasuredRate) {
    CProgressLine progress(m_out, true, Clock());
    progress.Update("Parts:ICs", 1, 0);
    m_now += 299ms;
    progress.Update("Parts:ICs", 2, 0);
    EXPECT_EQ(m_out.str(), "");  // a short search shows nothing

    m_now += 1ms;
    progress.Update("Parts:ICs", 3, 1);
    EXPECT_EQ(m_out.str(), "\r\033[Ksearching Parts:ICs: 3 rows read, 1 matched");
    m_now += 99ms;
    // This call comes 99 ms after the last draw and writes nothing; the next, at 100 ms, draws
    // again.
    progress.Update("Parts:ICs", 4, 1);
    m_now += 1ms;
    progress.Update("Symbols:Analog", 5, 2);
    EXPECT_EQ(m_out.str(),
              "\r\033[Ksearching Parts:ICs: 3 rows read, 1 matched"
              "\r\033[Ksearching Symbols:Analog: 5 rows read, 2 matched");

    m_out.str("");
    progress.Finish();
    progress.Finish();
    EXPECT_EQ(m_out.str(), "\r\033[K");  // erased once
}

TEST_F(ProgressLineTest, StaysNarrowerThanTheTerminalAndOnOneLine) {
    std::size_t columns = 0;
    // The width is asked for again at each draw, so changing `columns` resizes the terminal under
    // the same progress line.
    CProgressLine progress(m_out, true, Clock(), [&] { return columns; });
    m_now += 1s;
    const struct {
        std::size_t columns;
        std::string line;
    } cases[] = {
        {0, "searching Symbols:Two Lines, µ-parts: 12 rows read, 3 matched"},   // width unknown
        {62, "searching Symbols:Two Lines, µ-parts: 12 rows read, 3 matched"},  // 61 code points
        {59, "searching Symbols:Two Lines, µ...: 12 rows read, 3 matched"},     // the label gives way
        {30, "searching Symbols:Two Line..."},                                  // then the counts
        {1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        columns = c.columns;
        m_out.str("");
        // Without this step the draw interval would suppress every case after the first.
        m_now += 100ms;
        // The line break in the label must become a blank, or the text would spread over two
        // lines.
        progress.Update("Symbols:Two\nLines, µ-parts", 12, 3);
        EXPECT_EQ(m_out.str(), "\r\033[K" + c.line);
    }
}

TEST_F(ProgressLineTest, DisabledLineWritesNothing) {
    {
        CProgressLine progress(m_out, false, Clock());
        m_now += 10s;
        progress.Update("Parts:ICs", 1, 1);
    }
    // The inner scope has ended, so this covers the destructor's Finish too.
    EXPECT_EQ(m_out.str(), "");
}

}  // namespace
}  // namespace ffsearch
