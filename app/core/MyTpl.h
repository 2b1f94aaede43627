// The template macros and the builder of a message's raw text.
//
// Everything the macros read comes from one record, TTemplateSource, which the editor window
// fills from its fields, the writing context, the configuration, the area list and the version
// information before it asks for a text. Tests fill the same record directly. No widget and no
// Qt type is involved.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "OrigMsgInfo.h"
#include "TplOld.h"
#include "Version.h"

namespace ftn {
class TAreaList;
}

namespace kestro {

class TConfiguration;
class TExtCfg;

// What the area list tells about one area.
struct TAreaRef {
    std::string Name;  // the tag as the tosser configuration writes it
    std::string Description;
};

struct TTemplateSource {
    // The writing context: the name and address written under, and the lines of the template
    // file, the candidate taglines and the candidate origins.
    std::string FromName;
    std::string FromAddr;
    std::vector<std::string> TemplateLines;
    std::vector<std::string> Taglines;
    std::vector<std::string> Origins;

    // The editor: its mode, the tag of the area it writes into, its To name, To address and
    // Subject fields, and the record of the source message.
    TEditorMode Mode = TEditorMode::New;
    std::string TargetArea;
    std::string ToName;
    std::string ToAddr;
    std::string Subject;
    TOrigMsgInfo OrigMsg;

    // The configuration: the tearline text and the names of mail robots, and whether a quoted
    // tearline and origin are marked ("-+-", " + Origin:").
    std::string Tearline;
    std::vector<std::string> RobotNames{"areafix", "allfix"};
    bool MarkQuotedTearOrigin = false;

    // The program's version information.
    TVersionInfo Version = VersionInfo;

    // The area list: fills `area` and returns true when an area of that tag (any letter case)
    // exists. When unset, or for an unknown tag, the tag stands for itself without description.
    std::function<bool(const std::string& tag, TAreaRef& area)> FindArea;

    // Draws a number from 0 to count - 1 (count is at least 1) for the choice of tagline and
    // origin. When unset, a generator seeded from the clock is used, anew for every text.
    std::function<size_t(size_t count)> Random;
};

// Fills what the profile provides: the five fields of the writing context, the configured
// tearline and robot names, and a look-up of areas in `areas`, which must outlive the source. The
// editor adds its own part: Mode, TargetArea, ToName, ToAddr, Subject and OrigMsg.
void FillFromProfile(TTemplateSource& source, const TExtCfg& context,
                     const TConfiguration& configuration, const ftn::TAreaList& areas);

// The 29 macro tokens in registration order, so CName is number 1 and Version number 29.
std::span<const ftn::TTokenParams> MacroTokens();

// The first and the second blank-separated word of a text (runs of blanks count as one, leading
// blanks are skipped); empty when there is no such word. The text is not changed.
std::string FirstWordOf(const std::string& text);
std::string SecondWordOf(const std::string& text);

// The date and time parts of a written-date text such as "01 Jun 1998  10:00:00": the
// characters from the first up to the fifth before the first colon, and the five characters
// from two before that colon. Both count characters, not bytes; empty without a colon.
std::string WrittenDate(const std::string& written);
std::string WrittenTime(const std::string& written);

// " * Origin: " + origin + " (" + address + ")", the origin cut to 65 - length(address)
// characters when origin, address and 3 exceed 67 characters.
std::string OriginLine(const std::string& origin, const std::string& address);

// Expands the template lines (when includeTemplate) and the closing lines (when
// addClosingLines: an empty line, a tagline when includeTemplate, the tearline and the origin
// line) with the macro tokens. Raises ETplError as the engine does.
std::vector<std::string> BuildTemplateText(const TTemplateSource& source, bool includeTemplate,
                                           bool addClosingLines);

}  // namespace kestro
