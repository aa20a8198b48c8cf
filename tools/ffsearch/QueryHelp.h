/*
 * Holds the user's description of the query language as one string constant, with no logic of its
 * own. The text states rules that the parser and the matcher follow: how terms join, what counts
 * as a quantity, which columns a term looks in and where words end. Nothing ties the text to that
 * code at build time, so a change to the grammar, the units or the technical columns needs the
 * matching change here.
 */
#pragma once

// The help text of the search query, the columns that terms look in and whole words; part of
// `ffsearch help search` and of the manual page.

namespace ffsearch {

// A raw literal keeps line breaks, quotes and backslashes as typed, so an escape shown in the text
// is printed with its backslash. It opens with a line break, which puts an empty line before the
// first heading. It ends at the first closing parenthesis directly followed by a double quote, so
// the text itself must not hold that pair. The constexpr pointer has internal linkage, so several
// source files can include this header without clashing.
constexpr const char* kQueryHelp = R"(
Query:
  The arguments before '--' are read together as one query, as in a search box. A row is
  written when every term of the query holds in it:
    nand gate             both words occur, each anywhere inside a cell
    '"nand gate"'         the phrase occurs as it stands, blanks included
    10k OR 4k7            one of the two; OR binds closer than the blank: a b OR c is a, and
                          b or c
    'x -obsolete'         x, and not obsolete; NOT obsolete is the same
    Value:10k             in the column Value only ('"Part Number":RES-0402' for a name that
                          holds blanks)
    'Value:="10k"'        the whole value is 10k, in any letter case
    'Value:>=9k'          a comparison: = < <= > >= and a quantity ('Tolerance:<=1%')
    Value:9k..11k         a range, both ends included; Value:..1u and Value:9k.. are open
  Grammar: query = clause...; clause = alternative [OR alternative]...; alternative = [- | NOT]
  term; term = [COLUMN:]VALUE; VALUE = word, "phrase", ="phrase", a comparison or a range. OR
  and NOT are keywords in capitals only. A column name without quotes begins with a letter, so
  1:1 is a word. Inside quotes \" and \\ stand for " and \. To search for text that the grammar
  would read otherwise (a colon after a name, a leading - = < >, '..'), quote it or give it
  with -e. A wrong query is an error that points at the offending character.

Quantities:
  A comparison holds for a value that is one quantity: a number (10, 0.1, .5) with an optional
  sign (+ - ±), SI prefix (p n u µ m k K M G) and unit (Ω or ohm, R, F, H, V, A, W, Hz, %,
  ppm), a blank allowed before the prefix; a prefix or unit letter may stand for the decimal
  point. So 10k, 10K, "10 kΩ" and 10000 are 10000; 4k7 is 4700; 0.1uF, 100nF and "100 n" are
  100 n; 3V3 is 3.3 V, 2R2 2.2 Ω, ±5% 5 %. Where filter and value both name a unit it must be
  the same (Value:>=1kΩ does not match "16 V"). A value such as "10k 1%" or "X7R" holds no
  quantity and never matches a comparison: Value:=100n finds 100nF and 0.1uF, not "100nF 50V".

Columns searched:
  A term without a column looks in every column but the technical ones, which hold machine
  data: Pins (pin numbers and types), Timestamp, Height, Underside Space, the place
  information and the duplicate marker; and not in values that are links (https://...,
  www....). A column shown with --columns is searched too, and a term with a column looks in
  that column whatever it holds. --all-columns looks in every column, --loaded only in the
  loaded ones (links included). --show-match names, in a column "Matched In", the columns
  that are not shown in which a term held.

Whole words (-w):
  A boundary falls at every character that is no letter, digit or mark ('_' too) and between a
  letter and a digit: 32.768kHz holds the words 32, 768 and kHz; Amplifier_Operational holds
  Amplifier; π120U30 holds π, 120, U and 30. So -w 10k finds "R 10k 0402" and 10k5, not 110k
  or 10kΩ.
)";

}  // namespace ffsearch
