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
constexpr const char* kFlags = "Flags";
constexpr const char* kNames = "Names";
constexpr const char* kAddresses = "Addresses";
constexpr const char* kRobotNames = "RobotNames";
constexpr const char* kColors = "Colors";
constexpr const char* kExcludedAreas = "ExcludedAreas";
constexpr const char* kTwitList = "TwitList";
constexpr const char* kCharset = "Charset";

}  // namespace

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
const char* const kAreaDefCodePage = "CodePage";
const char* const kAreaDefWriteUtf8 = "WriteUtf8";

// ---- TNameValueList ----

std::string TNameValueList::Value(const std::string& name) const
{
    for (const auto& kv : Items)
        if (SameTextAscii(kv.first, name)) return kv.second;
    return "";
}

bool TNameValueList::Has(const std::string& name) const
{
    for (const auto& kv : Items)
        if (SameTextAscii(kv.first, name)) return true;
    return false;
}

void TNameValueList::SetValue(const std::string& name, const std::string& value)
{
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
    const std::string v = Version();
    return v == "1.0.3.0" || v == "1.0.3.1" || v == "1.0.3.2";
}

void TConfiguration::Upgrade()
{
    // One replace of the file: an interrupted upgrade leaves the old file, which upgrades again.
    TIniUpdate update(ini_);
    ini_.WriteInteger(kExec, "ScanExecTime", ini_.ReadInteger(kFlags, "FlagsCreationTime", 2));
    ini_.WriteString(kExec, "NetProg", ini_.ReadString(kFlags, "NetFlag", ""));
    ini_.WriteString(kExec, "EchoProg", ini_.ReadString(kFlags, "EchoFlag", ""));
    ini_.EraseSection(kFlags);
    ini_.WriteBool(kInternet, "EnableInternet", ini_.ReadBool(kInternet, "EnableInet", false));
    ini_.DeleteKey(kInternet, "EnableInet");
    ini_.WriteBool(kMsgReader, "DetectURL", ini_.ReadBool(kMsgReader, "AutoURLDetect", false));
    ini_.DeleteKey(kMsgReader, "AutoURLDetect");
    ini_.WriteString(kMain, "Version", "1.0.3.3");
}

std::string TConfiguration::Version() const
{
    return ini_.ReadString(kMain, "Version", "");
}
void TConfiguration::SetVersion(const std::string& v)
{
    ini_.WriteString(kMain, "Version", v);
}
int TConfiguration::CfgType() const
{
    return ini_.ReadInteger(kPath, "CfgType", 0);
}
void TConfiguration::SetCfgType(int v)
{
    ini_.WriteInteger(kPath, "CfgType", v);
}
std::string TConfiguration::CfgPath() const
{
    return ini_.ReadString(kPath, "CfgPath", "");
}
void TConfiguration::SetCfgPath(const std::string& v)
{
    ini_.WriteString(kPath, "CfgPath", v);
}
std::string TConfiguration::EchoTossLog() const
{
    return ini_.ReadString(kPath, "EchoTossLog", "");
}
void TConfiguration::SetEchoTossLog(const std::string& v)
{
    ini_.WriteString(kPath, "EchoTossLog", v);
}
int TConfiguration::NdlIndexType() const
{
    return ini_.ReadInteger(kPath, "NdlIndexType", 0);
}
void TConfiguration::SetNdlIndexType(int v)
{
    ini_.WriteInteger(kPath, "NdlIndexType", v);
}
std::string TConfiguration::NdlPath() const
{
    return ini_.ReadString(kPath, "NdlPath", "");
}
void TConfiguration::SetNdlPath(const std::string& v)
{
    ini_.WriteString(kPath, "NdlPath", v);
}
std::string TConfiguration::NdlLists() const
{
    return ini_.ReadString(kPath, "NdlLists", "");
}
void TConfiguration::SetNdlLists(const std::string& v)
{
    ini_.WriteString(kPath, "NdlLists", v);
}
std::vector<std::string> TConfiguration::NdlListNames() const
{
    std::vector<std::string> names;
    const std::string text = NdlLists();
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        const size_t end = std::min(text.find_first_of(" \t", start), text.size());
        names.push_back(text.substr(start, end - start));
        at = end;
    }
    return names;
}
bool TConfiguration::DispLocalHigh() const
{
    return ini_.ReadBool(kMsgReader, "DispLocalHigh", true);
}
void TConfiguration::SetDispLocalHigh(bool v)
{
    ini_.WriteBool(kMsgReader, "DispLocalHigh", v);
}
bool TConfiguration::DispAutoNext() const
{
    return ini_.ReadBool(kMsgReader, "DispAutoNext", true);
}
void TConfiguration::SetDispAutoNext(bool v)
{
    ini_.WriteBool(kMsgReader, "DispAutoNext", v);
}
bool TConfiguration::PageDownReadsOn() const
{
    return ini_.ReadBool(kMsgReader, "PageDownReadsOn", true);
}
void TConfiguration::SetPageDownReadsOn(bool v)
{
    ini_.WriteBool(kMsgReader, "PageDownReadsOn", v);
}
bool TConfiguration::ReadOnNextArea() const
{
    return ini_.ReadBool(kMsgReader, "ReadOnNextArea", true);
}
void TConfiguration::SetReadOnNextArea(bool v)
{
    ini_.WriteBool(kMsgReader, "ReadOnNextArea", v);
}
std::string TConfiguration::OutputFile() const
{
    return ini_.ReadString(kMsgReader, "OutputFile", "");
}
void TConfiguration::SetOutputFile(const std::string& v)
{
    ini_.WriteString(kMsgReader, "OutputFile", v);
}
bool TConfiguration::DetectURL() const
{
    return ini_.ReadBool(kMsgReader, "DetectURL", true);
}
void TConfiguration::SetDetectURL(bool v)
{
    ini_.WriteBool(kMsgReader, "DetectURL", v);
}
std::string TConfiguration::Tagline() const
{
    return ini_.ReadString(kTemplates, "Tagline", "");
}
void TConfiguration::SetTagline(const std::string& v)
{
    ini_.WriteString(kTemplates, "Tagline", v);
}
std::string TConfiguration::Tearline() const
{
    return ini_.ReadString(kTemplates, "Tearline", "");
}
void TConfiguration::SetTearline(const std::string& v)
{
    ini_.WriteString(kTemplates, "Tearline", v);
}
std::string TConfiguration::Origin() const
{
    return ini_.ReadString(kTemplates, "Origin", "");
}
void TConfiguration::SetOrigin(const std::string& v)
{
    ini_.WriteString(kTemplates, "Origin", v);
}
bool TConfiguration::MarkQuotedTearOrigin() const
{
    return ini_.ReadBool(kMsgEditor, "MarkQuotedTearOrigin", false);
}
void TConfiguration::SetMarkQuotedTearOrigin(bool v)
{
    ini_.WriteBool(kMsgEditor, "MarkQuotedTearOrigin", v);
}
bool TConfiguration::ReplaceTypedCyrillic() const
{
    return ini_.ReadBool(kMsgEditor, "ReplaceTypedCyrillic", true);
}
void TConfiguration::SetReplaceTypedCyrillic(bool v)
{
    ini_.WriteBool(kMsgEditor, "ReplaceTypedCyrillic", v);
}
bool TConfiguration::EnableInternet() const
{
    return ini_.ReadBool(kInternet, "EnableInternet", true);
}
void TConfiguration::SetEnableInternet(bool v)
{
    ini_.WriteBool(kInternet, "EnableInternet", v);
}
std::string TConfiguration::InternetGate() const
{
    return ini_.ReadString(kInternet, "InternetGate", "");
}
void TConfiguration::SetInternetGate(const std::string& v)
{
    ini_.WriteString(kInternet, "InternetGate", v);
}
int TConfiguration::ScanExecTime() const
{
    return ini_.ReadInteger(kExec, "ScanExecTime", 2);
}
void TConfiguration::SetScanExecTime(int v)
{
    ini_.WriteInteger(kExec, "ScanExecTime", v);
}
std::string TConfiguration::NetProg() const
{
    return ini_.ReadString(kExec, "NetProg", "");
}
void TConfiguration::SetNetProg(const std::string& v)
{
    ini_.WriteString(kExec, "NetProg", v);
}
std::string TConfiguration::EchoProg() const
{
    return ini_.ReadString(kExec, "EchoProg", "");
}
void TConfiguration::SetEchoProg(const std::string& v)
{
    ini_.WriteString(kExec, "EchoProg", v);
}
std::string TConfiguration::RescanFlag() const
{
    return ini_.ReadString(kExec, "RescanFlag", "");
}
void TConfiguration::SetRescanFlag(const std::string& v)
{
    ini_.WriteString(kExec, "RescanFlag", v);
}
std::string TConfiguration::SortType() const
{
    return ini_.ReadString(kAreaList, "SortType", "");
}
void TConfiguration::SetSortType(const std::string& v)
{
    ini_.WriteString(kAreaList, "SortType", v);
}
int TConfiguration::ArealistType() const
{
    return ini_.ReadInteger(kAreaList, "ArealistType", 2);
}
void TConfiguration::SetArealistType(int v)
{
    ini_.WriteInteger(kAreaList, "ArealistType", v);
}
std::string TConfiguration::DefaultCodePage() const
{
    return ini_.ReadString(kCharset, "CodePage", "CP866");
}
void TConfiguration::SetDefaultCodePage(const std::string& v)
{
    ini_.WriteString(kCharset, "CodePage", v);
}
std::string TConfiguration::IbmPcCodePage() const
{
    return ini_.ReadString(kCharset, "IBMPC", "CP437");
}
void TConfiguration::SetIbmPcCodePage(const std::string& v)
{
    ini_.WriteString(kCharset, "IBMPC", v);
}

bool TConfiguration::ShowIcons() const
{
    return ini_.ReadBool(kAreaList, "ShowIcons", true);
}
void TConfiguration::SetShowIcons(bool v)
{
    ini_.WriteBool(kAreaList, "ShowIcons", v);
}
bool TConfiguration::NotifyPersonal() const
{
    return ini_.ReadBool(kAreaList, "NotifyPersonal", true);
}
void TConfiguration::SetNotifyPersonal(bool v)
{
    ini_.WriteBool(kAreaList, "NotifyPersonal", v);
}

TStringList TConfiguration::ReadList(const std::string& section) const
{
    // The count of keys with a value gives the length; the entries are the keys "0", "1", ...
    // so a gap in the numbering shortens nothing but leaves an empty entry.
    const auto values = ini_.ReadSectionValues(section);
    int n = 0;
    for (const auto& kv : values)
        if (!kv.second.empty()) ++n;
    n = std::min(n, kMaxListEntries);
    TStringList list;
    for (int i = 0; i < n; ++i) {
        const std::string key = std::to_string(i);
        std::string value;
        for (const auto& kv : values) {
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
    if (ini_.SectionExists(kRobotNames))
        RobotNames = ReadList(kRobotNames);
    else
        RobotNames = {"areafix", "allfix"};
    Colors.Clear();
    for (const auto& kv : ini_.ReadSectionValues(kColors))
        if (!kv.second.empty()) Colors.Items.push_back(kv);
    for (const TColorDefault& d : ColorDefaults)
        if (Colors.Value(d.Name).empty()) Colors.SetValue(d.Name, d.Value);
    ExcludedAreas = ReadList(kExcludedAreas);
    TwitList = ReadList(kTwitList);
    const std::string defAttr = ini_.ReadString(kMsgEditor, "DefAttr", "Loc");
    DefaultAttr = TMsgAttrs();
    for (int i = 0; i < kDefAttrBits; ++i)
        if (defAttr.find(ftn::MsgAttrInfo[i].Label) != std::string::npos)
            DefaultAttr.Include(static_cast<TMsgAttr>(i));
}

void TConfiguration::WriteList(const std::string& section, const TStringList& list)
{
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
    ini_.EraseSection(kColors);
    for (const auto& kv : Colors.Items) ini_.WriteString(kColors, kv.first, kv.second);
    WriteList(kExcludedAreas, ExcludedAreas);
    WriteList(kTwitList, TwitList);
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
    result.Kind = entry.empty() || entry[0] == '|' ? 0 : entry[0];
    const size_t bar = entry.find('|');
    if (bar != std::string::npos) result.Text = entry.substr(bar + 1);
    return result;
}

std::string JoinTwitEntry(const TTwitEntry& entry)
{
    return std::string(1, entry.Kind) + "|" + entry.Text;
}

void ReadAreaDef(const TIniFile& areaDefs, const std::string& areaName, TAreaInfo& info)
{
    if (!areaDefs.SectionExists(areaName)) return;
    // One read of the section gives the five values as one state of the file.
    const auto values = areaDefs.ReadSectionValues(areaName);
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
    if (configuration.CfgType() == ftn::ctFidoConfig) return areas.EchoTossLog();
    return configuration.EchoTossLog();
}

void TExtCfg::StoreVersion(TConfiguration& configuration) const
{
    configuration.SetVersion(VersionInfo.FileVersion);
}

}  // namespace kestro
