// The editor's rules that need no window: the caption of each mode, the crosspost lines, the
// choice of the sender address, the cuts of the header fields, the lists of the writing context
// that a setting or a file gives, and the line rules of the text area for quoted text.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FidoAddr.h"
#include "MsgBase.h"
#include "OrigMsgInfo.h"

namespace kestro {

class TExtCfg;

// The caption the editor shows after the area tag in each mode (" - Reply" and so on).
const char* EditorCaption(TEditorMode mode);

// The header fields of a stored message hold this many characters.
constexpr size_t kMaxNameChars = 36;
constexpr size_t kMaxSubjectChars = 72;
// The first `count` characters (not bytes) of a UTF-8 text.
std::string CutChars(const std::string& text, size_t count);

// ---- crossposting ----

// What the crosspost lines of a text ask for.
struct TCrosspost {
    // The text with every crosspost line removed and, when an area was named, the lines
    // "* Crossposted in " + area for the target area and every copy area, at the place of the
    // topmost crosspost line.
    std::vector<std::string> Lines;
    // The areas to write a copy into, in order, each named once and the target area never:
    // the crosspost lines from the top down, within one line from its last word to its first.
    std::vector<std::string> CopyAreas;
};

// A line whose upper-case form begins with "XC: " is a crosspost line.
bool IsCrosspostLine(const std::string& line);

// The crosspost lines of the text are removed; their words (upper case) that `isArea` accepts
// name areas, the others are ignored. Names are compared without regard to ASCII case, as the
// area list compares them.
TCrosspost ApplyCrosspost(const std::vector<std::string>& lines, const std::string& targetArea,
                          const std::function<bool(const std::string& word)>& isArea);

// ---- the sender address ----

// The position in `addresses` of the first address of the highest match level above 0 against
// `match` (ftn::AddrMatchLevel, short forms completed from `defaultAddr`, which may be null), or
// -1 when none scores above 0. Empty entries and entries that are no address are passed over; a
// `match` that is no address matches nothing.
int BestAka(const std::vector<std::string>& addresses, const std::string& match,
            const ftn::TFidoAddr* defaultAddr);

// ---- preparing a message ----

// What the editor is prepared from: the reader's request and the target area's settings.
struct TDraftRequest {
    TEditorMode Mode = TEditorMode::New;
    ftn::TAreaStyle AreaStyle = ftn::asLocal;
    const ftn::TFidoAddr* Aka = nullptr;  // the target area's address
    std::string TemplateChoice;           // chosen in the reader, empty for none
    std::string AreaTemplate;             // the area's TemplateName setting
    std::string AreaSysOpName;            // the area's SysOpName setting
    std::string FromName, FromAddr;       // the reader's sender fields (Change mode)
    std::string ToName, ToAddr;           // the reader's recipient fields
    ftn::TMsgAttrs SrcAttr;               // the attributes of the changed message
};
// What the editor starts with. A sender field without a value is left as the list makes it.
struct TDraftStart {
    std::string TemplateName;
    ftn::TMsgAttrs Attr{ftn::maLocal};
    std::string ToName;         // in echomail "All" when the reader gave none
    bool FocusSubject = false;  // the Subject field takes the focus, else the To name field
    std::optional<std::string> FromName, FromAddr;
};
// The decisions of opening the editor: the template (the reader's choice, else the area's, else
// "Kestro.Tpl"), the starting attributes (the changed message's, else `defaultAttr`), the
// recipient and the focus, and the sender: the name the area gives, else the one written under
// last; the address nearest the recipient in a netmail answer, else nearest the area's address,
// else the one written under last. A change keeps the sender the reader gave. The writing
// context `context` (may be null) takes the name and the address chosen, as it is kept between
// messages.
TDraftStart PrepareDraft(const TDraftRequest& request, const std::vector<std::string>& names,
                         const std::vector<std::string>& addresses, ftn::TMsgAttrs defaultAttr,
                         TExtCfg* context);

// ---- the lists of the writing context ----

// The lines of a text file ("\n" or "\r\n" line ends, no empty last line for a final line end);
// false when the file cannot be read, and then `lines` is not touched.
bool ReadLinesFile(const std::string& path, std::vector<std::string>& lines);

// Spares reading a list file again while it has not changed: the lines are kept by file name
// with the file's modification time and size, and handed out as a copy, so that whatever else
// writes the list in between, loading gives the lines of the file.
class TListFileCache {
public:
    // Fills `lines` with the file's lines; false (and `lines` untouched) when it cannot be read.
    bool Load(const std::string& path, std::vector<std::string>& lines);
    void Clear() { entries_.clear(); }
    // How many times a file was actually read (for the tests).
    int Reads = 0;

private:
    struct TEntry {
        int64_t ModTime = -1;
        int64_t Size = -1;
        std::vector<std::string> Lines;
    };
    std::map<std::string, TEntry> entries_;
};

// Fills a list from the Tagline or Origin setting: an empty setting gives an empty list; a
// setting that begins with "!" names a file (in `profileDir` when the name has no folder part)
// whose lines become the list, and when it cannot be read the list keeps its content; any
// other setting is the list's one line.
void LoadListSetting(const std::string& setting, const std::string& profileDir,
                     std::vector<std::string>& list, TListFileCache& cache);

// ---- the text area's rules for quoted lines ----

// The text before the first ">" of a line, the whole line when it has none.
std::string QuoteHead(const std::string& line);
// The first characters of a line up to and including its second blank; empty when it has
// fewer than two blanks.
std::string UpToSecondBlank(const std::string& line);

// Delete at the end of `line` (not empty) with `next` following it: when both lines have the
// same text before their first ">", `next` loses its prefix (up to and including its second
// blank) and `line` gets a final blank, so that joining the two continues the quote. False,
// with both lines unchanged, when the rule does not apply.
bool PrepareQuoteJoin(std::string& line, std::string& next);

// Enter in a line: the prefix the new line gets when the line holds a ">" anywhere (its first
// characters up to and including the second blank), else empty.
std::string QuoteContinuation(const std::string& line);

// The two typed letters the text area replaces: the Cyrillic capital EN by the Latin H and the
// Cyrillic small ER by the Latin p. Any other character comes back as it is.
char32_t ReplaceTypedLetter(char32_t c);

}  // namespace kestro
