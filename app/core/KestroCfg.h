// The configuration store of a profile: its "kestro.ini" with the lists and colours read at
// start, the per-area settings of "AreaDef.ini", the writing context, and the tests that
// recognise the user's own names and addresses.
//
// The store uses no window and no Qt type: texts are UTF-8 std::string, as in the library.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "AreaInfo.h"
#include "AreaList.h"
#include "IniFile.h"
#include "MsgBase.h"

namespace kestro {

// An ordered list of name=value entries; names are compared without regard to ASCII case.
class TNameValueList {
public:
    // The value of the entry, or "" when there is none.
    std::string Value(const std::string& name) const;
    bool Has(const std::string& name) const;
    // Replaces the entry's value, or appends the entry.
    void SetValue(const std::string& name, const std::string& value);
    void Clear() { Items.clear(); }
    int Count() const { return static_cast<int>(Items.size()); }

    std::vector<std::pair<std::string, std::string>> Items;
};

// MsgEditor/DefAttr lists the attributes by their labels (ftn::MsgAttrInfo); it keeps bits 0
// to 23.
constexpr int kDefAttrBits = 24;

// The colours of the Colors section and their defaults (decimal numbers of 00BBGGRRh colours),
// in the order Load completes them: NormalText, Kludges, Quoting, Origin, Background,
// AreaListText, AreaListBG.
struct TColorDefault {
    const char* Name;
    const char* Value;
};
extern const TColorDefault ColorDefaults[7];

// The values of Exec/ScanExecTime.
enum TScanExecTime { setAfterProgramExit = 0, setAfterEchoExit = 1, setNone = 2 };

// A single value of "kestro.ini": where it is kept, what kind of value it is and what it reads
// as when the file has none. Settings lists them all; every reader and writer of a single value
// (the windows, Preferences, the tests) names its entry: `Bool(settings::ShowIcons)`.
struct TSetting {
    enum TKind { skText, skInt, skBool };
    const char* Section;
    const char* Ident;
    TKind Kind;
    const char* DefaultText;  // of a text
    int DefaultInt;           // of a number, and of a boolean (1 true, 0 false)
};
namespace settings {
extern const TSetting Version;  // Main/Version, empty when never configured
// Path: the area configuration, 0..5 as TCfgType, and where it is.
extern const TSetting CfgType, CfgPath;
// Path/EchoTossLog: the file the tosser reads the echo areas to scan from, for the kinds of
// configuration that do not name one themselves; empty for none.
extern const TSetting EchoTossLog;
// Path/NdlIndexType: 0 T-Mail, 1 SF-Mail, 2 Argus, 3 raw lists; and the nodelist folder.
extern const TSetting NdlIndexType, NdlPath;
// Path/NdlLists: the raw nodelist and point lists, names or wildcards ("NODELIST.*") in
// NdlPath or absolute, separated by blanks; TConfiguration::NdlListNames gives them one by one.
extern const TSetting NdlLists;
extern const TSetting DispLocalHigh, DispAutoNext;
// MsgReader/PageDownReadsOn: Page Down at the end of a message's text shows the next one.
extern const TSetting PageDownReadsOn;
// MsgReader/ReadOnNextArea: reading on past an area's end (after "Exit area?") opens the next
// area with unread mail.
extern const TSetting ReadOnNextArea;
extern const TSetting OutputFile, DetectURL, SpellLanguage;
// MsgEditor/MarkQuotedTearOrigin (off by default): a quoted tearline is written "-+-" and a
// quoted origin " + Origin:".
extern const TSetting MarkQuotedTearOrigin;
// MsgEditor/ReplaceTypedCyrillic (on by default): the editor types the Latin H and p for the
// Cyrillic capital EN and small ER.
extern const TSetting ReplaceTypedCyrillic;
extern const TSetting Tagline, Tearline, Origin, EnableInternet, InternetGate;
extern const TSetting ScanExecTime;  // TScanExecTime
extern const TSetting NetProg, EchoProg, RescanFlag;
extern const TSetting SortType;      // letters of SortModes in priority order
extern const TSetting ArealistType;  // 0 "New", 1 "Last", other: the column shows "0"
extern const TSetting ShowIcons;
// AreaList/NotifyPersonal (on by default): announce new mail to the user on the desktop.
extern const TSetting NotifyPersonal;
// Charset/CodePage: the set of messages that name none in areas without a set of their own,
// and of new messages there ("CP866").
extern const TSetting DefaultCodePage;
// Charset/IBMPC: the set a CHRS kludge "IBMPC" stands for ("CP437").
extern const TSetting IbmPcCodePage;
}  // namespace settings
// Every single value, in the order of the file's sections.
extern const TSetting* const Settings[31];

class TConfiguration {
public:
    // A list section holds at most this many entries (its index is 8 bits wide).
    static constexpr int kMaxListEntries = 256;

    // Opens the profile's "kestro.ini" (the full file name); a missing file reads as all
    // defaults and is created by the first write. Files of versions 1.0.3.0 to 1.0.3.2 are
    // upgraded at once. The lists start empty until Load.
    explicit TConfiguration(const std::string& fileName);
    TConfiguration(const TConfiguration&) = delete;
    TConfiguration& operator=(const TConfiguration&) = delete;

    ftn::TIniFile& Ini() { return ini_; }
    const std::string& FileName() const { return ini_.FileName(); }

    // ---- single values: each read goes to the file, each write is in the file at once ----
    // Any value of the table Settings by its entry; a missing or unreadable value reads as the
    // entry's default.
    std::string Text(const TSetting& setting) const;
    int Int(const TSetting& setting) const;
    bool Bool(const TSetting& setting) const;
    void SetText(const TSetting& setting, const std::string& value);
    void SetInt(const TSetting& setting, int value);
    void SetBool(const TSetting& setting, bool value);
    // The entries of NdlLists one by one.
    std::vector<std::string> NdlListNames() const;

    // True when Main/Version is exactly "1.0.3.0", "1.0.3.1" or "1.0.3.2".
    bool NeedsUpgrade() const;

    // Fills the lists, Colors and DefaultAttr from the file.
    void Load();
    // Writes the lists, Colors and DefaultAttr to the file, in one replace of the file. Raises
    // EInOutError when it cannot be written; the file then stays as it was.
    void Save();

    // Names holds the text (compared without regard to case, Latin and Cyrillic letters alike).
    bool IsMyName(const std::string& text) const;
    // Addresses holds the text (compared without regard to case).
    bool IsMyAddress(const std::string& text) const;

    ftn::TStringList Names;      // the first entry is the current user
    ftn::TStringList Addresses;  // the first entry is the default address
    ftn::TStringList RobotNames;
    TNameValueList Colors;
    ftn::TStringList ExcludedAreas;
    ftn::TStringList TwitList;  // "N|name", "A|address", "S|subject"
    ftn::TMsgAttrs DefaultAttr;

private:
    void Upgrade();
    ftn::TStringList ReadList(const std::string& section) const;
    void WriteList(const std::string& section, const ftn::TStringList& list);

    ftn::TIniFile ini_;
};

// The sort modes of the area list: the letter SortType stores and the caption Preferences
// shows, in the order Preferences lists them.
struct TSortMode {
    char Letter;
    const char* Caption;
};
extern const TSortMode SortModes[6];
// The mode of a letter of SortType; nullptr for a letter that names none.
const TSortMode* SortModeOfLetter(char letter);
// The mode with that caption (any ASCII case); nullptr when none has it.
const TSortMode* SortModeOfCaption(const std::string& caption);

// An entry of TwitList: a kind letter ('N' a name, 'A' an address, 'S' a subject), "|" and
// the text.
struct TTwitEntry {
    char Kind = 0;  // 0 for an entry without a kind letter
    std::string Text;
};
// The entry split at its first "|"; without one the text is empty.
TTwitEntry SplitTwitEntry(const std::string& entry);
std::string JoinTwitEntry(const TTwitEntry& entry);

// The keys of an area's section in "AreaDef.ini".
extern const char* const kAreaDefTemplateName;  // "TemplateName"
extern const char* const kAreaDefAreaReplyTo;   // "AreaReplyTo"
extern const char* const kAreaDefSysOpName;     // "SysOpName"
extern const char* const kAreaDefTearline;      // "Tearline"
extern const char* const kAreaDefOrigin;        // "Origin"
extern const char* const kAreaDefCodePage;      // "CodePage": the area's set, empty for the default
extern const char* const kAreaDefWriteUtf8;     // "WriteUtf8": new messages in UTF-8, "1" or "0"

// When `areaDefs` has a section named like the area (any case), copies its TemplateName,
// AreaReplyTo, SysOpName, Tearline and Origin into `info` (a missing key as empty); without such
// a section `info` keeps what it had.
void ReadAreaDef(const ftn::TIniFile& areaDefs, const std::string& areaName, ftn::TAreaInfo& info);

// The echo toss log to name the echo areas in after writing to them: the one a fidoconfig names
// (read into `areas`), else, for the other kinds, the profile's EchoTossLog setting; "" for none.
std::string EchoTossLogPath(const TConfiguration& configuration, const ftn::TAreaList& areas);

// The writing context: who writes the current message, and the template, taglines and origins
// in use.
class TExtCfg {
public:
    // The entries of Names and Addresses that stand for the user when nothing else chooses:
    // the first of each (message bases get the name number as their user number).
    int NameNo = 0;
    int AddrNo = 0;
    std::string FromName;
    std::string FromAddr;
    ftn::TStringList TemplateLines;
    ftn::TStringList Taglines;
    ftn::TStringList Origins;

    // Writes the program's FileVersion as Main/Version of the configuration.
    void StoreVersion(TConfiguration& configuration) const;
};

}  // namespace kestro
