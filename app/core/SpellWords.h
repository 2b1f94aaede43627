// What of a message text is checked for spelling, worked out without a window: the lines that are
// left alone (quotes, kludges, tearline, origin, SEEN-BY), the words of a line, and the form a word
// is checked in when it mixes Latin and Cyrillic letters.
//
// Lines are UTF-16 (as the editor's text blocks hold them), so that word positions are positions
// in the editor's text without a conversion; the words to check are UTF-8 for the checker.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// A word of a line: its place in the line (UTF-16 units) and its text in the form the checker is
// asked about (UTF-8, lookalike letters of the other script replaced, see SpellForm).
struct TSpellWord {
    int Start = 0;
    int Length = 0;
    std::string Text;
};

// The script a dictionary's language writes: Cyrillic for Russian, Ukrainian, Belarusian,
// Bulgarian, Serbian and Macedonian tags ("ru_RU", "uk", ...), Latin for every other tag.
enum class TSpellScript { Latin, Cyrillic };
TSpellScript ScriptOfLanguage(std::string_view languageTag);

// True when a line of the text is not checked at all: a quoted line (its first ">" within the
// first eight characters), a kludge (0x01 first), a SEEN-BY line, the tearline ("---" alone or
// followed by a blank) and an origin line (" * Origin:").
bool IsUncheckedLine(std::u16string_view line);

// The words of a line that are checked, in order. A word is a run of letters, with apostrophes
// (' and U+2019) between letters kept inside it; hyphens split words. Left out: words with
// digits, words in capitals only, words of one letter, web and mail addresses (a run of
// non-blanks holding "://", starting with "www." or holding "@"), FTN addresses and every word of
// a script that the language does not write (a Latin word in a Russian text: a name or a term).
std::vector<TSpellWord> SpellWords(std::u16string_view line, TSpellScript script);

// A word that mixes Latin and Cyrillic letters is checked as the letters it looks like in the
// language's script (Latin "H" and "p" typed for Cyrillic "Н" and "р", or a typing slip): each
// lookalike of the other script is replaced; a letter without a lookalike stays, so such a word
// still fails the check. Words of one script come back unchanged.
std::u16string SpellForm(std::u16string_view word, TSpellScript script);

}  // namespace kestro
