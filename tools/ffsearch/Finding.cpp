#include "tools/ffsearch/Finding.h"

#include "tools/ffsearch/DisplayText.h"

namespace ffsearch {

std::string FindingText(const SFinding& finding, bool withSeverity) {
    std::string text = finding.path;
    if (finding.line > 0) text += ":" + std::to_string(finding.line);
    text += ": ";
    if (withSeverity) text += finding.severity == SFinding::ESeverity::Error ? "error: " : "warning: ";
    return Printable(text + finding.message);
}

}  // namespace ffsearch
