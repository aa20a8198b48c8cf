#pragma once

// Test-only: random queries for the tests that compare the query evaluation with a simple reading.

#include <random>
#include <string>
#include <vector>

namespace ffsearch::testing {

// RandomQuery fills `clauses` with one to `maxClauses` clauses of one or two terms, each made by
// `make(random)`, and gives the query text: the terms as `write(term)` spells them, clauses apart
// by a blank, alternatives by " OR ".
template <class Term, class Make, class Write>
std::string RandomQuery(std::mt19937& random, unsigned maxClauses, std::vector<std::vector<Term>>& clauses,
                        const Make& make, const Write& write) {
    clauses.assign(1 + random() % maxClauses, {});
    std::string text;
    for (auto& clause : clauses) {
        clause.resize(1 + random() % 2);
        for (std::size_t i = 0; i < clause.size(); ++i) {
            clause[i] = make(random);
            text += (text.empty() ? "" : i == 0 ? " " : " OR ") + write(clause[i]);
        }
    }
    return text;
}

// ReferenceAccepts reads `clauses` plainly: every clause has a term for which `holds(term)` differs
// from the term's `negated`.
template <class Term, class Holds>
bool ReferenceAccepts(const std::vector<std::vector<Term>>& clauses, const Holds& holds) {
    for (const auto& clause : clauses) {
        bool any = false;
        for (const Term& term : clause) any = any || holds(term) != term.negated;
        if (!any) return false;
    }
    return true;
}

}  // namespace ffsearch::testing
