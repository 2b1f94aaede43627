// The query language of the full-text search and its translation into an FTS5 match
// expression with SQL filters.
//
//   word          every word must occur (letter case and accents ignored)
//   a OR b        either of the two (words, phrases or fields; OR in capitals)
//   word*         a word that begins so
//   "a phrase"    the words in this order, side by side
//   -word         the word (or -"phrase", -from:...) must not occur
//   from:x to:x subj:x
//                 the word, prefix or "phrase" in the sender (name or address), the recipient
//                 or the subject
//   area:GLOB     the area's tag matches, letter case ignored, * and ? as wildcards; several
//                 area: give any of them, -area: leaves areas out
//   since:DATE before:DATE
//                 written on or after the day, or before it (YYYY-MM-DD, YYYY-MM or YYYY)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Exception.h"

namespace search {

// A query that cannot be read; the text says where and why, for the user.
class EQueryError : public ftn::Exception {
public:
    using ftn::Exception::Exception;
};

struct TQuery {
    // The FTS5 expression every hit matches; empty when the query has no positive word.
    std::string Match;
    // The FTS5 expression no hit matches (the excluded words joined by OR); empty for none.
    // Used on its own only when Match is empty: otherwise it is part of Match already.
    std::string Exclude;
    // GLOB patterns in upper case over the upper-case area tag: a hit's area matches one of
    // Areas (when any are given) and none of NotAreas.
    std::vector<std::string> Areas;
    std::vector<std::string> NotAreas;
    // Written on or after Since and before Before, in seconds since 1970 of the message's own
    // (local) date; 0 for no bound.
    int64_t Since = 0;
    int64_t Before = 0;
};

// Parses the query; raises EQueryError for bad input (an unclosed quote, an empty field, a
// wrong date, nothing to search for).
TQuery ParseQuery(std::string_view text);

// The text of a word or phrase as an FTS5 string (in double quotes, inner quotes doubled).
std::string FtsString(std::string_view text);

}  // namespace search
