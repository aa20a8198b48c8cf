#include "tools/ffsearch/Warnings.h"

#include "tools/ffsearch/DisplayText.h"
#include <ffsearch/host/search/Log.h>

namespace ffsearch {
namespace {

// The symbol names cache starts its log line with the name of the operation that failed.
const std::string kSymbolNamesPrefix = "SymbolNamesCacheBuilderSQL::Build ";
// The platform's line of a server's fault starts with the server's name.
const std::string kServerPrefix = "PostgreSQL server ";

// The configuration file is the only XML file the library loads. The host's own warning of one that
// does not load names its line and what follows and comes first; the library's line, given at every
// load, would only repeat it.
bool IsConfigurationNotLoaded(const std::string& text) {
    return text.compare(0, 10, "XML file '") == 0 && text.find("' not loaded: ") != std::string::npos;
}

}  // namespace

void WriteWarnings(const CFindings& findings, std::ostream& err) {
    for (const SFinding& finding : findings) err << "ffsearch: warning: " << FindingText(finding) << "\n";
}

CWarningLog::CWarningLog(std::ostream& err, std::string searchDatabase)
    : m_err(err), m_searchDatabase(std::move(searchDatabase)) {
    // The sink captures this, so it must not outlive the object.
    tools::SetLogSink([this](const std::string& text, tools::ELogLevel level) {
        if (level >= tools::eLogError) Write(text);
    });
}

CWarningLog::~CWarningLog() {
    tools::SetLogSink(nullptr);
}

void CWarningLog::Release(bool searchDatabaseReported) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_held.empty() && !searchDatabaseReported) {
        m_err << m_held;
        ++m_lines;
    }
    m_held.clear();
    m_holding = false;
}

std::size_t CWarningLog::Lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

bool CWarningLog::ServerFailed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serverFailed;
}

void CWarningLog::Write(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (text.compare(0, kServerPrefix.size(), kServerPrefix) == 0) m_serverFailed = true;
    if (IsConfigurationNotLoaded(text)) return;
    if (text.compare(0, kSymbolNamesPrefix.size(), kSymbolNamesPrefix) != 0) {
        m_err << "ffsearch: warning: " << Printable(text) << "\n";
        ++m_lines;
        return;
    }
    const std::string line =
        "ffsearch: warning: " +
        FindingText({SFinding::ESeverity::Warning, m_searchDatabase, 0,
                     "the symbol names of parts cannot be read from the search database (" +
                         text.substr(kSymbolNamesPrefix.size()) + ")"}) +
        "\n";
    if (m_holding) {
        m_held += line;
    } else {
        m_err << line;
        ++m_lines;
    }
}

}  // namespace ffsearch
