// The starting text of a message in the editor: the expanded template sorted by its section
// words for the editor's mode, the closing lines, and the source message quoted (replies and
// comments), copied (forwards) or appended (changes), with the place of the caret.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "MyTpl.h"
#include "OrigMsgInfo.h"

namespace kestro {

struct TMessageText {
    std::vector<std::string> Lines;
    // The caret: 0-based line and character column, and the same place as a count of
    // characters from the start of the text with one character for each line end.
    size_t CaretLine = 0;
    size_t CaretCol = 0;
    size_t CaretOffset = 0;
};

// A quoted line is cut at this many characters before the prefix is added.
constexpr size_t kQuoteWidth = 75;
// A source line whose first ">" is among this many first characters is quoted already.
constexpr size_t kQuotedWithin = 7;

// The first characters of the blank-separated words of a name, taken only from words that begin
// with an ASCII letter or a Cyrillic letter from U+0410 to U+044F.
std::string Initials(const std::string& name);
// " " + initials + "> ".
std::string QuotePrefix(const std::string& name);

// The name is one of the robot names (letter case not regarded, for all letters).
bool IsRobotName(const std::vector<std::string>& robotNames, const std::string& name);

// Applies the section words of a template line for a mode: the line as it stays (section word
// removed where the word asks for that) or nothing when the line is dropped.
std::optional<std::string> SortTemplateLine(TEditorMode mode, bool srcFromMe,
                                            const std::string& line);

// The quoted form of source lines for a reply or comment to `fromName` (without the empty line
// that the assembly adds after it): kludge marks become "@", lines quoted already get one more
// ">", the others are wrapped at 75 characters and prefixed. With `markTearOrigin` the source's
// own tearline ("---" alone or followed by a blank) is quoted as "-+-" and its origin line
// (" * Origin:") as " + Origin:", so that no scanner takes them for the new message's.
std::vector<std::string> QuoteLines(const std::vector<std::string>& source,
                                    const std::string& fromName, bool markTearOrigin = false);

// Builds the starting text of the editor from the source record. Raises ETplError from the
// template engine before anything is built.
TMessageText BuildMessageText(const TTemplateSource& source);

}  // namespace kestro
