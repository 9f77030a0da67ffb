// Program loading: program text into the definitions table.
#pragma once
#include <cstdint>

#include "core/terms/cell.h"
#include "core/terms/cellmaps.h"
#include "core/terms/program_state.h"
#include "support/fields.h"
#include "support/report.h"
#include "support/containers.h"

// Checks, splits and parses the text; stores the main expression under the
// empty name and every definition under its name.  The report's type is
// "check" when nothing was wrong.  The prelude must have been loaded: it
// gave every built-in name its placeholder definition already.
report program_load(str text);
void program_load(report* out, str text);

// Gives the back-quote leaves of the term, function part first, the
// smallest line numbers left in the bag (one each, removed from the bag).
void build_number_quotes(const value& term, numbag& lines);
// The bag of line numbers of the back-quotes of a raw text that stand
// outside square brackets.
numbag quote_lines_of(const str& text);

// ---- shared with run-time loading ------------------------------------------

// The pieces of a program text that passed the bracket check, read in text
// order.  Its back-quotes are counted by line in the text as given; the text
// is then squeezed and split at its top-level commas, and each piece is
// parsed and given the lines of its back-quotes before anything looks at it.
struct program_pieces {
  numbag lines;    // lines not given out yet
  str text;        // the squeezed text
  poslist commas;  // the commas in front of the pieces not read yet

  explicit program_pieces(str raw);
  ~program_pieces();
  program_pieces(const program_pieces&) = delete;
  program_pieces& operator=(const program_pieces&) = delete;
};
// The main expression: the piece before the first comma, read first.
value pieces_main(program_pieces& p);
// The next piece and its position in the squeezed text (past the comma and
// the blanks behind it); false when none is left.
bool pieces_next(program_pieces& p, value& term, int64_t& pos);
// True when every back-quote counted was given its line.
inline bool pieces_all_numbered(const program_pieces& p) { return p.lines.begin() == nullptr; }

// A piece that defines a name: name\body, or the marked form name()\body.
struct definition_piece {
  str key;  // the name, unbracketed
  value body;
  bool marked = false;
};
// The definition that a piece makes; false for a piece of another shape or
// with a name that cannot be defined: such a piece is skipped silently.
bool definition_piece_read(const value& term, definition_piece& out);
// Stores a definition in the table, the marked form as (I body), and keeps
// the marked names in step: a marked definition adds its key, a plain one
// takes it out.  A later piece of the same name thus replaces the earlier
// one, its form included.
void definition_piece_store(definition_piece d, program_tables& tables);
// The position of a piece as reports show it: five base-64 digits, clamped
// to what they can spell.
str piece_position_text(int64_t pos);
// Sets the type, say, vip and tip of a report; its way stays.
void report_fill(report& r, const char* type, str say, str vip, str tip);
// report_fill, for a check that has failed: always false.
bool report_failed(report& r, const char* type, str say, str vip = str(), str tip = str());
// The report of a piece that defines a one-letter lower-case name.
void piece_lower_report(report& r, const str& key, int64_t pos);
