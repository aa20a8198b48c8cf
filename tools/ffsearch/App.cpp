#include "tools/ffsearch/App.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "tools/ffsearch/CentralLibrary.h"
#include "tools/ffsearch/DataSourceSearch.h"
#include "tools/ffsearch/DisplayText.h"
#include "tools/ffsearch/LibraryCheck.h"
#include "tools/ffsearch/Options.h"
#include "tools/ffsearch/OutputFormats.h"
#include "tools/ffsearch/ProgressLine.h"
#include "tools/ffsearch/TextMatcher.h"
#include "tools/ffsearch/Timings.h"
#include <ffsearch/host/PerfCounter.h>
#include <ffsearch/module/UtilsException.h>

namespace ffsearch {
namespace {

void WriteTwoColumns(const std::vector<std::pair<std::string, std::string>>& lines, const std::string& indent,
                     std::ostream& out) {
    std::size_t width = 0;
    for (const auto& line : lines) width = std::max(width, CodePoints(Printable(line.first)));
    for (const auto& line : lines) {
        const std::string first = Printable(line.first);
        out << indent << first;
        if (!line.second.empty())
            out << std::string(width - CodePoints(first) + 2, ' ') << Printable(line.second);
        out << "\n";
    }
}

std::string FlagsText(const FreeFormSearch::PropertyConfiguration& flags) {
    const std::pair<bool, const char*> named[] = {
        {flags.annotate, "annotate"},  {flags.load, "load"},           {flags.preset, "preset"},
        {flags.showName, "showName"},  {flags.showValue, "showValue"}, {flags.symbolColumn, "symbolColumn"},
        {flags.keyColumn, "keyColumn"}};
    std::string text;
    for (const auto& [set, name] : named) {
        if (!set) continue;
        if (!text.empty()) text += " ";
        text += name;
    }
    return text.empty() ? "-" : text;
}

// ResolveDataSources gives the data sources that the options name, in the library's order, or all
// of them when none is named. A name that matches nothing is an error.
bool ResolveDataSources(const CCentralLibrary& library, const SOptions& options,
                        std::vector<CHostDataSource*>& chosen, std::string& error) {
    if (options.dataSources.empty()) {
        for (const auto& dataSource : library.DataSources()) chosen.push_back(dataSource.get());
        return true;
    }
    std::set<CHostDataSource*> named;
    for (const std::string& selector : options.dataSources) {
        const auto found = library.Find(selector);
        if (found.empty()) {
            error = "unknown data source '" + selector + "' (see: ffsearch list)";
            return false;
        }
        named.insert(found.begin(), found.end());
    }
    for (const auto& dataSource : library.DataSources())
        if (named.count(dataSource.get()) != 0) chosen.push_back(dataSource.get());
    return true;
}

void List(const std::vector<CHostDataSource*>& dataSources, std::ostream& out) {
    std::vector<std::pair<std::string, std::string>> lines = {{"TYPE", "DATA SOURCE"}};
    for (const CHostDataSource* dataSource : dataSources)
        lines.emplace_back(dataSource->GetTypeName(), dataSource->GetName());
    WriteTwoColumns(lines, "", out);
}

void Show(CHostDataSource& dataSource, CProgressLine& progress, std::ostream& out) {
    // A search finds the columns; the configuration is then made again to see them as properties.
    SColumnChoice all;
    all.all = true;
    const SResultBlock block = SearchDataSource(dataSource, CTextMatcher({}), all, progress);
    progress.Finish();
    dataSource.InitConfiguration();
    const auto configuration = dataSource.GetConfiguration();

    out << Printable(dataSource.Label()) << "\n";
    out << "  symbol column: " << configuration->GetSymbolColumn() << "\n";
    out << "  configuration:\n";
    std::vector<std::pair<std::string, std::string>> lines = {{"PROPERTY", "FLAGS"}};
    for (const auto& [name, flags] : *configuration) lines.emplace_back(name, FlagsText(flags));
    WriteTwoColumns(lines, "    ", out);
    out << "  columns (found by searching " << block.scanned << (block.scanned == 1 ? " row" : " rows")
        << "):\n";
    lines = {{"NAME", "KIND"}};
    for (const auto& column : dataSource.Provider().Columns(dataSource.GetName()))
        lines.emplace_back(column.first, column.second == 2 ? "place information" : "property");
    WriteTwoColumns(lines, "    ", out);
}

int Run(const SOptions& options, std::ostream& out, std::ostream& err, bool errIsTerminal,
        CProgressLine::Width terminalWidth) {
    if (options.command == ECommand::Check) return RunCheck(options, out, err);
    CWarningLog log(err, SearchDatabasePath(options));
    CCentralLibrary library(options);
    std::string error;
    if (!library.Open(error)) {
        err << "ffsearch: " << error << "\n";
        return 1;
    }
    WarnOfLibrary(options, library, log, err);
    std::vector<CHostDataSource*> chosen;
    if (!ResolveDataSources(library, options, chosen, error)) {
        err << "ffsearch: " << error << "\n";
        return 1;
    }

    CProgressLine progress(err, errIsTerminal && options.progress, &std::chrono::steady_clock::now,
                           std::move(terminalWidth));
    switch (options.command) {
        case ECommand::List:
            List(chosen, out);
            break;
        case ECommand::Show:
            for (std::size_t i = 0; i < chosen.size(); ++i) {
                if (i != 0) out << "\n";
                Show(*chosen[i], progress, out);
            }
            break;
        case ECommand::Search: {
            const CTextMatcher matcher(options.words);
            SColumnChoice choice;
            choice.named = options.columns;
            choice.all = options.allColumns;
            std::vector<SResultBlock> blocks;
            for (CHostDataSource* dataSource : chosen)
                blocks.push_back(SearchDataSource(*dataSource, matcher, choice, progress));
            progress.Finish();
            if (options.format == EFormat::Table)
                WriteTable(blocks, out);
            else if (options.format == EFormat::Csv)
                WriteCsv(blocks, out);
            else
                WriteJson(blocks, out);
            break;
        }
        case ECommand::Help:
        case ECommand::Check:
            break;
    }
    if (options.timings) WriteTimings(SearchPlugin::PerfCounter::Snapshot(), err);
    return 0;
}

}  // namespace

int RunApp(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal,
           CProgressLine::Width terminalWidth) {
    SOptions options;
    std::string error;
    if (!ParseOptions(args, options, error)) {
        err << "ffsearch: " << error << "\nTry 'ffsearch help' for more information.\n";
        return 2;
    }
    if (options.command == ECommand::Help) {
        out << UsageText();
        return 0;
    }
    try {
        return Run(options, out, err, errIsTerminal, std::move(terminalWidth));
    } catch (const LumoUtils::UtilsException& e) {
        err << "ffsearch: " << e.GetReport() << "\n";
    } catch (const std::exception& e) {
        err << "ffsearch: " << e.what() << "\n";
    } catch (...) {
        // The library interfaces may throw types of their own; the host reports, never crashes.
        err << "ffsearch: unexpected error\n";
    }
    return 1;
}

}  // namespace ffsearch
