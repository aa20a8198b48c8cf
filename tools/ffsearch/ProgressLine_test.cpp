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

TEST_F(ProgressLineTest, DisabledLineWritesNothing) {
    {
        CProgressLine progress(m_out, false, Clock());
        m_now += 10s;
        progress.Update("Parts:ICs", 1, 1);
    }
    EXPECT_EQ(m_out.str(), "");
}

}  // namespace
}  // namespace ffsearch
