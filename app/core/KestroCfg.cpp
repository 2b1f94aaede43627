/*
 * Keeps a profile's configuration in its ini file. Single values are read and written directly
 * through a TSetting entry, while the lists, Colors and DefaultAttr live in memory between Load
 * and Save. The constructor first brings an old file up to date, so later reads find the current
 * keys. Load has to come before Save, because Save rewrites whole sections from memory and would
 * replace stored lists with empty ones. The free functions look up sort modes, split and join twit
 * entries, and choose per-area values and the toss log.
 */
#include "KestroCfg.h"

#include <algorithm>

#include "FidoAddr.h"
#include "FtnUtil.h"
#include "Version.h"

namespace kestro {

using namespace ftn;

namespace {

// Sections and keys of "kestro.ini".
constexpr const char* kMain = "Main";
constexpr const char* kPath = "Path";
constexpr const char* kMsgReader = "MsgReader";
constexpr const char* kMsgEditor = "MsgEditor";
constexpr const char* kTemplates = "Templates";
constexpr const char* kInternet = "Internet";
constexpr const char* kExec = "Exec";
constexpr const char* kAreaList = "AreaList";
// Upgrade alone uses this section: it moves the three values to Exec and then erases it.
constexpr const char* kFlags = "Flags";
constexpr const char* kNames = "Names";
constexpr const char* kAddresses = "Addresses";
constexpr const char* kRobotNames = "RobotNames";
constexpr const char* kColors = "Colors";
constexpr const char* kExcludedAreas = "ExcludedAreas";
constexpr const char* kTwitList = "TwitList";
constexpr const char* kCharset = "Charset";

}  // namespace

// Decimal numbers with blue in the high byte and red in the low one: 128 is 000080h, a dark red,
// and 32768 is 008000h, a green. Load fills in from here each colour the file leaves out or empty.
const TColorDefault ColorDefaults[7] = {
    {"NormalText", "0"},        {"Kludges", "8421504"},     {"Quoting", "128"},
    {"Origin", "32768"},        {"Background", "16777215"}, {"AreaListText", "0"},
    {"AreaListBG", "16777215"},
};

const char* const kAreaDefTemplateName = "TemplateName";
const char* const kAreaDefAreaReplyTo = "AreaReplyTo";
const char* const kAreaDefSysOpName = "SysOpName";
const char* const kAreaDefTearline = "Tearline";
const char* const kAreaDefOrigin = "Origin";
// ReadAreaDef copies neither this key nor WriteUtf8 into the area info.
const char* const kAreaDefCodePage = "CodePage";
const char* const kAreaDefWriteUtf8 = "WriteUtf8";

// ---- TNameValueList ----

std::string TNameValueList::Value(const std::string& name) const
{
    // The first match wins, so of two entries with the same name the later one is hidden. Load
    // appends to Items directly and does not filter such duplicates.
    for (const auto& kv : Items)
        if (SameTextAscii(kv.first, name)) return kv.second;
    return "";
}

// Tells an entry with an empty value from a missing one; Value returns "" for both.
bool TNameValueList::Has(const std::string& name) const
{
    for (const auto& kv : Items)
        if (SameTextAscii(kv.first, name)) return true;
    return false;
}

void TNameValueList::SetValue(const std::string& name, const std::string& value)
{
    // Changes the same entry that Value finds, the first match, and leaves it in its place, so the
    // order of the list survives an edit.
    for (auto& kv : Items) {
        if (SameTextAscii(kv.first, name)) {
            kv.second = value;
            return;
        }
    }
    Items.emplace_back(name, value);
}

// ---- TConfiguration ----

TConfiguration::TConfiguration(const std::string& fileName) : ini_(fileName)
{
    if (NeedsUpgrade()) Upgrade();
}

bool TConfiguration::NeedsUpgrade() const
{
    const std::string v = Text(settings::Version);
    return v == "1.0.3.0" || v == "1.0.3.1" || v == "1.0.3.2";
}

void TConfiguration::Upgrade()
{
    // One replace of the file: an interrupted upgrade leaves the old file, which upgrades again.
    TIniUpdate update(ini_);
    // Each old value has to be read before its key or section is deleted below. The fallback 2 is
    // setNone, the same default as settings::ScanExecTime.
    ini_.WriteInteger(kExec, "ScanExecTime", ini_.ReadInteger(kFlags, "FlagsCreationTime", 2));
    ini_.WriteString(kExec, "NetProg", ini_.ReadString(kFlags, "NetFlag", ""));
    ini_.WriteString(kExec, "EchoProg", ini_.ReadString(kFlags, "EchoFlag", ""));
    ini_.EraseSection(kFlags);
    // A missing old key counts as false here, although settings::EnableInternet defaults to true.
    // An upgraded file therefore gets an explicit "off" instead of falling to the new default;
    // DetectURL below is treated the same way.
    ini_.WriteBool(kInternet, "EnableInternet", ini_.ReadBool(kInternet, "EnableInet", false));
    ini_.DeleteKey(kInternet, "EnableInet");
    ini_.WriteBool(kMsgReader, "DetectURL", ini_.ReadBool(kMsgReader, "AutoURLDetect", false));
    ini_.DeleteKey(kMsgReader, "AutoURLDetect");
    ini_.WriteString(kMain, "Version", "1.0.3.3");
}

namespace settings {
// The last two fields are the defaults: the text one serves Text, the number serves Int and Bool.
// The other one has no effect.
const TSetting Version{kMain, "Version", TSetting::skText, "", 0};
const TSetting CfgType{kPath, "CfgType", TSetting::skInt, "", 0};
const TSetting CfgPath{kPath, "CfgPath", TSetting::skText, "", 0};
const TSetting EchoTossLog{kPath, "EchoTossLog", TSetting::skText, "", 0};
const TSetting NdlIndexType{kPath, "NdlIndexType", TSetting::skInt, "", 0};
const TSetting NdlPath{kPath, "NdlPath", TSetting::skText, "", 0};
const TSetting NdlLists{kPath, "NdlLists", TSetting::skText, "", 0};
const TSetting DispLocalHigh{kMsgReader, "DispLocalHigh", TSetting::skBool, "", 1};
const TSetting DispAutoNext{kMsgReader, "DispAutoNext", TSetting::skBool, "", 1};
const TSetting PageDownReadsOn{kMsgReader, "PageDownReadsOn", TSetting::skBool, "", 1};
const TSetting ReadOnNextArea{kMsgReader, "ReadOnNextArea", TSetting::skBool, "", 1};
const TSetting OutputFile{kMsgReader, "OutputFile", TSetting::skText, "", 0};
const TSetting DetectURL{kMsgReader, "DetectURL", TSetting::skBool, "", 1};
const TSetting SpellLanguage{kMsgEditor, "SpellLanguage", TSetting::skText, "", 0};
// The one boolean in the table that is off when the file has no value.
const TSetting MarkQuotedTearOrigin{kMsgEditor, "MarkQuotedTearOrigin", TSetting::skBool, "", 0};
const TSetting ReplaceTypedCyrillic{kMsgEditor, "ReplaceTypedCyrillic", TSetting::skBool, "", 1};
const TSetting Tagline{kTemplates, "Tagline", TSetting::skText, "", 0};
const TSetting Tearline{kTemplates, "Tearline", TSetting::skText, "", 0};
const TSetting Origin{kTemplates, "Origin", TSetting::skText, "", 0};
const TSetting EnableInternet{kInternet, "EnableInternet", TSetting::skBool, "", 1};
const TSetting InternetGate{kInternet, "InternetGate", TSetting::skText, "", 0};
const TSetting ScanExecTime{kExec, "ScanExecTime", TSetting::skInt, "", 2};
const TSetting NetProg{kExec, "NetProg", TSetting::skText, "", 0};
const TSetting EchoProg{kExec, "EchoProg", TSetting::skText, "", 0};
const TSetting RescanFlag{kExec, "RescanFlag", TSetting::skText, "", 0};
const TSetting SortType{kAreaList, "SortType", TSetting::skText, "", 0};
// The default 2 is neither "New" (0) nor "Last" (1), so the column shows "0".
const TSetting ArealistType{kAreaList, "ArealistType", TSetting::skInt, "", 2};
const TSetting ShowIcons{kAreaList, "ShowIcons", TSetting::skBool, "", 1};
const TSetting NotifyPersonal{kAreaList, "NotifyPersonal", TSetting::skBool, "", 1};
const TSetting DefaultCodePage{kCharset, "CodePage", TSetting::skText, "CP866", 0};
const TSetting IbmPcCodePage{kCharset, "IBMPC", TSetting::skText, "CP437", 0};
}  // namespace settings

// A new setting needs a line here as well as its definition, and the bound raised both here and in
// the header. A bound larger than the list would leave null pointers at the end for code that
// walks the table.
const TSetting* const Settings[31] = {
    &settings::Version,
    &settings::CfgType,
    &settings::CfgPath,
    &settings::EchoTossLog,
    &settings::NdlIndexType,
    &settings::NdlPath,
    &settings::NdlLists,
    &settings::DispLocalHigh,
    &settings::DispAutoNext,
    &settings::PageDownReadsOn,
    &settings::ReadOnNextArea,
    &settings::OutputFile,
    &settings::DetectURL,
    &settings::SpellLanguage,
    &settings::MarkQuotedTearOrigin,
    &settings::ReplaceTypedCyrillic,
    &settings::Tagline,
    &settings::Tearline,
    &settings::Origin,
    &settings::EnableInternet,
    &settings::InternetGate,
    &settings::ScanExecTime,
    &settings::NetProg,
    &settings::EchoProg,
    &settings::RescanFlag,
    &settings::SortType,
    &settings::ArealistType,
    &settings::ShowIcons,
    &settings::NotifyPersonal,
    &settings::DefaultCodePage,
    &settings::IbmPcCodePage,
};

// The accessors do not look at Kind: the caller has to pick the one that fits. Int on a text
// setting such as DefaultCodePage would fall back to DefaultInt, 0, and not to "CP866".
std::string TConfiguration::Text(const TSetting& setting) const
{
    return ini_.ReadString(setting.Section, setting.Ident, setting.DefaultText);
}

int TConfiguration::Int(const TSetting& setting) const
{
    return ini_.ReadInteger(setting.Section, setting.Ident, setting.DefaultInt);
}

bool TConfiguration::Bool(const TSetting& setting) const
{
    return ini_.ReadBool(setting.Section, setting.Ident, setting.DefaultInt != 0);
}

// The setters do not check Kind either, so the caller must choose the one matching the entry.
void TConfiguration::SetText(const TSetting& setting, const std::string& value)
{
    ini_.WriteString(setting.Section, setting.Ident, value);
}

void TConfiguration::SetInt(const TSetting& setting, int value)
{
    ini_.WriteInteger(setting.Section, setting.Ident, value);
}

void TConfiguration::SetBool(const TSetting& setting, bool value)
{
    ini_.WriteBool(setting.Section, setting.Ident, value);
}

std::vector<std::string> TConfiguration::NdlListNames() const
{
    std::vector<std::string> names;
    const std::string text = Text(settings::NdlLists);
    size_t at = 0;
    // For "NODELIST.* POINT.1" the first pass takes positions 0 to 9 and sets at to 10; the second
    // starts at 11 and ends at the text's size, 18.
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(" \t", at);
        // Only blanks are left, so trailing ones add no empty name.
        if (start == std::string::npos) break;
        // With no blank after the last name the search gives npos, the largest size_t, which min
        // turns into the end of the text.
        const size_t end = std::min(text.find_first_of(" \t", start), text.size());
        names.push_back(text.substr(start, end - start));
        at = end;
    }
    return names;
}

TStringList TConfiguration::ReadList(const std::string& section) const
{
    // The count of keys with a value gives the length; the entries are the keys "0", "1", ...
    // so a gap in the numbering shortens nothing but leaves an empty entry.
    const auto values = ini_.ReadSectionValues(section);
    int n = 0;
    for (const auto& kv : values)
        if (!kv.second.empty()) ++n;
    // The same limit as in WriteList, so the highest key read is "255".
    n = std::min(n, kMaxListEntries);
    TStringList list;
    for (int i = 0; i < n; ++i) {
        const std::string key = std::to_string(i);
        std::string value;
        for (const auto& kv : values) {
            // Keys must match exactly, so "00" is not entry 0; of repeated keys the first one
            // counts.
            if (kv.first == key) {
                value = kv.second;
                break;
            }
        }
        list.push_back(std::move(value));
    }
    return list;
}

void TConfiguration::Load()
{
    Names = ReadList(kNames);
    Addresses = ReadList(kAddresses);
    // The test is for the section and not for entries: an existing but empty section gives an
    // empty list, and the two defaults apply only when the section is absent.
    if (ini_.SectionExists(kRobotNames))
        RobotNames = ReadList(kRobotNames);
    else
        RobotNames = {"areafix", "allfix"};
    // The loop below appends, so without this a second Load would double the colours.
    Colors.Clear();
    for (const auto& kv : ini_.ReadSectionValues(kColors))
        if (!kv.second.empty()) Colors.Items.push_back(kv);
    // Entries with an empty value were skipped above, so they get their default here too. Defaults
    // are appended after the file's own entries, in table order; names outside the table stay in
    // Colors and are written back by Save.
    for (const TColorDefault& d : ColorDefaults)
        if (Colors.Value(d.Name).empty()) Colors.SetValue(d.Name, d.Value);
    ExcludedAreas = ReadList(kExcludedAreas);
    TwitList = ReadList(kTwitList);
    // A label counts wherever it occurs in the text, with its exact letter case; the separators
    // between labels play no part.
    const std::string defAttr = ini_.ReadString(kMsgEditor, "DefAttr", "Loc");
    DefaultAttr = TMsgAttrs();
    for (int i = 0; i < kDefAttrBits; ++i)
        if (defAttr.find(ftn::MsgAttrInfo[i].Label) != std::string::npos)
            DefaultAttr.Include(static_cast<TMsgAttr>(i));
}

void TConfiguration::WriteList(const std::string& section, const TStringList& list)
{
    // Without this a list cut from five entries to three would leave the old keys "3" and "4" in
    // the file, and ReadList would bring them back.
    ini_.EraseSection(section);
    const size_t n = std::min(list.size(), static_cast<size_t>(kMaxListEntries));
    for (size_t i = 0; i < n; ++i) ini_.WriteString(section, std::to_string(i), list[i]);
}

void TConfiguration::Save()
{
    TIniUpdate update(ini_);
    WriteList(kNames, Names);
    WriteList(kAddresses, Addresses);
    WriteList(kRobotNames, RobotNames);
    // Without its section the robot names would come back as "areafix", "allfix" at the next
    // start; an empty section keeps the user's empty list.
    if (RobotNames.empty()) ini_.AddSection(kRobotNames);
    // Erased first so that a colour no longer in Colors also leaves the file.
    ini_.EraseSection(kColors);
    for (const auto& kv : Colors.Items) ini_.WriteString(kColors, kv.first, kv.second);
    WriteList(kExcludedAreas, ExcludedAreas);
    WriteList(kTwitList, TwitList);
    // Every label gets a comma in front, the first included, so Loc alone is stored as ",Loc".
    // Load searches for labels and is not disturbed by it.
    std::string defAttr;
    for (int i = 0; i < kDefAttrBits; ++i)
        if (DefaultAttr.Has(static_cast<TMsgAttr>(i)))
            defAttr += std::string(",") + ftn::MsgAttrInfo[i].Label;
    ini_.WriteString(kMsgEditor, "DefAttr", defAttr);
}

bool TConfiguration::IsMyName(const std::string& text) const
{
    return std::any_of(Names.begin(), Names.end(),
                       [&](const std::string& n) { return SameTextUtf8(n, text); });
}

bool TConfiguration::IsMyAddress(const std::string& text) const
{
    // Addresses are compared as text and not parsed: "2:5020/1" does not match a stored
    // "2:5020/1.0".
    return std::any_of(Addresses.begin(), Addresses.end(),
                       [&](const std::string& a) { return SameTextUtf8(a, text); });
}

const TSortMode SortModes[6] = {{'A', "Sort by AKA"},
                                {'D', "Sort by Description"},
                                {'E', "Sort by EchoID"},
                                {'G', "Sort by Group"},
                                {'T', "Sort by Type (net, local, echo)"},
                                {'U', "Sort by Unread messages"}};

const TSortMode* SortModeOfLetter(char letter)
{
    // The letter's case counts: 'a' gives nullptr. The result points into the static table, so the
    // caller never frees it.
    for (const TSortMode& mode : SortModes)
        if (mode.Letter == letter) return &mode;
    return nullptr;
}

const TSortMode* SortModeOfCaption(const std::string& caption)
{
    for (const TSortMode& mode : SortModes)
        if (SameTextAscii(mode.Caption, caption)) return &mode;
    return nullptr;
}

TTwitEntry SplitTwitEntry(const std::string& entry)
{
    TTwitEntry result;
    // "S|a|b" gives kind 'S' and text "a|b"; "|x" gives kind 0 and text "x"; "Spam" gives kind 'S'
    // and an empty text, since it has no bar.
    result.Kind = entry.empty() || entry[0] == '|' ? 0 : entry[0];
    const size_t bar = entry.find('|');
    if (bar != std::string::npos) result.Text = entry.substr(bar + 1);
    return result;
}

std::string JoinTwitEntry(const TTwitEntry& entry)
{
    // For an entry with a kind letter this reverses SplitTwitEntry, even when the text holds bars,
    // because the split stops at the first one.
    return std::string(1, entry.Kind) + "|" + entry.Text;
}

void ReadAreaDef(const TIniFile& areaDefs, const std::string& areaName, TAreaInfo& info)
{
    if (!areaDefs.SectionExists(areaName)) return;
    // One read of the section gives the five values as one state of the file.
    const auto values = areaDefs.ReadSectionValues(areaName);
    // The final return builds a std::string because both returns must have the same type for the
    // lambda's deduced result.
    auto value = [&](const char* key) {
        for (const auto& kv : values)
            if (SameTextAscii(kv.first, key)) return kv.second;
        return std::string();
    };
    info.TemplateName = value(kAreaDefTemplateName);
    info.AreaReplyTo = value(kAreaDefAreaReplyTo);
    info.SysOpName = value(kAreaDefSysOpName);
    info.Tearline = value(kAreaDefTearline);
    info.Origin = value(kAreaDefOrigin);
}

// ---- TExtCfg ----

std::string EchoTossLogPath(const TConfiguration& configuration, const ftn::TAreaList& areas)
{
    // For a fidoconfig the answer is final: when it names no log, the profile's setting is not
    // used instead.
    if (configuration.Int(settings::CfgType) == ftn::ctFidoConfig) return areas.EchoTossLog();
    return configuration.Text(settings::EchoTossLog);
}

void TExtCfg::StoreVersion(TConfiguration& configuration) const
{
    // The constructor has already tested the old version by the time a configuration can be passed
    // here, so overwriting it does not skip an upgrade.
    configuration.SetText(settings::Version, VersionInfo.FileVersion);
}

}  // namespace kestro
