#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/ffsearch/Options.h"

namespace ffsearch {

// SFinding is one thing found wrong with a library or a file it names: an error makes content
// unreadable or wrong, a warning names something that is ignored. `line` is 0 when the finding
// concerns the whole file. A plain value.
struct SFinding {
    enum class ESeverity { Warning, Error };

    ESeverity severity = ESeverity::Error;
    std::string path;
    int line = 0;
    std::string message;
};
using CFindings = std::vector<SFinding>;

// FindingText gives "PATH[:LINE]: MESSAGE", or "PATH[:LINE]: error: MESSAGE" (or "warning:") with
// `withSeverity`, every control character made harmless, since both the path and the message may
// carry text from a file.
std::string FindingText(const SFinding& finding, bool withSeverity = false);

// WriteFindings writes `findings` in `format`: Table as FindingText lines with severity; Csv as
// "Path,Line,Severity,Message" (the header unless `header` is false; Line empty for a whole file);
// Json and JsonLines as objects {"path", "line" (null for a whole file), "severity", "message"}.
// With `toTerminal` CSV fields pass through TerminalText.
void WriteFindings(const CFindings& findings, EFormat format, bool header, std::ostream& out,
                   bool toTerminal = false);

}  // namespace ffsearch
