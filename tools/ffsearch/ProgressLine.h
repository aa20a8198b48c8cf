#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace ffsearch {

// CProgressLine draws one self-overwriting progress line ("searching Parts:Resistors: 120 rows
// read, 3 matched") on a terminal while a search runs. It stays silent when disabled, during the
// first kDelay of the run (short searches show nothing), and redraws at most once per kInterval.
// The line is kept narrower than the terminal (the label is cut first), since a carriage return
// cannot go back over a line that wrapped. Finish erases the line if one was drawn. Borrows the
// stream; one thread.
class CProgressLine final {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Width gives the terminal's current number of columns, 0 when unknown (no limit).
    using Width = std::function<std::size_t()>;
    static constexpr std::chrono::milliseconds kDelay{300};
    static constexpr std::chrono::milliseconds kInterval{100};

    CProgressLine(std::ostream& out, bool enabled, Clock clock = &std::chrono::steady_clock::now,
                  Width width = {});
    ~CProgressLine();
    CProgressLine(const CProgressLine&) = delete;
    CProgressLine& operator=(const CProgressLine&) = delete;

    void Update(const std::string& label, std::size_t read, std::size_t matched);
    void Finish();

private:
    std::ostream& m_out;
    bool m_enabled;
    Clock m_clock;
    Width m_width;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
    bool m_drawn = false;
};

}  // namespace ffsearch
