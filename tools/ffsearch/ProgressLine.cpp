#include "tools/ffsearch/ProgressLine.h"

#include <utility>

#include "tools/ffsearch/DisplayText.h"

namespace ffsearch {
namespace {
// Carriage return, then erase to the end of the line.
constexpr const char* kErase = "\r\033[K";
constexpr const char* kPrefix = "searching: ";
}  // namespace

CProgressLine::CProgressLine(std::ostream& out, bool enabled, Clock clock, Width width)
    : m_out(out),
      m_enabled(enabled),
      m_clock(std::move(clock)),
      m_width(std::move(width)),
      m_start(m_clock()),
      // The first line may be drawn as soon as the delay is over.
      m_lastDraw(m_start - kInterval) {}

CProgressLine::~CProgressLine() {
    Finish();
}

void CProgressLine::Update(const SSearchPosition& position) {
    if (!m_enabled) return;
    const auto now = m_clock();
    if (now - m_start < kDelay || now - m_lastDraw < kInterval) return;
    const long long tenths =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - m_start).count() / 100;
    std::string line = kPrefix + std::to_string(position.done) + " of " + std::to_string(position.total) +
                       " data sources, " + std::to_string(position.read) + " rows read, " +
                       std::to_string(position.matched) + " matched, " + std::to_string(tenths / 10) + "." +
                       std::to_string(tenths % 10) + " s";
    const std::size_t columns = m_width ? m_width() : 0;
    // The last column stays free: some terminals wrap as soon as it is written.
    if (columns != 0 && line.size() >= columns) line = CutToWidth(line, columns - 1);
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
