#include "platform/libdb/ServerParts.h"

#include <libpq-fe.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/pg/ServerSchema.h"

namespace ffsplatform {

// ServerWindow is a window of parts: the parts in the search's order, their indices in byte order,
// and the parameters of the statement that reads them (RangeSql's $1 to $3).
struct ServerWindow {
    std::vector<std::string_view> parts;
    std::vector<std::size_t> byKey;
    std::vector<std::string> parameters;
    bool oneRange = false;  // the window is one key range, read by the statement of one range
};

namespace {

// Parts that the first window of a search holds, and the bound to which windows of the library's
// data double: a search of 100,000 parts takes about a dozen requests for them.
constexpr int kFirstBatch = 128;
constexpr int kLargestBatch = 16384;
// A parts database's window comes as a row per list item, many rows a part: its
// bound is half as large, so that a window (and the one sent ahead) holds some 150,000 rows of a
// typical part, and a search of 100,000 parts still takes about 20 of them.
constexpr std::size_t kLargestRangeWindow = kLargestBatch / 2;

// Type ids of the values read, in their binary forms.
constexpr Oid kBool = 16, kInt8 = 20, kText = 25, kTextArray = 1009, kInt8Array = 1016;

std::uint32_t Be32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// The value of a field in binary form, as the getters take it.
class Field {
public:
    Field(const PGresult* rows, int row, int field) : m_rows(rows), m_row(row), m_field(field) {}

    bool IsNull() const { return PQgetisnull(m_rows, m_row, m_field) != 0; }
    std::optional<std::string> Text() const {
        if (IsNull()) return std::nullopt;
        return std::string(PQgetvalue(m_rows, m_row, m_field), static_cast<std::size_t>(Length()));
    }
    // Number gives a bigint within the range of int, as the file store's readers do.
    std::optional<int> Number() const {
        if (IsNull() || Length() != 8) return std::nullopt;
        const char* bytes = PQgetvalue(m_rows, m_row, m_field);
        const auto value = static_cast<std::int64_t>((std::uint64_t{Be32(bytes)} << 32) | Be32(bytes + 4));
        if (value < INT_MIN || value > INT_MAX) return std::nullopt;
        return static_cast<int>(value);
    }

private:
    int Length() const { return PQgetlength(m_rows, m_row, m_field); }

    const PGresult* m_rows;
    int m_row;
    int m_field;
};

// HasShape tells whether `rows` has the columns of `types`, in order.
bool HasShape(const PGresult* rows, std::initializer_list<Oid> types) {
    if (PQnfields(rows) != static_cast<int>(types.size())) return false;
    int field = 0;
    for (const Oid type : types)
        if (PQftype(rows, field++) != type || PQfformat(rows, field - 1) != 1) return false;
    return true;
}

// IsUtf8 tells whether `text` is UTF-8, as every text on a server is: one that is not names nothing
// there, and is not sent.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size() || (length > 1 && c < 0xC2 && length == 2)) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// ArrayLiteral spells `parts` as a text array for a bound parameter.
std::string ArrayLiteral(const std::vector<std::string_view>& parts) {
    std::string literal = "{";
    for (const std::string_view part : parts) {
        if (literal.size() > 1) literal += ',';
        literal += '"';
        for (const char c : part) {
            if (c == '"' || c == '\\') literal += '\\';
            literal += c;
        }
        literal += '"';
    }
    return literal + "}";
}

// Replace puts `value` for every `{name}` in `text`.
std::string Replace(std::string text, const std::string& name, const std::string& value) {
    const std::string key = "{" + name + "}";
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

// The parts of a parts database from a part on, in id order, each with its lists: a query that
// checks the shape of every column of its tables.
std::string PartsSql(const std::string& schema) {
    std::string sql =
        R"(SELECT p."part_number", p."default_symbol", p."top_cell", p."bottom_cell", p."ref_des_prefix", )"
        R"(p."height", p."underside_space", p."has_alternate_cells", p."has_gates", p."has_symbol_gates", )"
        R"(p."has_pins", p."has_properties", )"
        R"((SELECT array_agg(x."cell" ORDER BY x."position") FROM {pdb_alternate_cells} x )"
        R"(WHERE x."part_number" = p."part_number" AND p."has_alternate_cells" <> 0), )"
        R"((SELECT array_agg(x."gate" ORDER BY x."position") FROM {pdb_gates} x )"
        R"(WHERE x."part_number" = p."part_number" AND p."has_gates" <> 0), )"
        R"((SELECT array_agg(x."gate" ORDER BY x."position") FROM {pdb_symbol_gates} x )"
        R"(WHERE x."part_number" = p."part_number" AND p."has_symbol_gates" <> 0), )"
        R"(pins.n, pins.t, props.n, props.v, props.f FROM {pdb_parts} p )"
        R"(LEFT JOIN LATERAL (SELECT array_agg(x."pin_number" ORDER BY x."position") n, )"
        R"(array_agg(x."pin_type" ORDER BY x."position") t FROM {pdb_pins} x )"
        R"(WHERE x."part_number" = p."part_number" AND p."has_pins" <> 0) pins ON true )"
        R"(LEFT JOIN LATERAL (SELECT array_agg(x."name" ORDER BY x."position") n, )"
        R"(array_agg(x."value" ORDER BY x."position") v, array_agg(x."flags" ORDER BY x."position") f )"
        R"(FROM {pdb_properties} x WHERE x."part_number" = p."part_number" AND p."has_properties" <> 0) props ON true )"
        R"(WHERE p."id" >= (SELECT min(s."id") FROM {pdb_parts} s WHERE s."part_number" = $1) ORDER BY p."id")";
    for (const char* table :
         {"pdb_alternate_cells", "pdb_gates", "pdb_symbol_gates", "pdb_pins", "pdb_properties", "pdb_parts"})
        sql = Replace(sql, table, QualifiedName(schema, table));
    return sql;
}

bool IsPartsShape(const PGresult* rows) {
    return HasShape(rows, {kText, kText, kText, kText, kText, kInt8, kInt8, kInt8, kInt8, kInt8, kInt8, kInt8,
                           kTextArray, kTextArray, kTextArray, kTextArray, kTextArray, kTextArray, kTextArray,
                           kInt8Array});
}

// The library data of the parts bound to $1 (a text array), one row each in that order: a query
// that checks the shape of every column of the library's part tables.
const char* const kLibPartsSql =
    R"(SELECT o.n, l."part_number" IS NOT NULL, l."label", l."name", l."type", l."description", l."timestamp", )"
    R"((SELECT array_agg(x."cell" ORDER BY x."position") FROM "lib_part_cells" x WHERE x."part_number" = o.p), )"
    R"((SELECT array_agg(x."symbol" ORDER BY x."position") FROM "lib_part_symbols" x WHERE x."part_number" = o.p), )"
    R"((SELECT array_agg(x."model" ORDER BY x."position") FROM "lib_part_models" x WHERE x."part_number" = o.p), )"
    R"((SELECT array_agg(x."block" ORDER BY x."position") FROM "lib_part_reuse_blocks" x )"
    R"(WHERE x."part_number" = o.p) )"
    R"(FROM (SELECT u.p COLLATE "C" AS p, u.n FROM unnest($1::text[]) WITH ORDINALITY AS u(p, n)) o )"
    R"(LEFT JOIN "lib_parts" l ON l."part_number" = o.p ORDER BY o.n)";

bool IsLibPartsShape(const PGresult* rows) {
    return HasShape(rows, {kInt8, kBool, kText, kText, kText, kText, kInt8, kTextArray, kTextArray, kTextArray,
                           kTextArray});
}

// ---- Reading a window of parts ----

// The rows of every table of the parts of a window in one statement, each "t" naming its table:
// "k" the part, "p" a list item's position, and up to three values "a", "b" (text) and "i" (an
// integer); a part's own row comes as two, to keep the rows narrow. The window's parts are the key
// ranges from $1[i] to $2[i] (text arrays, byte order), each table scanned once a range, and the
// single keys of $3 (a text array), looked up in each table's key index. Each arm (a table "x")
// joins the ranges itself, so that its table is read through its key index. Rows come in no order
// that the query sets: they are put together by part, and each list in the order of its positions.
// The statement of one range (kOneRange), from $1 to $2, scans each table over it without a join,
// the plainest plan for the windows of an ascending order.
constexpr std::size_t kManyRanges = 0, kOneRange = 1;
RangeStatements RangeSql(const std::vector<std::string>& arms) {
    RangeStatements statements;
    for (const std::string& arm : arms)
        statements[kOneRange] += (statements[kOneRange].empty() ? "" : " UNION ALL ") + arm +
                                 R"( WHERE x."part_number" >= $1 AND x."part_number" <= $2)";
    std::string& sql = statements[kManyRanges];
    for (const std::string& arm : arms)
        sql += (sql.empty() ? "" : " UNION ALL ") + arm +
               R"( JOIN unnest($1::text[], $2::text[]) r("lo", "hi") ON x."part_number" >= r."lo" COLLATE "C" )"
               R"(AND x."part_number" <= r."hi" COLLATE "C")";
    for (const std::string& arm : arms) sql += " UNION ALL " + arm + R"( WHERE x."part_number" = ANY($3::text[]))";
    return statements;
}

// A list table's rows in the shape of RangeSql: its number `tag`, then up to two texts and an
// integer.
std::string ListArm(int tag, const std::string& table, const char* first, const char* second = nullptr,
                    const char* number = nullptr) {
    const auto column = [](const char* name) { return name != nullptr ? "x." + QuoteIdentifier(name) : std::string("NULL"); };
    return "SELECT " + std::to_string(tag) + R"(, x."part_number", x."position", )" + column(first) + ", " +
           column(second) + ", " + column(number) + " FROM " + table + " x";
}

// The tags of a parts database's rows: the part's two rows, then its lists (EList + 1).
constexpr std::int64_t kPdbRow = 0, kPdbSecondRow = 6, kPdbLists = 5;

RangeStatements PdbRangeSql(const std::string& schema) {
    const auto table = [&](const char* name) { return QualifiedName(schema, name); };
    // The first row's "p" holds the has_ flags, a bit each in the order of EList.
    return RangeSql({
        R"(SELECT 0::bigint AS "t", x."part_number" AS "k", ((x."has_alternate_cells" <> 0)::int + )"
        R"(2 * (x."has_gates" <> 0)::int + 4 * (x."has_symbol_gates" <> 0)::int + 8 * (x."has_pins" <> 0)::int + )"
        R"(16 * (x."has_properties" <> 0)::int)::bigint AS "p", x."default_symbol" AS "a", x."top_cell" AS "b", )"
        R"(x."height" AS "i" FROM )" + table("pdb_parts") + " x",
        R"(SELECT 6, x."part_number", 0, x."bottom_cell", x."ref_des_prefix", x."underside_space" FROM )" +
            table("pdb_parts") + " x",
        ListArm(1, table("pdb_alternate_cells"), "cell"),
        ListArm(2, table("pdb_gates"), "gate"),
        ListArm(3, table("pdb_symbol_gates"), "gate"),
        ListArm(4, table("pdb_pins"), "pin_number", "pin_type"),
        ListArm(5, table("pdb_properties"), "name", "value", "flags"),
    });
}

// The tags of the library's rows: the part's two rows, then its lists (EList + 1).
constexpr std::int64_t kLibRow = 0, kLibSecondRow = 5, kLibLists = 4;

const RangeStatements& LibRangeSql() {
    static const RangeStatements sql = RangeSql({
        R"(SELECT 0::bigint AS "t", x."part_number" AS "k", 0::bigint AS "p", x."label" AS "a", x."name" AS "b", )"
        R"(x."timestamp" AS "i" FROM "lib_parts" x)",
        R"(SELECT 5, x."part_number", 0, x."type", x."description", NULL FROM "lib_parts" x)",
        ListArm(1, "\"lib_part_cells\"", "cell"),
        ListArm(2, "\"lib_part_symbols\"", "symbol"),
        ListArm(3, "\"lib_part_models\"", "model"),
        ListArm(4, "\"lib_part_reuse_blocks\"", "block"),
    });
    return sql;
}

bool IsRangeShape(const PGresult* rows) {
    return HasShape(rows, {kInt8, kText, kInt8, kText, kText, kInt8});
}

// CheckRangeShape sets `shaped` to whether both statements of `statements` give rows of the shape
// that ReadRange reads; false with the reason in `error` when one fails.
bool CheckRangeShape(ServerConnection& session, const RangeStatements& statements, bool* shaped, std::string* error) {
    *shaped = false;
    const ServerResult many = session.Execute(statements[kManyRanges] + " LIMIT 0", {"{}", "{}", "{}"}, error, true);
    if (!many) return false;
    const ServerResult one = session.Execute(statements[kOneRange] + " LIMIT 0", {"", ""}, error, true);
    if (!one) return false;
    *shaped = IsRangeShape(many.get()) && IsRangeShape(one.get());
    return true;
}

// Locator finds the part of a row among a window's parts through their byte order: the rows of a
// key range come mostly in key order, so the part after the last one found is tried before a
// binary search.
class Locator {
public:
    explicit Locator(const ServerWindow& window) : m_window(window) {}

    // Find gives the part's index in the window, or the window's size for a part it lacks.
    std::size_t Find(std::string_view part) {
        const std::vector<std::size_t>& byKey = m_window.byKey;
        const std::vector<std::string_view>& parts = m_window.parts;
        if (m_last < byKey.size() && parts[byKey[m_last]] == part) return byKey[m_last];
        if (m_last + 1 < byKey.size() && parts[byKey[m_last + 1]] == part) return byKey[++m_last];
        const auto found = std::lower_bound(byKey.begin(), byKey.end(), part,
                                            [&](std::size_t i, std::string_view key) { return parts[i] < key; });
        if (found == byKey.end() || parts[*found] != part) return parts.size();
        m_last = static_cast<std::size_t>(found - byKey.begin());
        return *found;
    }

private:
    const ServerWindow& m_window;
    std::size_t m_last = 0;
};

// Reorder puts the items of `lists` (of one list table) in the order of their `positions`.
template <class... Lists>
void Reorder(const std::vector<std::int64_t>& positions, Lists&... lists) {
    std::vector<std::size_t> order(positions.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return positions[a] < positions[b]; });
    const auto apply = [&](auto& list) {
        if (list.size() != order.size()) return;
        std::remove_reference_t<decltype(list)> sorted;
        sorted.reserve(list.size());
        for (const std::size_t i : order) sorted.push_back(std::move(list[i]));
        list = std::move(sorted);
    };
    (apply(lists), ...);
}

// ReadRange reads the statement of `statements` (a RangeSql) that fits `window` for the parts of `window`, taking the rows that `ahead` has
// when it read them; once they are put together it sends the statement of the window after, `next`
// (none when empty), ahead. It hands each row of a part of the window to take(index, rows, row),
// false for a malformed one; rows of parts that the window lacks (other parts within its ranges in
// the library's tables) are passed over. False with the reason, naming `tables`, in `error`.
template <class Take>
bool ReadRange(ServerConnection& session, ServerAhead& ahead, const RangeStatements& statements,
               const ServerWindow& window, const ServerWindow& next, const std::string& tables, std::string* error,
               Take take) {
    const std::string& sql = statements[window.oneRange ? kOneRange : kManyRanges];
    ServerResult rows;
    if (!ahead.Take(sql, window.parameters, &rows, error)) rows = session.Execute(sql, window.parameters, error, true);
    if (!rows) return false;
    if (!IsRangeShape(rows.get())) {
        *error = session.Describe() + ": " + tables + " changed their shape";
        return false;
    }
    Locator locator(window);
    const int count = PQntuples(rows.get());
    for (int r = 0; r < count; ++r) {
        const std::size_t at = locator.Find(
            std::string_view(PQgetvalue(rows.get(), r, 1), static_cast<std::size_t>(PQgetlength(rows.get(), r, 1))));
        if (at < window.parts.size() && !take(at, rows.get(), r)) {
            *error = session.Describe() + ": a malformed row in " + tables;
            return false;
        }
    }
    // The window's rows are let go first: one window's rows at most are held at a time.
    rows.reset();
    if (!next.parts.empty())
        ahead.Send(&session, statements[next.oneRange ? kOneRange : kManyRanges], next.parameters, true);
    return true;
}

// A run of at least this many parts next to each other in byte order is read as a key range, each
// table scanned over it at the cost of a few lookups; shorter ones cost less looked up by key.
constexpr std::size_t kShortestRange = 16;

// MakeWindow gives the parts [at, at + size) of `order` (to its end) with their statement's
// parameters.
ServerWindow MakeWindow(const ServerPartOrder& order, std::size_t at, std::size_t size) {
    ServerWindow window;
    const std::size_t end = std::min(order.parts.size(), at + size);
    if (at >= end) return window;
    window.parts.reserve(end - at);
    for (std::size_t i = at; i < end; ++i) window.parts.emplace_back(order.parts[i]);
    const auto rank = [&](std::size_t i) { return order.ranks.empty() ? at + i : order.ranks[at + i]; };
    window.byKey.resize(end - at);
    for (std::size_t i = 0; i < window.byKey.size(); ++i) window.byKey[i] = i;
    if (!order.ranks.empty())
        std::sort(window.byKey.begin(), window.byKey.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
    std::vector<std::string_view> lows, highs, keys;
    for (std::size_t first = 0; first < window.byKey.size();) {
        std::size_t last = first;
        while (last + 1 < window.byKey.size() && rank(window.byKey[last + 1]) == rank(window.byKey[last]) + 1) ++last;
        if (last - first + 1 >= kShortestRange) {
            lows.push_back(window.parts[window.byKey[first]]);
            highs.push_back(window.parts[window.byKey[last]]);
        } else {
            for (std::size_t k = first; k <= last; ++k) keys.push_back(window.parts[window.byKey[k]]);
        }
        first = last + 1;
    }
    window.oneRange = lows.size() == 1 && keys.empty();
    if (window.oneRange)
        window.parameters = {std::string(lows[0]), std::string(highs[0])};
    else
        window.parameters = {ArrayLiteral(lows), ArrayLiteral(highs), ArrayLiteral(keys)};
    return window;
}

// SingleWindow gives a window of the one part `part`, outside any order.
ServerWindow SingleWindow(std::string_view part) {
    ServerWindow window;
    window.parts = {part};
    window.byKey = {0};
    window.parameters = {"{}", "{}", ArrayLiteral(window.parts)};
    return window;
}

// Ahead gives the window to send ahead when the window [at, at + size) of `order` is read: the
// next one once windows have their largest size `largest`, so that the second window in memory goes
// with long searches only; none before.
ServerWindow Ahead(const ServerPartOrder& order, std::size_t at, std::size_t size, std::size_t largest) {
    if (size < largest) return {};
    return MakeWindow(order, at + size, size);
}

// RangeRow reads the fields of a RangeSql row: "t", "p", and the values "a" (0), "b" (1), "i" (2).
struct RangeRow {
    const PGresult* rows;
    int row;
    Field Value(int value) const { return Field(rows, row, 3 + value); }
    std::optional<std::int64_t> Tag() const { return Wide(0); }
    std::optional<std::int64_t> Position() const { return Wide(2); }
    std::string Text(int value) const { return Value(value).Text().value_or(std::string()); }

private:
    std::optional<std::int64_t> Wide(int field) const {
        if (PQgetisnull(rows, row, field) || PQgetlength(rows, row, field) != 8) return std::nullopt;
        const char* bytes = PQgetvalue(rows, row, field);
        return static_cast<std::int64_t>((std::uint64_t{Be32(bytes)} << 32) | Be32(bytes + 4));
    }
};

// ListRow notes the position of a list's row of a RangeSql query whose "t" is `tag`, among
// `count` lists: the list's index, or -1 for a malformed row. `unordered` collects the lists whose
// positions fell back.
int ListRow(const RangeRow& row, std::int64_t tag, int count, std::vector<std::int64_t>* positions,
            unsigned* unordered) {
    const std::optional<std::int64_t> position = row.Position();
    if (tag < 1 || tag > count || !position) return -1;
    const auto list = static_cast<int>(tag - 1);
    if (!positions[list].empty() && *position < positions[list].back()) *unordered |= 1u << list;
    positions[list].push_back(*position);
    return list;
}

// TakePdbRow puts a RangeSql row of a parts database into its part; `unordered` collects the lists
// whose items came out of the order of their positions.
bool TakePdbRow(ServerPdbPart* part, const RangeRow& row, unsigned* unordered) {
    const std::optional<std::int64_t> tag = row.Tag();
    if (tag == kPdbRow) {
        part->found = true;
        part->texts[ServerPdbPart::kDefaultSymbol] = row.Value(0).Text();
        part->texts[ServerPdbPart::kTopCell] = row.Value(1).Text();
        part->numbers[ServerPdbPart::kHeight] = row.Value(2).Number();
        const std::int64_t has = row.Position().value_or(0);
        for (int h = 0; h < 5; ++h) part->has[h] = ((has >> h) & 1) != 0;
        return true;
    }
    if (tag == kPdbSecondRow) {
        part->texts[ServerPdbPart::kBottomCell] = row.Value(0).Text();
        part->texts[ServerPdbPart::kRefDesPrefix] = row.Value(1).Text();
        part->numbers[ServerPdbPart::kUndersideSpace] = row.Value(2).Number();
        return true;
    }
    const int list = tag ? ListRow(row, *tag, kPdbLists, part->positions, unordered) : -1;
    switch (list) {
        case -1: return false;
        case ServerPdbPart::kAlternateCells: part->alternateCells.push_back(row.Text(0)); break;
        case ServerPdbPart::kGates: part->gates.push_back(row.Text(0)); break;
        case ServerPdbPart::kSymbolGates: part->symbolGates.push_back(row.Text(0)); break;
        case ServerPdbPart::kPins:
            part->pinNumbers.push_back(row.Text(0));
            part->pinTypes.push_back(row.Text(1));
            break;
        default:
            part->names.push_back(row.Text(0));
            part->values.push_back(row.Text(1));
            part->flags.push_back(row.Value(2).Number().value_or(0));
            break;
    }
    return true;
}

// StartPdbPart empties a part of a window for its rows, keeping the room of its lists.
void StartPdbPart(ServerPdbPart* part, std::string_view number) {
    part->part.assign(number.data(), number.size());
    part->found = false;
    for (auto& text : part->texts) text.reset();
    for (auto& value : part->numbers) value.reset();
    for (bool& has : part->has) has = false;
    for (auto* list : {&part->alternateCells, &part->gates, &part->symbolGates, &part->pinNumbers, &part->pinTypes,
                       &part->names, &part->values})
        list->clear();
    part->flags.clear();
    for (auto& positions : part->positions) positions.clear();
}

// FinishPdbPart puts the lists of a part in order and drops those that its flags say are not there.
void FinishPdbPart(ServerPdbPart* part, unsigned unordered) {
    const auto& at = part->positions;
    if (unordered & (1u << ServerPdbPart::kAlternateCells)) Reorder(at[ServerPdbPart::kAlternateCells], part->alternateCells);
    if (unordered & (1u << ServerPdbPart::kGates)) Reorder(at[ServerPdbPart::kGates], part->gates);
    if (unordered & (1u << ServerPdbPart::kSymbolGates)) Reorder(at[ServerPdbPart::kSymbolGates], part->symbolGates);
    if (unordered & (1u << ServerPdbPart::kPins)) Reorder(at[ServerPdbPart::kPins], part->pinNumbers, part->pinTypes);
    if (unordered & (1u << ServerPdbPart::kProperties))
        Reorder(at[ServerPdbPart::kProperties], part->names, part->values, part->flags);
    if (!part->has[ServerPdbPart::kAlternateCells]) part->alternateCells.clear();
    if (!part->has[ServerPdbPart::kGates]) part->gates.clear();
    if (!part->has[ServerPdbPart::kSymbolGates]) part->symbolGates.clear();
    if (!part->has[ServerPdbPart::kPins]) part->pinNumbers.clear(), part->pinTypes.clear();
    if (!part->has[ServerPdbPart::kProperties]) part->names.clear(), part->values.clear(), part->flags.clear();
}

// TakeLibRow puts a RangeSql row of the library's part tables into its part.
bool TakeLibRow(ServerLibPart* part, const RangeRow& row, unsigned* unordered) {
    const std::optional<std::int64_t> tag = row.Tag();
    if (tag == kLibRow) {
        part->found = true;
        part->texts[ServerLibPart::kLabel] = row.Value(0).Text();
        part->texts[ServerLibPart::kName] = row.Value(1).Text();
        part->timestamp = row.Value(2).Number();
        return true;
    }
    if (tag == kLibSecondRow) {
        part->texts[ServerLibPart::kType] = row.Value(0).Text();
        part->texts[ServerLibPart::kDescription] = row.Value(1).Text();
        return true;
    }
    const int list = tag ? ListRow(row, *tag, kLibLists, part->positions, unordered) : -1;
    if (list < 0) return false;
    part->lists[list].push_back(row.Text(0));
    return true;
}

// The orders of the parts searches in use, newest last.
std::mutex s_ordersMutex;
std::vector<std::weak_ptr<const ServerPartOrder>> s_orders;

void Publish(const std::shared_ptr<const ServerPartOrder>& order) {
    std::lock_guard<std::mutex> lock(s_ordersMutex);
    s_orders.erase(std::remove_if(s_orders.begin(), s_orders.end(), [](const auto& o) { return o.expired(); }),
                   s_orders.end());
    s_orders.push_back(order);
}

}  // namespace

std::shared_ptr<const ServerPartOrder> FindPartOrder(const std::string& location, std::uint64_t library,
                                                     std::string_view part) {
    std::lock_guard<std::mutex> lock(s_ordersMutex);
    for (auto it = s_orders.rbegin(); it != s_orders.rend(); ++it) {
        std::shared_ptr<const ServerPartOrder> order = it->lock();
        if (order && order->library == library && order->location == location &&
            order->Find(part) < order->parts.size())
            return order;
    }
    return nullptr;
}

bool CheckLibraryPartTables(ServerConnection& session, std::string* error) {
    const ServerResult shape = session.Execute(kLibPartsSql, {"{}"}, error, true);
    if (!shape) return false;
    if (IsLibPartsShape(shape.get())) {
        bool shaped = false;
        if (!CheckRangeShape(session, LibRangeSql(), &shaped, error)) return false;
        if (shaped) return true;
    }
    *error = session.Describe() + ": the library's part tables are not of the library's shape";
    return false;
}

std::size_t ServerPartOrder::Find(std::string_view part) const {
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i] == part) return i;
    return parts.size();
}

void Fill(const std::vector<std::string>& items, CStringArray& out) {
    out.SetSize(static_cast<int>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
        out.ElementAt(static_cast<int>(i)).SetString(items[i].data(), static_cast<int>(items[i].size()));
}

// ---- Parts databases ----

std::unique_ptr<ServerPartsDatabase> ServerPartsDatabase::Open(const std::string& name, std::string* error) {
    std::unique_ptr<ServerPartsDatabase> database(new ServerPartsDatabase());
    ServerLocation location;
    if (!SplitServerPartsDatabaseName(name, &database->m_location, &database->m_schema, &database->m_library) ||
        !ReadServerLocation(database->m_location, &location, error)) {
        *error = "cannot read the parts database location " + name + (error->empty() ? "" : ": " + *error);
        return nullptr;
    }
    database->m_session = ServerConnection::Open(location, ServerSettings(), error);
    if (!database->m_session) return nullptr;
    ServerConnection& session = *database->m_session;
    const ServerResult marker = session.Execute(
        "SELECT \"version\" FROM " + QualifiedName(database->m_schema, "pdb_format") + " WHERE \"kind\" = $1",
        {"parts-database"}, error);
    if (!marker) return nullptr;
    if (PQntuples(marker.get()) != 1 || std::string(PQgetvalue(marker.get(), 0, 0)) != "1") {
        *error = session.Describe() + ": schema " + database->m_schema + " holds no parts database of version 1";
        return nullptr;
    }
    const ServerResult shape = session.Execute(PartsSql(database->m_schema) + " LIMIT 0", {""}, error, true);
    if (!shape) return nullptr;
    database->m_rangeSql = PdbRangeSql(database->m_schema);
    if (IsPartsShape(shape.get())) {
        bool shaped = false;
        if (!CheckRangeShape(session, database->m_rangeSql, &shaped, error)) return nullptr;
        if (shaped) return database;
    }
    *error = session.Describe() + ": the tables of parts database " + database->m_schema +
             " are not of the parts database's shape";
    return nullptr;
}

ServerPartsDatabase::~ServerPartsDatabase() {
    m_ahead.Settle();
    if (m_begun && !m_session->Lost()) m_session->End();
}

void ServerPartsDatabase::Fault(const std::string& message) {
    m_ahead.Settle();
    m_batch.clear();
    if (!m_failed) LogServerFault(message);
    m_failed = true;
}

bool ServerPartsDatabase::Snapshot() {
    if (m_failed) return false;
    if (m_begun) return true;
    std::string error;
    if (!m_session->BeginExported(&m_snapshot, &error)) {
        Fault(error);
        return false;
    }
    m_begun = true;
    return true;
}

bool ServerPartsDatabase::AllPartNumbers(CStringArray& parts) {
    parts.RemoveAll();
    if (!Snapshot()) return false;
    m_ahead.Settle();
    std::string error;
    const ServerResult rows = m_session->Execute(
        "SELECT \"part_number\" FROM " + QualifiedName(m_schema, "pdb_parts") + " ORDER BY \"id\"", {}, &error, true);
    if (!rows || !HasShape(rows.get(), {kText})) {
        Fault(rows ? m_session->Describe() + ": the parts table of " + m_schema + " changed its shape" : error);
        return false;
    }
    auto order = std::make_shared<ServerPartOrder>();
    order->location = m_location;
    order->library = m_library;
    order->snapshot = m_snapshot;
    const int count = PQntuples(rows.get());
    order->parts.reserve(static_cast<std::size_t>(count));
    parts.SetSize(count);
    for (int r = 0; r < count; ++r) {
        const char* text = PQgetvalue(rows.get(), r, 0);
        const int length = PQgetlength(rows.get(), r, 0);
        order->parts.emplace_back(text, static_cast<std::size_t>(length));
        parts.ElementAt(r).SetString(text, length);
    }
    // Byte order is the tables' key order (COLLATE "C"), and std::string compares bytes unsigned.
    const bool ascending = std::adjacent_find(order->parts.begin(), order->parts.end(),
                                              [](const std::string& a, const std::string& b) { return !(a < b); }) ==
                           order->parts.end();
    if (!ascending) {
        std::vector<std::size_t> byKey(order->parts.size());
        for (std::size_t i = 0; i < byKey.size(); ++i) byKey[i] = i;
        std::sort(byKey.begin(), byKey.end(),
                  [&](std::size_t a, std::size_t b) { return order->parts[a] < order->parts[b]; });
        order->ranks.resize(byKey.size());
        for (std::size_t r = 0; r < byKey.size(); ++r) order->ranks[byKey[r]] = r;
    }
    m_batch.clear();
    m_start = SIZE_MAX;
    m_order = order;
    Publish(m_order);
    return true;
}

const ServerPdbPart* ServerPartsDatabase::Part(const char* part) {
    if (part == nullptr || !Snapshot()) return nullptr;
    const auto answer = [this](std::size_t at) -> const ServerPdbPart* {
        m_at = at;
        return m_batch[at].found ? &m_batch[at] : nullptr;
    };
    // A search asks for the part it read last or the next one.
    if (m_at < m_batch.size() && m_batch[m_at].part == part) return answer(m_at);
    if (m_at + 1 < m_batch.size() && m_batch[m_at + 1].part == part) return answer(m_at + 1);
    const std::size_t count = m_order ? m_order->parts.size() : 0;
    const std::size_t next = m_start == SIZE_MAX ? SIZE_MAX : m_start + m_batch.size();
    const std::size_t at = next < count && m_order->parts[next] == part ? next : m_order ? m_order->Find(part) : 0;
    if (at < count && m_start != SIZE_MAX && at >= m_start && at < next) return answer(at - m_start);
    if (!IsUtf8(part)) return nullptr;
    if (at >= count) {
        // Not one of the search's parts: read by itself.
        m_start = SIZE_MAX;
        m_window = 0;
        if (!ReadWindow(SingleWindow(part), ServerWindow())) return nullptr;
        return answer(0);
    }
    // Windows grow while the reads follow the order, and start small after a jump.
    m_window = at == next ? std::min<std::size_t>(m_window * 2, kLargestRangeWindow) : kFirstBatch;
    m_start = at;
    if (!ReadWindow(MakeWindow(*m_order, at, m_window), Ahead(*m_order, at, m_window, kLargestRangeWindow)))
        return nullptr;
    return answer(0);
}

bool ServerPartsDatabase::ReadWindow(const ServerWindow& window, const ServerWindow& following) {
    m_batch.resize(window.parts.size());
    for (std::size_t i = 0; i < window.parts.size(); ++i) StartPdbPart(&m_batch[i], window.parts[i]);
    std::vector<unsigned> unordered(window.parts.size());
    std::string error;
    if (!ReadRange(*m_session, m_ahead, m_rangeSql, window, following, "the tables of " + m_schema, &error,
                   [&](std::size_t at, const PGresult* rows, int row) {
                       return TakePdbRow(&m_batch[at], RangeRow{rows, row}, &unordered[at]);
                   })) {
        Fault(error);
        return false;
    }
    for (std::size_t i = 0; i < window.parts.size(); ++i) FinishPdbPart(&m_batch[i], unordered[i]);
    return true;
}

bool ServerPartsDatabase::GatesOfSymbol(const char* part, const char* symbol, std::vector<std::string>* gates) {
    gates->clear();
    if (!Snapshot()) return false;
    if (!IsUtf8(part) || !IsUtf8(symbol)) return true;
    m_ahead.Settle();
    std::string error;
    const ServerResult rows = m_session->Execute(
        "SELECT \"gate\" FROM " + QualifiedName(m_schema, "pdb_symbol_gates") +
            " WHERE \"part_number\" = $1 AND \"symbol\" = $2 ORDER BY \"position\"",
        {part, symbol}, &error, true);
    if (!rows || !HasShape(rows.get(), {kText})) {
        Fault(rows ? m_session->Describe() + ": the symbol gates of " + m_schema + " changed their shape" : error);
        return false;
    }
    for (int r = 0; r < PQntuples(rows.get()); ++r) gates->push_back(Field(rows.get(), r, 0).Text().value_or(""));
    return true;
}

// ---- Library parts ----

ServerLibraryParts::~ServerLibraryParts() {
    m_ahead.Settle();
    if (!m_session) return;
    if (m_begun && !m_session->Lost()) m_session->End();
    m_library->GiveBack(std::move(m_session));
}

void ServerLibraryParts::Fault(const std::string& message) {
    m_ahead.Settle();
    m_parts.clear();
    m_order.reset();
    if (!m_failed) LogServerFault(message);
    m_failed = true;
}

bool ServerLibraryParts::Snapshot(const ServerPartOrder* order) {
    if (m_begun) return true;
    std::string error;
    if (!m_session) m_session = m_library->TakeSession(&error);
    if (!m_session) {
        Fault(error);
        return false;
    }
    // The search's own snapshot when it still lasts; otherwise one of this object's own.
    m_begun = (order != nullptr && m_session->BeginImported(order->snapshot, &error)) || m_session->Begin(&error);
    if (!m_begun) Fault(error);
    return m_begun;
}

bool ServerLibraryParts::Read(const ServerWindow& window, const ServerWindow& following) {
    std::string error;
    m_parts.assign(window.parts.size(), ServerLibPart());
    std::vector<unsigned> unordered(window.parts.size());
    if (!ReadRange(*m_session, m_ahead, LibRangeSql(), window, following, "the library's part tables", &error,
                   [&](std::size_t at, const PGresult* rows, int row) {
                       return TakeLibRow(&m_parts[at], RangeRow{rows, row}, &unordered[at]);
                   })) {
        Fault(error);
        return false;
    }
    for (std::size_t i = 0; i < window.parts.size(); ++i)
        for (int list = 0; list < 4; ++list)
            if (unordered[i] & (1u << list)) Reorder(m_parts[i].positions[list], m_parts[i].lists[list]);
    return true;
}

const ServerLibPart* ServerLibraryParts::Part(const char* part) {
    if (part == nullptr || m_failed) return nullptr;
    const std::string_view wanted(part);
    // A search asks for the part it read last or the next one; any other is looked for in the order.
    std::size_t at = SIZE_MAX;
    if (m_order) {
        const std::vector<std::string>& parts = m_order->parts;
        if (m_last < parts.size() && parts[m_last] == wanted)
            at = m_last;
        else if (m_last + 1 < parts.size() && parts[m_last + 1] == wanted)
            at = m_last + 1;
        else if (const std::size_t found = m_order->Find(wanted); found < parts.size())
            at = found;
        if (at != SIZE_MAX && at >= m_start && at < m_start + m_parts.size()) {
            m_last = at;
            return &m_parts[at - m_start];
        }
    } else if (!m_parts.empty() && m_single == wanted) {
        return &m_parts[0];
    }
    // The order of the search that holds the part, for this and the parts after it.
    std::shared_ptr<const ServerPartOrder> order = m_order;
    if (at == SIZE_MAX) {
        order = FindPartOrder(m_library->Text(), m_library->Serial(), wanted);
        if (order) at = order->Find(wanted);
    }
    if (!Snapshot(order.get())) return nullptr;
    if (!order) {
        m_order.reset();
        m_single = wanted;
        static const ServerLibPart kAbsent;
        if (!IsUtf8(wanted)) return &kAbsent;
        return Read(SingleWindow(wanted), ServerWindow()) ? &m_parts[0] : nullptr;
    }
    // Windows grow while the reads follow the order, and start small after a jump.
    const bool follows = order == m_order && at == m_start + m_parts.size();
    m_window = follows ? std::min<std::size_t>(m_window * 2, kLargestBatch) : kFirstBatch;
    m_order = std::move(order);
    m_start = m_last = at;
    if (!Read(MakeWindow(*m_order, at, m_window), Ahead(*m_order, at, m_window, kLargestBatch))) return nullptr;
    return &m_parts[0];
}

}  // namespace ffsplatform
