#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/ffsearch/Quantity.h"

namespace ffsearch {

// The search query as the user writes it, parsed (the grammar is in QueryHelp.h):
//   query       := clause { clause }             every clause must hold
//   clause      := alternative { "OR" alternative }   one of them must hold
//   alternative := [ "-" | "NOT" ] term           "-" and NOT: the term must not hold
//   term        := [ column ":" ] value
//   value       := word | phrase | "=" phrase | comparison
//   comparison  := ("=" | "<" | "<=" | ">" | ">=") quantity | [quantity] ".." [quantity]
// A query is thus a list of clauses, each a list of alternatives. Plain values.

// STerm is one condition on the cells of a row.
struct STerm {
    enum class EKind {
        Text,     // `text` occurs inside a value
        Exact,    // a whole value is `text` ("=" phrase)
        Compare,  // a value is a quantity within [low, high] (a missing bound is open)
    };
    EKind kind = EKind::Text;
    std::string column;  // the column to look in; empty: the columns searched by default
    std::string text;    // as the user wrote it
    bool hasLow = false, hasHigh = false;
    bool lowOpen = false, highOpen = false;  // the bound itself is left out ("<", ">")
    SQuantity low, high;                     // in the same unit, or one names none
    EUnit unit = EUnit::None;                // the unit the comparison names
};

struct SAlternative {
    bool negated = false;
    STerm term;
};

using SClause = std::vector<SAlternative>;

struct SQuery {
    std::vector<SClause> clauses;
};

// SQueryError says what is wrong with a query and where: the byte offset in the query text.
struct SQueryError {
    std::size_t at = 0;
    std::string message;
};

// ParseQuery reads `text` into `query`. On a query that the grammar does not allow it gives false
// and fills `error`; `query` is then unspecified.
bool ParseQuery(const std::string& text, SQuery& query, SQueryError& error);

// LiteralQuery gives a query in which each of `terms` must occur as it stands (no syntax read).
SQuery LiteralQuery(const std::vector<std::string>& terms);

// ParseArguments reads the search arguments of a command line: `arguments` joined by blanks as
// one query, then each of `literals` as a term that must occur as it stands. On a wrong query it
// gives false with the reason, the query and a caret under the offending character in `error`.
bool ParseArguments(const std::vector<std::string>& arguments, const std::vector<std::string>& literals,
                    SQuery& query, std::string& error);

// DescribeQueryError gives the message of `error` with the query text below it and a caret
// under the offending character, on three lines without a final line break.
std::string DescribeQueryError(const std::string& text, const SQueryError& error);

}  // namespace ffsearch
