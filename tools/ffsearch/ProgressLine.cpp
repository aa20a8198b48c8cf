/*
 * Redraws a single terminal line in place. Update builds the text, fits it to the width and notes
 * the time of the draw, which holds back the next one; Finish, which the destructor also runs,
 * erases the line.
 */
#include "tools/ffsearch/ProgressLine.h"

#include <utility>

#include "tools/ffsearch/DisplayText.h"

namespace ffsearch {
namespace {
// Carriage return, then erase to the end of the line.
constexpr const char* kErase = "\r\033[K";
constexpr const char* kPrefix = "searching ";
}  // namespace

CProgressLine::CProgressLine(std::ostream& out, bool enabled, Clock clock, Width width)
    : m_out(out),
      m_enabled(enabled),
      m_clock(std::move(clock)),
      m_width(std::move(width)),
      m_start(m_clock()),
      m_lastDraw(m_start) {}

CProgressLine::~CProgressLine() {
    Finish();
}

void CProgressLine::Update(const std::string& label, std::size_t read, std::size_t matched) {
    if (!m_enabled) return;
    const auto now = m_clock();
    if (now - m_start < kDelay) return;
    if (m_drawn && now - m_lastDraw < kInterval) return;
    const std::string counts =
        ": " + std::to_string(read) + " rows read, " + std::to_string(matched) + " matched";
    std::string line = kPrefix + Printable(label) + counts;
    const std::size_t columns = m_width ? m_width() : 0;
    // The last column stays free: some terminals wrap as soon as it is written.
    if (columns != 0 && DisplayWidth(line) >= columns) {
        // With 59 columns and counts 25 wide, `fixed` is 10 + 25 + 1 = 36 and the label gets 23.
        // With fewer than 4 left, a cut label would be little more than "...", so the whole line
        // is cut instead.
        const std::size_t fixed = DisplayWidth(kPrefix) + DisplayWidth(counts) + 1;
        if (columns >= fixed + 4)
            line = kPrefix + CutToWidth(Printable(label), columns - fixed) + counts;
        else
            line = CutToWidth(line, columns - 1);
    }
    m_out << kErase << line << std::flush;
    m_drawn = true;
    m_lastDraw = now;
}

// Clearing m_drawn keeps a second call, or the destructor, from erasing again.
void CProgressLine::Finish() {
    if (!m_drawn) return;
    m_out << kErase << std::flush;
    m_drawn = false;
}

}  // namespace ffsearch
