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
// as when the file has none. Settings lists them all; the configuration store and the
// Preferences dialog read and write them through these entries.
struct TSetting {
    enum TKind { skText, skInt, skBool };
    const char* Section;
    const char* Ident;
    TKind Kind;
    const char* DefaultText;  // of a text
    int DefaultInt;           // of a number, and of a boolean (1 true, 0 false)
};
namespace settings {
extern const TSetting Version, CfgType, CfgPath, EchoTossLog, NdlIndexType, NdlPath, NdlLists,
    DispLocalHigh, DispAutoNext, PageDownReadsOn, ReadOnNextArea, OutputFile, DetectURL,
    SpellLanguage, MarkQuotedTearOrigin, ReplaceTypedCyrillic, Tagline, Tearline, Origin,
    EnableInternet, InternetGate, ScanExecTime, NetProg, EchoProg, RescanFlag, SortType,
    ArealistType, ShowIcons, NotifyPersonal, DefaultCodePage, IbmPcCodePage;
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
    // The same by name, for the code that reads one value.
    std::string Version() const
    {
        return Text(settings::Version);
    }  // Main/Version, empty when never configured
    void SetVersion(const std::string& value) { SetText(settings::Version, value); }
    int CfgType() const { return Int(settings::CfgType); }  // Path/CfgType, 0..5 as TCfgType
    void SetCfgType(int value) { SetInt(settings::CfgType, value); }
    std::string CfgPath() const { return Text(settings::CfgPath); }
    void SetCfgPath(const std::string& value) { SetText(settings::CfgPath, value); }
    // Path/EchoTossLog: the file the tosser reads the echo areas to scan from, for the kinds of
    // configuration that do not name one themselves; empty for none.
    std::string EchoTossLog() const { return Text(settings::EchoTossLog); }
    void SetEchoTossLog(const std::string& value) { SetText(settings::EchoTossLog, value); }
    // Path/NdlIndexType: 0 T-Mail, 1 SF-Mail, 2 Argus, 3 raw lists.
    int NdlIndexType() const { return Int(settings::NdlIndexType); }
    void SetNdlIndexType(int value) { SetInt(settings::NdlIndexType, value); }
    std::string NdlPath() const { return Text(settings::NdlPath); }
    void SetNdlPath(const std::string& value) { SetText(settings::NdlPath, value); }
    // Path/NdlLists: the raw nodelist and point lists, names or wildcards ("NODELIST.*") in
    // NdlPath or absolute, separated by blanks; NdlListNames gives them one by one.
    std::string NdlLists() const { return Text(settings::NdlLists); }
    void SetNdlLists(const std::string& value) { SetText(settings::NdlLists, value); }
    std::vector<std::string> NdlListNames() const;
    bool DispLocalHigh() const { return Bool(settings::DispLocalHigh); }
    void SetDispLocalHigh(bool value) { SetBool(settings::DispLocalHigh, value); }
    bool DispAutoNext() const { return Bool(settings::DispAutoNext); }
    void SetDispAutoNext(bool value) { SetBool(settings::DispAutoNext, value); }
    // MsgReader/PageDownReadsOn: Page Down at the end of a message's text shows the next one.
    bool PageDownReadsOn() const { return Bool(settings::PageDownReadsOn); }
    void SetPageDownReadsOn(bool value) { SetBool(settings::PageDownReadsOn, value); }
    // MsgReader/ReadOnNextArea: reading on past an area's end (after "Exit area?") opens the next
    // area with unread mail.
    bool ReadOnNextArea() const { return Bool(settings::ReadOnNextArea); }
    void SetReadOnNextArea(bool value) { SetBool(settings::ReadOnNextArea, value); }
    std::string OutputFile() const { return Text(settings::OutputFile); }
    void SetOutputFile(const std::string& value) { SetText(settings::OutputFile, value); }
    bool DetectURL() const { return Bool(settings::DetectURL); }
    void SetDetectURL(bool value) { SetBool(settings::DetectURL, value); }
    // MsgEditor/MarkQuotedTearOrigin (off by default): a quoted tearline is written "-+-" and a
    // quoted origin " + Origin:".
    bool MarkQuotedTearOrigin() const { return Bool(settings::MarkQuotedTearOrigin); }
    void SetMarkQuotedTearOrigin(bool value) { SetBool(settings::MarkQuotedTearOrigin, value); }
    // MsgEditor/ReplaceTypedCyrillic (on by default): the editor types the Latin H and p for the
    // Cyrillic capital EN and small ER.
    bool ReplaceTypedCyrillic() const { return Bool(settings::ReplaceTypedCyrillic); }
    void SetReplaceTypedCyrillic(bool value) { SetBool(settings::ReplaceTypedCyrillic, value); }
    std::string Tagline() const { return Text(settings::Tagline); }
    void SetTagline(const std::string& value) { SetText(settings::Tagline, value); }
    std::string Tearline() const { return Text(settings::Tearline); }
    void SetTearline(const std::string& value) { SetText(settings::Tearline, value); }
    std::string Origin() const { return Text(settings::Origin); }
    void SetOrigin(const std::string& value) { SetText(settings::Origin, value); }
    bool EnableInternet() const { return Bool(settings::EnableInternet); }
    void SetEnableInternet(bool value) { SetBool(settings::EnableInternet, value); }
    std::string InternetGate() const { return Text(settings::InternetGate); }
    void SetInternetGate(const std::string& value) { SetText(settings::InternetGate, value); }
    int ScanExecTime() const { return Int(settings::ScanExecTime); }  // TScanExecTime
    void SetScanExecTime(int value) { SetInt(settings::ScanExecTime, value); }
    std::string NetProg() const { return Text(settings::NetProg); }
    void SetNetProg(const std::string& value) { SetText(settings::NetProg, value); }
    std::string EchoProg() const { return Text(settings::EchoProg); }
    void SetEchoProg(const std::string& value) { SetText(settings::EchoProg, value); }
    std::string RescanFlag() const { return Text(settings::RescanFlag); }
    void SetRescanFlag(const std::string& value) { SetText(settings::RescanFlag, value); }
    std::string SortType() const
    {
        return Text(settings::SortType);
    }  // letters of SortModes in priority order
    void SetSortType(const std::string& value) { SetText(settings::SortType, value); }
    int ArealistType() const
    {
        return Int(settings::ArealistType);
    }  // 0 "New", 1 "Last", other: the column shows "0"
    void SetArealistType(int value) { SetInt(settings::ArealistType, value); }
    bool ShowIcons() const { return Bool(settings::ShowIcons); }
    void SetShowIcons(bool value) { SetBool(settings::ShowIcons, value); }
    // Announce new mail to the user on the desktop (AreaList/NotifyPersonal, default on).
    bool NotifyPersonal() const { return Bool(settings::NotifyPersonal); }
    void SetNotifyPersonal(bool value) { SetBool(settings::NotifyPersonal, value); }
    // Charset/CodePage: the set of messages that name none in areas without a set of their own,
    // and of new messages there ("CP866").
    std::string DefaultCodePage() const { return Text(settings::DefaultCodePage); }
    void SetDefaultCodePage(const std::string& value) { SetText(settings::DefaultCodePage, value); }
    // Charset/IBMPC: the set a CHRS kludge "IBMPC" stands for ("CP437").
    std::string IbmPcCodePage() const { return Text(settings::IbmPcCodePage); }
    void SetIbmPcCodePage(const std::string& value) { SetText(settings::IbmPcCodePage, value); }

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
