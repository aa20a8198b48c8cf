#include "tools/ffsearch/App.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/pg/ServerLocation.h"
#include "tools/ffsearch/CentralLibrary.h"
#include "tools/ffsearch/DataSourceOutput.h"
#include "tools/ffsearch/DataSourceSearch.h"
#include "tools/ffsearch/DisplayText.h"
#include "tools/ffsearch/HelpText.h"
#include "tools/ffsearch/IndexedSearch.h"
#include "tools/ffsearch/LibraryCheck.h"
#include "tools/ffsearch/LibraryCopy.h"
#include "tools/ffsearch/Options.h"
#include "tools/ffsearch/OutputFormats.h"
#include "tools/ffsearch/ParallelSearch.h"
#include "tools/ffsearch/ProgressLine.h"
#include "tools/ffsearch/Query.h"
#include "tools/ffsearch/RowOrder.h"
#include "tools/ffsearch/SchemeList.h"
#include "tools/ffsearch/TextMatcher.h"
#include "tools/ffsearch/Timings.h"
#include <ffsearch/host/PerfCounter.h>
#include <ffsearch/module/UtilsException.h>

namespace ffsearch {
namespace {

// CCommandFailed ends a command that cannot do its job; its text goes to the error stream.
class CCommandFailed final : public std::exception {
public:
    explicit CCommandFailed(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

std::vector<std::string> FlagNames(const FreeFormSearch::PropertyConfiguration& flags) {
    const std::pair<bool, const char*> named[] = {
        {flags.annotate, "annotate"},  {flags.load, "load"},           {flags.preset, "preset"},
        {flags.showName, "showName"},  {flags.showValue, "showValue"}, {flags.symbolColumn, "symbolColumn"},
        {flags.keyColumn, "keyColumn"}};
    std::vector<std::string> names;
    for (const auto& [set, name] : named)
        if (set) names.push_back(name);
    return names;
}

// CRun is one run of a command on a library: it opens the library, warns of what is broken in it,
// resolves the data sources the options name, and carries out list, show, search or check.
class CRun final {
public:
    CRun(const SOptions& options, std::ostream& out, std::ostream& err, CWarningLog& log,
         const STerminal& terminal)
        : m_options(options),
          m_out(out),
          m_err(err),
          m_log(log),
          // Rows that stream to a terminal show the progress themselves, and a progress line
          // between them would garble them.
          m_progress(err,
                     terminal.errIsTerminal && options.progress &&
                         (terminal.outWidth == 0 || options.format == EFormat::Table),
                     &std::chrono::steady_clock::now, terminal.errWidth) {
        m_layout.maxWidth = options.maxWidth;
        m_layout.terminalWidth = terminal.outWidth;
        m_layout.header = options.header;
        m_layout.toTerminal = terminal.outIsTerminal;
    }

    int Execute() {
        int status = kExitDone;
        // A library file's SymbolLibs folder is always beside it.
        if (!m_options.libraryFolder.empty() && m_options.command != ECommand::Copy &&
            !ffsplatform::IsServerLocation(m_options.library))
            throw CCommandFailed(
                "option --library-folder is for a library on a server (a library descriptor or a "
                "postgresql:// URI), not '" +
                m_options.library + "'");
        switch (m_options.command) {
            case ECommand::List:
                if (m_options.schemes) {
                    ListSchemes();
                    break;
                }
                OpenWarned();
                List();
                break;
            case ECommand::Show:
                OpenWarned();
                Show();
                break;
            case ECommand::Search: {
                // A wrong query is told before the library is read.
                SQuery query;
                std::string error;
                if (!ParseArguments(m_options.query, m_options.words, query, error)) {
                    // The query and the caret under the fault keep their own lines.
                    std::istringstream lines(error);
                    for (std::string line, prefix = "ffsearch: "; std::getline(lines, line); prefix.clear())
                        m_err << prefix << Printable(line) << "\n";
                    return kExitFailed;
                }
                status = Search(query);
                break;
            }
            case ECommand::Check:
                // check reads every file itself, the broken ones too, so it needs no providers.
                status = RunCheck(m_options, m_out, m_err, m_layout.toTerminal);
                break;
            case ECommand::Copy:
                Copy();
                break;
            default:  // answered before a library is opened
                break;
        }
        return status;
    }

private:
    // OpenWarned opens the library and warns of its broken partitions, search database and
    // configuration entries. The warnings read the library file once more; should it have been
    // replaced meanwhile, the library is opened again so that the command reads one version.
    void OpenWarned() {
        const std::size_t before = m_log.Lines();
        OpenLibrary();
        bool warned = false;
        m_unsearchable = WarnOfLibrary(m_options, *m_library, m_log, m_err, &warned);
        EnsureCurrentLibrary();
        m_clean = !warned && m_unsearchable.empty() && m_log.Lines() == before;
    }

    void Copy() const {
        LibraryCopyRequest request;
        request.from = m_options.copyFrom;
        request.to = m_options.copyTo;
        // --search-db names the search database of whichever side is a library file.
        request.fromSearchDb = request.toSearchDb = m_options.searchDatabase;
        request.table = m_options.table;
        request.replace = m_options.replace;
        std::string error;
        if (!CopyLibrary(request, &error)) throw CCommandFailed("cannot copy: " + error);
    }

    void OpenLibrary() {
        const SearchPlugin::PerfCounter counter("ffsearch", "OpenLibrary");
        m_chosen.clear();
        m_library.reset();
        std::string error;
        m_library = CCentralLibrary::OpenCurrent(m_options, error);
        if (!m_library) throw CCommandFailed(error);
        for (const std::size_t at : ChooseDataSources(m_library->Names()))
            m_chosen.push_back(m_library->DataSources()[at].get());
    }

    // ChooseDataSources gives the positions in `dataSources` (those of the library object: parts
    // first, then symbols, each provider's in name order) of the data sources that the options name
    // and --type keeps, or all of them when none is named. A name that matches nothing is an error.
    std::vector<std::size_t> ChooseDataSources(const std::vector<SDataSourceName>& dataSources) const {
        std::vector<std::size_t> chosen;
        std::string unknown;
        if (!ffsearch::ChooseDataSources(dataSources, m_options.dataSources, m_options.type, chosen, unknown))
            throw CCommandFailed("unknown data source '" + unknown + "' (see: ffsearch list)");
        return chosen;
    }

    // OpenedDataSource gives the data source of a plan that the index made alone, opening the library.
    CHostDataSource& OpenedDataSource(const SSearchPlan& plan) {
        if (!m_library) OpenWarned();
        for (const auto& dataSource : m_library->DataSources())
            if (dataSource->GetTypeName() == plan.type && dataSource->GetName() == plan.name) return *dataSource;
        throw CCommandFailed("the library changed during the search: " + plan.Label() + " is gone");
    }

    // A search must read the version of the library that the providers were made from; when the
    // file was replaced since, everything is made again from the new one.
    void EnsureCurrentLibrary() {
        if (!m_library->IsCurrent()) OpenLibrary();
    }

    // The schemes are listed from the library file alone: no scheme of it needs to exist.
    void ListSchemes() const {
        std::string error;
        if (!ffsearch::ListSchemes(m_options, m_layout, m_out, error)) throw CCommandFailed(error);
    }

    void List() const {
        std::vector<std::pair<std::string, std::string>> dataSources;
        for (const CHostDataSource* dataSource : m_chosen)
            dataSources.emplace_back(dataSource->GetTypeName(), dataSource->GetName());
        WriteList(dataSources, m_options.format, m_layout, m_out);
    }

    void Show() {
        std::vector<SDataSourceDetails> shown;
        for (CHostDataSource* dataSource : m_chosen) {
            // A search finds the columns; the configuration is then made again to see them as properties.
            const SSearchOutcome outcome = FindColumns(*dataSource);
            dataSource->InitConfiguration();
            const auto configuration = dataSource->GetConfiguration();
            SDataSourceDetails details;
            details.type = dataSource->GetTypeName();
            details.name = dataSource->GetName();
            details.symbolColumn = configuration->GetSymbolColumn();
            details.scanned = outcome.scanned;
            for (const auto& [property, flags] : *configuration)
                details.configuration.emplace_back(property, FlagNames(flags));
            for (const auto& column : dataSource->Provider().Columns(details.name))
                details.columns.emplace_back(column.first, column.second);
            shown.push_back(std::move(details));
        }
        WriteShow(shown, m_options.format, m_layout, m_out);
    }

    // FindColumns searches `dataSource` once without writing a row, so that its provider and its
    // properties know every column that its rows have.
    SSearchOutcome FindColumns(CHostDataSource& dataSource) {
        SColumnChoice all;
        all.all = true;
        CNullWriter nowhere;
        CSearchProgress progress(m_progress, 1);
        const SSearchOutcome outcome = SearchDataSource(PlanSearch(dataSource, all),
                                                        CTextMatcher(SQuery(), {}), false, nowhere, progress);
        m_progress.Finish();
        return outcome;
    }

    // SAskedColumn is a column asked for by name, with where it was asked for.
    struct SAskedColumn {
        std::string name;
        const char* where;
    };

    // UnknownColumn gives the first of `asked` that `known` lacks, or null.
    static const SAskedColumn* UnknownColumn(const std::vector<SAskedColumn>& asked,
                                             const SearchPlugin::CNameSet& known) {
        for (const SAskedColumn& column : asked)
            if (known.count(column.name) == 0) return &column;
        return nullptr;
    }

    // SPlanned is the plans of a search, with the columns of its CSV header and every property that
    // the configurations of its data sources name.
    struct SPlanned {
        std::vector<SSearchPlan> plans;
        std::vector<std::string> csvColumns;
        SearchPlugin::CNameSet known;

        void Add(SSearchPlan plan) {
            for (const std::string& column : plan.columns)
                if (shown.insert(column).second) csvColumns.push_back(column);
            known.insert(plan.configured.begin(), plan.configured.end());
            plans.push_back(std::move(plan));
        }

    private:
        SearchPlugin::CNameSet shown;
    };

    // PlanFromIndex plans the search from what the index holds alone: the library's data sources and
    // their configurations. False when the index lacks a chosen data source.
    bool PlanFromIndex(const CIndexedSearch& indexed, const SColumnChoice& choice, SPlanned& planned) const {
        const std::vector<SDataSourceName>& dataSources = indexed.Alone()->dataSources;
        for (const std::size_t at : ChooseDataSources(dataSources)) {
            const SSourceConfiguration* configuration = indexed.Configuration(dataSources[at]);
            if (configuration == nullptr) return false;
            planned.Add(PlanSearch(*configuration, choice, nullptr));
        }
        return true;
    }

    // PlanFromLibrary plans the search of the chosen data sources of the open library.
    SPlanned PlanFromLibrary(const SColumnChoice& choice) const {
        SPlanned planned;
        for (CHostDataSource* dataSource : m_chosen) planned.Add(PlanSearch(*dataSource, choice));
        return planned;
    }

    int Search(const SQuery& query) {
        SColumnChoice choice;
        choice.named = m_options.columns;
        choice.all = m_options.allColumns;
        choice.showMatch = m_options.showMatch;
        // Links are machine data too, unless every column or only the loaded ones are searched.
        const CTextMatcher matcher(
            query, SMatchOptions{m_options.wholeWords, !m_options.allColumns && !m_options.loadedOnly});
        SRowOrder order;
        order.descending = !m_options.sort.empty() && m_options.sort[0] == '-';
        order.sortColumn = m_options.sort.substr(order.descending ? 1 : 0);
        order.maxCount = m_options.maxCount;
        order.limit = m_options.limit;
        std::vector<SAskedColumn> asked;
        for (const std::string& column : m_options.columns) asked.push_back({column, ""});
        for (const std::string& column : matcher.Columns())
            asked.push_back({column, " in the query (quote a term that holds a colon)"});
        if (!order.sortColumn.empty() && !SearchPlugin::EqualsNoCase(order.sortColumn, kRelevance))
            asked.push_back({order.sortColumn, " to sort by"});

        CIndexedSearch indexed(m_options, [this](const SSearchPlan& plan) -> CHostDataSource& {
            return OpenedDataSource(plan);
        });
        // A valid index of a library that opened without a warning answers alone, unless it lacks a
        // data source or the search names a column that it does not know.
        SPlanned planned;
        const bool alone = indexed.Alone() != nullptr && PlanFromIndex(indexed, choice, planned) &&
                           UnknownColumn(asked, planned.known) == nullptr;
        bool lookedForColumns = false;
        if (!alone) {
            OpenWarned();
            planned = PlanFromLibrary(choice);
            // Most columns are known from the configuration; the others only once a search met
            // them. So that a name that no data source has is refused before any row is written,
            // the data sources are then searched for their columns, until every name is known, and
            // planned again with them.
            lookedForColumns = UnknownColumn(asked, planned.known) != nullptr;
            if (lookedForColumns) {
                SearchPlugin::CNameSet known = planned.known;
                for (CHostDataSource* dataSource : m_chosen) {
                    const SSearchOutcome outcome = FindColumns(*dataSource);
                    known.insert(outcome.found.begin(), outcome.found.end());
                    if (UnknownColumn(asked, known) == nullptr) break;
                }
                planned = PlanFromLibrary(choice);
                planned.known.insert(known.begin(), known.end());
            }
            if (const SAskedColumn* column = UnknownColumn(asked, planned.known)) {
                std::string names;
                for (const std::string& name : planned.known)
                    if (IsShownColumn(name)) names += (names.empty() ? "" : ", ") + name;
                throw CCommandFailed("unknown column '" + column->name + "'" + column->where + " (known: " + names +
                                     ")");
            }
        }
        const std::vector<SSearchPlan>& plans = planned.plans;

        // A library on a server is searched on one thread unless -j asks for more: every worker holds
        // sessions of its own, and a team's server serves many searches at once.
        const std::size_t jobs = m_options.jobs != 0                               ? m_options.jobs
                                 : ffsplatform::IsServerLocation(m_options.library) ? 1
                                                                                    : std::max(1u, std::thread::hardware_concurrency());
        const bool parallel = jobs > 1 && plans.size() > 1;
        // A search that had to look for its columns first has met its rows once already; the rows
        // of a second look may differ from those of a first one, so no index serves it.
        if (!alone)
            indexed.Prepare(plans, !lookedForColumns, *m_library, m_clean,
                            parallel ? ParallelWorkers(plans.size(), jobs) : 1);

        const auto formatted = MakeResultWriter(m_options.format, m_out, m_layout, planned.csvColumns);
        COrderedWriter writer(*formatted, order, &matcher);
        const std::size_t warnings = m_log.Lines();
        std::size_t matched = 0;
        // The index answers on this thread: reading it is faster than any pass.
        if (parallel && !indexed.Answers()) {
            const CCentralLibrary& library = *m_library;
            matched = SearchInParallel(
                plans, matcher, m_options.loadedOnly, writer, m_progress, jobs,
                [&library](const std::string& type) { return library.MakeProvider(type); }, kHeldBytes,
                indexed.Builder());
        } else {
            CSearchProgress progress(m_progress, plans.size());
            for (std::size_t at = 0; at < plans.size(); ++at) {
                if (!writer.WantsRows()) break;  // --limit reached: the other data sources are left out
                const SSearchOutcome outcome = indexed.Search(plans[at], at, matcher, writer, progress);
                progress.Done(outcome.scanned, outcome.matched);
                matched += outcome.matched;
            }
        }
        m_progress.Finish();
        writer.Finish();
        m_out.flush();
        indexed.Finish(m_log.Lines() == warnings);

        // As grep with a file it cannot read: the rows found are written, and the status says that
        // some asked for could not be looked at.
        std::string unsearched;
        for (const SDataSourceName& dataSource : m_unsearchable)
            if (m_options.dataSources.empty() || IsChosen(dataSource))
                unsearched += (unsearched.empty() ? "" : ", ") + dataSource.type + ":" + dataSource.name;
        if (!unsearched.empty()) {
            m_err << "ffsearch: could not search " << Printable(unsearched) << "\n";
            return kExitFailed;
        }
        return matched != 0 ? kExitDone : kExitNotFound;
    }

    bool IsChosen(const SDataSourceName& name) const {
        for (const CHostDataSource* dataSource : m_chosen)
            if (SearchPlugin::EqualsNoCase(dataSource->GetTypeName(), name.type) &&
                SearchPlugin::EqualsNoCase(dataSource->GetName(), name.name))
                return true;
        return false;
    }

    // The writer of a search whose rows nobody reads: show only needs the columns it finds.
    class CNullWriter final : public IResultWriter {
    public:
        void BeginBlock(const SBlockStart&) override {}
        void WriteRow(const SResultRow&) override {}
        void EndBlock(const SBlockEnd&) override {}
        void Finish() override {}
        bool NeedsColumn(const std::string&) const override { return false; }
    };

    const SOptions& m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    CWarningLog& m_log;
    CProgressLine m_progress;
    STableLayout m_layout;
    std::unique_ptr<CCentralLibrary> m_library;
    std::vector<CHostDataSource*> m_chosen;
    std::vector<SDataSourceName> m_unsearchable;  // listed data sources that cannot be searched
    bool m_clean = false;                         // the library opened without a warning
};

}  // namespace

std::size_t TableWidth(const char* columns, std::size_t reported) {
    if (columns == nullptr || *columns == '\0' || std::strlen(columns) > 5 ||
        std::strspn(columns, "0123456789") != std::strlen(columns))
        return reported;
    const std::size_t width = std::stoul(columns);
    return width != 0 ? width : reported;
}

int RunApp(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const STerminal& terminal) {
    SOptions options;
    std::string error;
    if (!ParseOptions(args, options, error)) {
        err << "ffsearch: " << Printable(error) << "\nTry 'ffsearch help' for more information.\n";
        return kExitFailed;
    }
    if (options.command == ECommand::Help) {
        out << HelpText(options.helpTopic);
        return kExitDone;
    }
    if (options.command == ECommand::Version) {
        out << VersionText();
        return kExitDone;
    }
    CWarningLog log(err, SearchDatabasePath(options));
    int status = kExitFailed;
    try {
        CRun run(options, out, err, log, terminal);
        const int result = run.Execute();
        out.flush();
        CheckWritten(out);
        status = result;
    } catch (const CCommandFailed& e) {
        err << "ffsearch: " << Printable(e.what()) << "\n";
    } catch (const LumoUtils::UtilsException& e) {
        err << "ffsearch: " << Printable(e.GetReport()) << "\n";
    } catch (const std::exception& e) {
        err << "ffsearch: " << Printable(e.what()) << "\n";
    } catch (...) {
        // The library interfaces may throw types of their own; the host reports, never crashes.
        err << "ffsearch: unexpected error\n";
    }
    // Rows read past a server's fault may lack their data: such a run never counts as done. A check
    // that found errors has said what the fault is (a missing schema or table).
    if (log.ServerFailed() && !(options.command == ECommand::Check && status == 1)) status = kExitFailed;
    if (options.timings) WriteTimings(SearchPlugin::PerfCounter::Snapshot(), err);
    return status;
}

}  // namespace ffsearch
