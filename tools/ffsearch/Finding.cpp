/*
 * Turns findings into output, as a line of text each or as CSV or JSON records. WriteFindings
 * picks the form: the table takes its lines from FindingText, while CSV and JSON build their
 * fields themselves. A line number of zero or less counts as none in each form: text drops it, CSV
 * leaves its field empty and JSON gives null.
 */
#include "tools/ffsearch/Finding.h"

#include "tools/ffsearch/DisplayText.h"
#include "tools/ffsearch/OutputFormats.h"

namespace ffsearch {

std::string FindingText(const SFinding& finding, bool withSeverity) {
    std::string text = finding.path;
    if (finding.line > 0) text += ":" + std::to_string(finding.line);
    text += ": ";
    if (withSeverity) text += finding.severity == SFinding::ESeverity::Error ? "error: " : "warning: ";
    return Printable(text + finding.message);
}

// Only the CSV branch reads `header` and `toTerminal`.
void WriteFindings(const CFindings& findings, EFormat format, bool header, std::ostream& out,
                   bool toTerminal) {
    const auto severity = [](const SFinding& finding) {
        return finding.severity == SFinding::ESeverity::Error ? "error" : "warning";
    };
    switch (format) {
        case EFormat::Table:
            for (const SFinding& finding : findings) out << FindingText(finding, true) << "\n";
            break;
        case EFormat::Csv:
            if (header) out << "Path,Line,Severity,Message\n";
            for (const SFinding& finding : findings)
                out << CsvField(finding.path, toTerminal) << ","
                    << (finding.line > 0 ? std::to_string(finding.line) : "") << "," << severity(finding)
                    << "," << CsvField(finding.message, toTerminal) << "\n";
            break;
        case EFormat::Json:
        case EFormat::JsonLines: {
            // Both JSON formats share these objects; WriteJsonObjects is called even when there
            // are no findings.
            std::vector<std::string> objects;
            for (const SFinding& finding : findings)
                objects.push_back("{\"path\": " + JsonString(finding.path) + ", \"line\": " +
                                  (finding.line > 0 ? std::to_string(finding.line) : "null") +
                                  ", \"severity\": \"" + severity(finding) +
                                  "\", \"message\": " + JsonString(finding.message) + "}");
            WriteJsonObjects(objects, format, out);
            break;
        }
    }
}

}  // namespace ffsearch
