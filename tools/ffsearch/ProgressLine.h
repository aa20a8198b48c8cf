#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace ffsearch {

// SSearchPosition is how far a whole search has come: data sources done of all, rows read and
// matched in all of them.
struct SSearchPosition {
    std::size_t done = 0;
    std::size_t total = 0;
    std::size_t read = 0;
    std::size_t matched = 0;
};

// CProgressLine draws one self-overwriting progress line ("searching: 3 of 40 data sources, 1200
// rows read, 3 matched, 1.5 s") on a terminal while a search runs. It stays silent when disabled,
// during the first kDelay of the run (short searches show nothing), and draws at most once per
// kInterval, an erased line included. The line is kept narrower than the terminal, since a
// carriage return cannot go back over a line that wrapped. Finish erases the line if one was
// drawn. Borrows the stream; one thread.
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

    void Update(const SSearchPosition& position);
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

// IRowProgress is told, on the searching thread, how many rows the search of one data source has
// read and matched so far, and when that data source's results are about to be written.
class IRowProgress {
public:
    virtual ~IRowProgress() = default;
    virtual void Rows(std::size_t read, std::size_t matched) = 0;
    virtual void BlockEnds() {}
};

// CSearchProgress shows on `line` (borrowed) the position of a search of `total` data sources
// searched one after another on the thread that draws the line.
class CSearchProgress final : public IRowProgress {
public:
    CSearchProgress(CProgressLine& line, std::size_t total) : m_line(line) { m_position.total = total; }

    void Rows(std::size_t read, std::size_t matched) override {
        m_line.Update(
            {m_position.done, m_position.total, m_position.read + read, m_position.matched + matched});
    }
    // The progress line must not stand in the way of a table written on a shared terminal.
    void BlockEnds() override { m_line.Finish(); }
    // Done counts a data source whose search has ended after reading and matching so many rows.
    void Done(std::size_t read, std::size_t matched) {
        ++m_position.done;
        m_position.read += read;
        m_position.matched += matched;
    }

private:
    CProgressLine& m_line;
    SSearchPosition m_position;
};

}  // namespace ffsearch
