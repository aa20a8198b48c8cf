#include "tools/ffsearch/ProgressLine.h"

#include <utility>

namespace ffsearch {
namespace {
// Carriage return, then erase to the end of the line.
constexpr const char* kErase = "\r\033[K";
}  // namespace

CProgressLine::CProgressLine(std::ostream& out, bool enabled, Clock clock)
    : m_out(out), m_enabled(enabled), m_clock(std::move(clock)), m_start(m_clock()), m_lastDraw(m_start) {}

CProgressLine::~CProgressLine() {
    Finish();
}

void CProgressLine::Update(const std::string& label, std::size_t read, std::size_t matched) {
    if (!m_enabled) return;
    const auto now = m_clock();
    if (now - m_start < kDelay) return;
    if (m_drawn && now - m_lastDraw < kInterval) return;
    m_out << kErase << "searching " << label << ": " << read << " rows read, " << matched << " matched"
          << std::flush;
    m_drawn = true;
    m_lastDraw = now;
}

void CProgressLine::Finish() {
    if (!m_drawn) return;
    m_out << kErase << std::flush;
    m_drawn = false;
}

}  // namespace ffsearch
