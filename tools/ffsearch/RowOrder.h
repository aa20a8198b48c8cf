#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/ffsearch/ResultModel.h"
#include "tools/ffsearch/TextMatcher.h"

namespace ffsearch {

// SRowOrder says how a search's rows are ordered and cut: by `sortColumn` when not empty
// (reversed when `descending`; kRelevance: by CTextMatcher::Relevance, best first), at most
// `maxCount` rows per data source and `limit` in all (0: no bound). A plain value.
constexpr const char* kRelevance = "relevance";

struct SRowOrder {
    std::string sortColumn;
    bool descending = false;
    std::size_t maxCount = 0;
    std::size_t limit = 0;
};

// SortsBefore tells whether a cell value `a` goes before `b` in a sort: values that read as
// quantities (ReadQuantity) first, by value; then the others in natural order (letter case
// ignored, runs of digits compared as numbers, so R2 < R10); empty values last. `descending`
// reverses the whole order but keeps the empty values last.
bool SortsBefore(const std::string& a, const std::string& b, bool descending);

// COrderedWriter passes a search's results on to `inner` (borrowed; it must outlive this object)
// ordered and cut as `order` says, and each data source's end with the number of rows passed on.
// Without a sort column rows go on as they come; with one, each data source's rows are held until
// it ends, sorted stably (rows with equal values keep the providers' order) and then cut, so the
// sort is within each data source. A row's sort value is the first value of its cell in the sort
// column. WantsRows turns false once no further row would be passed on (in the current data
// source, or at all), so the search can stop reading. One thread, but for NeedsPlaceInfo and
// NeedsColumnIn, which any thread may ask.
class COrderedWriter final : public IResultWriter {
public:
    // `matcher` (borrowed) grades the rows for a sort by relevance; it may be null otherwise.
    COrderedWriter(IResultWriter& inner, SRowOrder order, const CTextMatcher* matcher = nullptr);

    void BeginBlock(const SBlockStart& block) override;
    void WriteRow(const SResultRow& row) override;
    void EndBlock(const SBlockEnd& end) override;
    void Finish() override;
    bool NeedsPlaceInfo() const override;
    bool NeedsColumn(const std::string& name) const override;
    bool NeedsColumnIn(const SBlockStart& block, const std::string& name) const override;
    bool WantsRows() const override;
    // Passed gives the number of rows passed on in all so far.
    std::size_t Passed() const { return m_total; }
    const SRowOrder& Order() const { return m_order; }

private:
    bool Takes() const;
    void Pass(const SResultRow& row);

    IResultWriter& m_inner;
    SRowOrder m_order;
    const CTextMatcher* m_matcher;
    bool m_byRelevance;
    std::vector<SResultRow> m_held;  // with a sort: the rows of the current data source
    std::size_t m_inBlock = 0;       // rows passed on in the current data source
    std::size_t m_total = 0;         // rows passed on in all
};

}  // namespace ffsearch
