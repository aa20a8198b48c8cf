/*
 * Turns the text of a search into an SQuery, or into an error with the byte offset where it went
 * wrong. ParseQuery runs a CParser over the text: Query collects clauses, Clause the alternatives
 * joined by OR, and Alternative, Term and Value work down to a single condition. All of them move
 * one shared position forward and stop at the first failure. LiteralQuery builds clauses without
 * reading any syntax, and ParseArguments puts both kinds into one query. DescribeQueryError
 * renders the error for a terminal.
 */
#include "tools/ffsearch/Query.h"

#include <string_view>

#include "tools/ffsearch/DisplayText.h"

namespace ffsearch {
namespace {

constexpr const char* kQuoteHint = " (quote it to search for the text itself)";

// CParser reads one query by recursive descent, one operation per rule of the grammar; each
// gives false after it has set the error.
class CParser final {
public:
    CParser(const std::string& text, SQueryError& error) : m_text(text), m_error(error) {}

    // Text that is empty or all blanks gives no clauses and still succeeds. When a later clause
    // fails, those read before it stay in `query`.
    bool Query(SQuery& query) {
        SkipBlanks();
        while (!AtEnd()) {
            // Only an OR at the very start gets here, since Clause consumes each OR that follows a
            // term.
            if (AtKeyword("OR")) return Fail(m_at, "OR needs a term on its left");
            SClause clause;
            if (!Clause(clause)) return false;
            query.clauses.push_back(std::move(clause));
            SkipBlanks();
        }
        return true;
    }

private:
    // OR binds tighter than the blank between terms: "a b OR c" gives the clauses [a] and [b, c].
    // Must start on a character that is not a blank.
    bool Clause(SClause& clause) {
        for (;;) {
            SAlternative alternative;
            if (!Alternative(alternative)) return false;
            clause.push_back(std::move(alternative));
            const std::size_t after = m_at;
            SkipBlanks();
            if (!AtKeyword("OR")) {
                m_at = after;
                return true;
            }
            const std::size_t keyword = m_at;
            m_at += 2;
            SkipBlanks();
            // The error points at the OR itself, as there is no term to point at.
            if (AtEnd() || AtKeyword("OR")) return Fail(keyword, "OR needs a term on its right");
        }
    }

    // Reads one negation at most. NOT is a keyword only with a blank or the end after it, so
    // "NOTE" is a plain word, while "-" must touch its term.
    bool Alternative(SAlternative& alternative) {
        const std::size_t start = m_at;
        if (AtKeyword("NOT")) {
            m_at += 3;
            SkipBlanks();
            if (AtEnd() || AtKeyword("OR")) return Fail(start, "NOT needs a term after it");
            alternative.negated = true;
        } else if (m_text[m_at] == '-') {
            if (AtBlankOrEnd(m_at + 1))
                return Fail(start, std::string("'-' needs a term right after it") + kQuoteHint);
            ++m_at;
            alternative.negated = true;
        }
        return Term(alternative.term);
    }

    bool Term(STerm& term) {
        const std::size_t start = m_at;
        // A phrase is a column name only if a colon follows the closing quote directly. This is
        // how a name with blanks is written, as in "Part Number":10k with the quotes kept.
        if (m_text[m_at] == '"') {
            std::string quoted;
            if (!Quoted(quoted)) return false;
            if (m_at < m_text.size() && m_text[m_at] == ':') {
                if (quoted.empty()) return Fail(start, "a column name must not be empty");
                ++m_at;
                term.column = quoted;
                return Value(term);
            }
            if (quoted.empty()) return Fail(start, "the quotes hold no text");
            term.text = quoted;
            return EndOfValue();
        }
        // A bare column name runs up to the colon and begins with a letter, so "1:1" is a word.
        std::size_t colon = m_at;
        while (!AtBlankOrEnd(colon) && m_text[colon] != ':' && m_text[colon] != '"') ++colon;
        // The scan also stops at a quote, so a colon after a quote inside the word does not make a
        // column.
        if (colon < m_text.size() && m_text[colon] == ':' && IsNameStart(m_text[m_at])) {
            term.column = m_text.substr(m_at, colon - m_at);
            m_at = colon + 1;
        }
        return Value(term);
    }

    bool Value(STerm& term) {
        const std::size_t start = m_at;
        // Reached only after a column name and its colon: without a column, the callers have made
        // sure that a term begins here.
        if (AtBlankOrEnd(m_at)) return Fail(start, "'" + term.column + ":' needs a value right after it");
        const char first = m_text[m_at];
        if (first == '"') {
            if (!Quoted(term.text)) return false;
            if (term.text.empty()) return Fail(start, "the quotes hold no text");
            return EndOfValue();
        }
        // A phrase has returned by now, so quoted text that begins with "<" or holds ".." is
        // searched for as text.
        if (first == '=' || first == '<' || first == '>') return Comparison(term);
        const std::string word = Word();
        // Splits at the first "..": ".5..1" gives the ends ".5" and "1". Single points stay part
        // of their number.
        const std::size_t dots = word.find("..");
        if (dots == std::string::npos) {
            term.text = word;
            return true;
        }
        term.kind = STerm::EKind::Compare;
        term.text = word;
        const std::string low = word.substr(0, dots), high = word.substr(dots + 2);
        if (low.empty() && high.empty())
            return Fail(start + dots, std::string("'..' needs a quantity on one side at least") + kQuoteHint);
        if (!low.empty() && !Quantity(low, start, term.low)) return false;
        // The offset skips the low end and the two points, so the caret lands on the high end.
        if (!high.empty() && !Quantity(high, start + dots + 2, term.high)) return false;
        term.hasLow = !low.empty();
        term.hasHigh = !high.empty();
        if (term.hasLow && term.hasHigh) {
            // Ends with different units are refused even when one end could be converted, and this
            // comes first because the next check compares bare values.
            if (term.low.unit != term.high.unit && term.low.unit != EUnit::None &&
                term.high.unit != EUnit::None)
                return Fail(start + dots, "the two ends of the range name different units");
            // Equal ends pass, and the range then holds that one value, as both bounds are closed.
            if (CompareQuantities(term.low.value, term.high.value) > 0)
                return Fail(start, "the range is empty: '" + low + "' is above '" + high + "'");
        }
        // Either end may name the unit for both: "1..5V" is in volts. An absent end keeps the unit
        // None, so "..5V" takes it from the high end.
        term.unit = term.hasLow && term.low.unit != EUnit::None ? term.low.unit : term.high.unit;
        return true;
    }

    // Comparison reads "=", "<", "<=", ">", ">=" and its quantity, or "=" and a phrase.
    bool Comparison(STerm& term) {
        const std::size_t start = m_at;
        const char op = m_text[m_at++];
        const bool orEqual = op != '=' && m_at < m_text.size() && m_text[m_at] == '=';
        if (orEqual) ++m_at;
        // "=" before a quote asks for a whole value. An empty phrase is accepted here, unlike in
        // Term and Value.
        if (op == '=' && m_at < m_text.size() && m_text[m_at] == '"') {
            term.kind = STerm::EKind::Exact;
            if (!Quoted(term.text)) return false;
            return EndOfValue();
        }
        const std::size_t at = m_at;
        // The operator as typed, kept for the error message and for term.text.
        const std::string shown = m_text.substr(start, at - start);
        const std::string word = Word();
        if (word.empty()) return Fail(at, "'" + shown + "' needs a quantity right after it" + kQuoteHint);
        SQuantity quantity;
        if (!Quantity(word, at, quantity)) return false;
        term.kind = STerm::EKind::Compare;
        term.text = shown + word;
        term.unit = quantity.unit;
        // "=" passes this test and the one below, so "=10k" becomes the closed range from 10000 to
        // 10000. ">5V" sets only an open low bound, and "<=5V" only a closed high one.
        if (op != '<') {
            term.hasLow = true;
            term.low = quantity;
            term.lowOpen = op == '>' && !orEqual;
        }
        if (op != '>') {
            term.hasHigh = true;
            term.high = quantity;
            term.highOpen = op == '<' && !orEqual;
        }
        return true;
    }

    bool Quantity(const std::string& text, std::size_t at, SQuantity& quantity) {
        if (ReadQuantity(text, quantity)) return true;
        return Fail(at, "'" + text +
                            "' is not a quantity (a number with an optional prefix p n u m k M G and unit "
                            "such as 4k7, 100nF, 10 V, 1%)" +
                            kQuoteHint);
    }

    // Quoted reads a phrase from the opening quote on: \" and \\ stand for " and \.
    bool Quoted(std::string& text) {
        const std::size_t open = m_at++;
        for (; m_at < m_text.size(); ++m_at) {
            const char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c == '\\' && m_at + 1 < m_text.size() &&
                (m_text[m_at + 1] == '"' || m_text[m_at + 1] == '\\'))
                ++m_at;
            text += m_text[m_at];
        }
        return Fail(open, "this quote is not closed");
    }

    // Refuses "a"b with its quotes, which would otherwise be read as two separate terms.
    bool EndOfValue() {
        if (AtBlankOrEnd(m_at)) return true;
        return Fail(m_at, "a blank must follow the closing quote");
    }

    std::string Word() {
        const std::size_t start = m_at;
        while (!AtBlankOrEnd(m_at)) ++m_at;
        return m_text.substr(start, m_at - start);
    }

    static bool IsNameStart(char c) {
        // Bytes from 0x80 on belong to non-ASCII characters in UTF-8, so a name may begin with
        // one. The cast is needed because char may be signed.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
               static_cast<unsigned char>(c) >= 0x80;
    }

    bool AtEnd() const { return m_at >= m_text.size(); }
    bool AtBlankOrEnd(std::size_t at) const {
        return at >= m_text.size() || m_text[at] == ' ' || m_text[at] == '\t';
    }
    void SkipBlanks() {
        while (!AtEnd() && (m_text[m_at] == ' ' || m_text[m_at] == '\t')) ++m_at;
    }
    bool AtKeyword(std::string_view keyword) const {
        // compare throws when m_at is beyond the end of the text, so the position must never pass
        // it; standing exactly at the end just gives false.
        return m_text.compare(m_at, keyword.size(), keyword) == 0 && AtBlankOrEnd(m_at + keyword.size());
    }

    // Gives false in every case, so that a rule can record the error and leave in one return
    // statement.
    bool Fail(std::size_t at, std::string message) {
        m_error.at = at;
        m_error.message = std::move(message);
        return false;
    }

    // Text and error are borrowed and must outlive the parser, which ParseQuery uses only as a
    // temporary.
    const std::string& m_text;
    SQueryError& m_error;
    // Counts bytes, as SQueryError::at does, so positions go into errors unchanged.
    std::size_t m_at = 0;
};

}  // namespace

bool ParseQuery(const std::string& text, SQuery& query, SQueryError& error) {
    // Drops clauses of an earlier query, because the parser only appends.
    query = SQuery();
    return CParser(text, error).Query(query);
}

SQuery LiteralQuery(const std::vector<std::string>& terms) {
    SQuery query;
    for (const std::string& text : terms) {
        if (text.empty()) continue;
        SAlternative alternative;
        // The kind stays Text and the column empty, so a term such as "-x", "OR" or "a:b" is
        // looked for literally in the default columns.
        alternative.term.text = text;
        query.clauses.push_back({alternative});
    }
    return query;
}

bool ParseArguments(const std::vector<std::string>& arguments, const std::vector<std::string>& literals,
                    SQuery& query, std::string& error) {
    std::string text;
    // Joining comes before parsing, so OR may be an argument of its own, and an argument that
    // holds blanks is split into several terms unless it carries quotes of its own.
    for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
    SQueryError wrong;
    if (!ParseQuery(text, query, wrong)) {
        // Offsets refer to the joined text, so that is the text to show.
        error = "wrong query: " + DescribeQueryError(text, wrong);
        return false;
    }
    const SQuery terms = LiteralQuery(literals);
    // Literals become further clauses that must hold too. Without arguments the joined text is
    // empty and parses to no clauses, so literals also work alone.
    query.clauses.insert(query.clauses.end(), terms.clauses.begin(), terms.clauses.end());
    return true;
}

std::string DescribeQueryError(const std::string& text, const SQueryError& error) {
    // An error may lie just past the last character, as with a lone ">", which fails at offset 1.
    // The caret then stands after the text.
    const std::size_t at = error.at < text.size() ? error.at : text.size();
    // The offset counts bytes but the caret needs columns, so the padding comes from the display
    // width of the text before the error.
    return error.message + "\n  " + Printable(text) + "\n  " +
           std::string(DisplayWidth(text.substr(0, at)), ' ') + "^";
}

}  // namespace ffsearch
