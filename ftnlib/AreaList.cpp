#include "AreaList.h"

#include <algorithm>
#include <cstdlib>

#include "AddrList.h"
#include "ByteCursor.h"
#include "CrashMailCfg.h"
#include "FidoConfig.h"
#include "FileIO.h"
#include "FtnUtil.h"

namespace ftn {

namespace {

constexpr const char* kUnit = "AreaList";

// The lines of a text file without their line ends.
std::vector<std::string> ReadTextLines(const std::string& fileName)
{
    std::string data;
    if (!ReadWholeFile(fileName, data))
        throw EAreaListError(Format("Cannot open %s", fileName.c_str()));
    std::vector<std::string> lines;
    // Editors on other systems may start a text file with a UTF-8 byte order mark; it is no
    // part of the first line's first word.
    size_t pos = data.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The words of a line separated by runs of spaces and tabs.
std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// FASTECHO.CFG, revision 6: the fixed header, the system address records of extension block 7
// and the part of an area record that is read.
constexpr size_t kFeHeaderSize = 4644;
constexpr size_t kFeNetmailPath = 12, kFeNodeCount = 6, kFeAreaCount = 8, kFeAddrCount = 3250,
                 kFeAreaRecSize = 4630, kFeNodeRecSize = 4638, kFeExtSize = 4640;
// The paths of this file are fields of 56 bytes, as the path field of an area record shows.
constexpr size_t kFePathWidth = 56;
constexpr uint16_t kFeAddrBlock = 7;
constexpr size_t kFeAddrRecSize = 42, kFeAddrDomain = 8;
constexpr size_t kFeAreaUsed = 192;
constexpr size_t kFeAreaName = 0, kFeAreaAka = 60, kFeAreaGroup = 61, kFeAreaFlags = 62,
                 kFeAreaPath = 82, kFeAreaDesc = 138;

std::string CutWord(std::string& text, bool trace)
{
    for (char& c : text)
        if (c == '\t') c = ' ';
    const size_t space = text.find(' ');
    std::string word;
    if (space == std::string::npos) {
        word = std::move(text);
        text.clear();
        return word;
    }
    const size_t quote = text.find('"');
    if (quote != std::string::npos && quote < space) {
        const size_t close = text.find('"', quote + 1);
        if (close == std::string::npos) {
            if (trace) DebugLogFmt("FirstWord: unmatched quotes in %s", text.c_str());
            word = std::move(text);
            text.clear();
            return word;
        }
        word = text.substr(0, close + 1);
        text = TrimLeft(text.substr(close + 1));
        return word;
    }
    word = text.substr(0, space);
    text = TrimLeft(text.substr(space + 1));
    return word;
}

// True when one of the words of the line is the option -0. The text "-0" inside a path, a tag
// or a quoted description is no option.
bool HasPassthroughOption(std::string line)
{
    while (!line.empty())
        if (CutWord(line, false) == "-0") return true;
    return false;
}

}  // namespace

const char* CfgDefaultFileName(int kind)
{
    switch (kind) {
        case ctAreasBbs:
            return "AREAS.BBS";
        case ctFastEcho:
            return "FASTECHO.CFG";
        case ctSquish:
            return "SQUISH.CFG";
        case ctEcholist:
            return "ECHOLIST.TXT";
        case ctFidoConfig:
            return "config";
        case ctCrashMail:
            return "crashmail.prefs";
    }
    return nullptr;
}

std::string ResolveCfgPath(const std::string& cfgPath, int kind)
{
    if (!cfgPath.empty()) return cfgPath;
    if (kind == ctFidoConfig) return FidoConfigDefaultPath();
    if (kind == ctCrashMail) return CrashMailCfgDefaultPath();
    return "";
}

TArea::TArea(std::string name, std::string description, std::string path, TMsgBaseStyle style,
             TAreaStyle areaStyle, std::string group, const TFidoAddr* aka)
    : Name(std::move(name)),
      Description(std::move(description)),
      Path(std::move(path)),
      Style(style),
      AreaStyle(areaStyle),
      Group(std::move(group))
{
    if (aka) Aka.Assign(aka);
}

TAreaList::TAreaList() : codePage_(&TCodePage::Default()) {}

std::string TAreaList::FromOem(const std::string& text) const
{
    return codePage_ ? codePage_->ToUtf8(text) : text;
}

TArea* TAreaList::GetArea(int index) const
{
    if (index < 0 || index >= Count())
        throw EAreaListError(Format("TAreaList.GetArea: index %d out of range", index));
    return items_[static_cast<size_t>(index)].second.get();
}

void TAreaList::Add(std::unique_ptr<TArea> area)
{
    FTN_ASSERT(area != nullptr && !area->Name.empty(), kUnit);
    std::string key = UpperAscii(area->Name);
    if (index_.count(key)) {
        DebugLogFmt("TAreaList.Add: overwriting area %s", area->Name.c_str());
        for (auto it = items_.begin(); it != items_.end(); ++it) {
            if (it->first == key) {
                items_.erase(it);
                break;
            }
        }
    }
    index_[key] = area.get();
    items_.emplace_back(std::move(key), std::move(area));
}

TArea* TAreaList::FindArea(const std::string& name) const
{
    auto it = index_.find(UpperAscii(name));
    return it == index_.end() ? nullptr : it->second;
}

void TAreaList::Clear()
{
    index_.clear();
    items_.clear();
    warnings_.clear();
    echoTossLog_.clear();
    tosserLockFile_.clear();
    sysopName_.clear();
}

void TAreaList::LoadConfig(const std::string& path, int kind)
{
    FTN_ASSERT(!path.empty(), kUnit);
    const char* defaultName = CfgDefaultFileName(kind);
    if (!defaultName) return;
    std::string fileName = path;
    if (fileName.back() == '/') fileName += defaultName;
    // The Linux tossers' configurations are named as files; a folder named without its trailing
    // "/" stands for the file of the usual name in it all the same.
    if ((kind == ctFidoConfig || kind == ctCrashMail) && DirectoryExists(fileName))
        fileName = JoinPath(fileName, defaultName);
    // Unix tossers write their files in lower case; an existing file is taken whatever the
    // case of its name.
    if (!FileExists(fileName)) {
        const std::string found =
            FindFileNoCase(ExtractFileDir(fileName), ExtractFileName(fileName));
        if (!found.empty()) fileName = found;
    }
    switch (kind) {
        case ctAreasBbs:
            ReadAreasBbs(fileName);
            break;
        case ctFastEcho:
            ReadFastEchoCfg(fileName);
            break;
        case ctSquish:
            ReadSquishCfg(fileName);
            break;
        case ctEcholist:
            ReadEcholist(fileName);
            break;
        case ctFidoConfig:
            ReadFidoConfig(fileName);
            break;
        case ctCrashMail:
            ReadCrashMailCfg(fileName);
            break;
    }
}

void TAreaList::ReadAreasBbs(const std::string& fileName)
{
    bool firstLine = true;
    int lineNo = 0;
    for (const std::string& raw : ReadTextLines(fileName)) {
        ++lineNo;
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == 'P') continue;
        // The first line of an AREAS.BBS traditionally names the system, with the sysop's name
        // after a "!" ("My BBS ! John Doe"); tossers write it first (crashexport writes
        // "Default origin ! Sysop"). It is no area: read as one it would give a bogus area, or,
        // as a single word, stop the reading before any area. An area line has a "!" only as
        // the JAM mark in front of its path, so a first line with a "!" further on is that line.
        const bool isFirst = firstLine;
        firstLine = false;
        if (isFirst && line.find('!', 1) != std::string::npos) continue;
        std::vector<std::string> words = SplitWords(line);
        std::string path = words[0];
        TMsgBaseStyle style = msOpus;
        if (path[0] == '$') {
            path.erase(0, 1);
            style = msSquish;
        } else if (path[0] == '!') {
            path.erase(0, 1);
            style = msJAM;
        } else if ((path[0] >= '0' && path[0] <= '9') || path[0] == '#') {
            // A digit starts a line of node addresses; "#" in place of a path marks a
            // passthrough area, which has no message base to read.
            continue;
        }
        const TAreaStyle areaStyle = style == msOpus ? asNetmail : asEcho;
        // A line of one word has no area name; the reading stops there with the line's place.
        if (words.size() < 2 || words[1].empty())
            throw EAreaListError(Format("%s:%d: the area has no name", fileName.c_str(), lineNo));
        Add(std::make_unique<TArea>(words[1], "", path, style, areaStyle, "A", DefaultAka()));
    }
}

void TAreaList::ReadFastEchoCfg(const std::string& fileName)
{
    std::string data;
    if (!ReadWholeFile(fileName, data))
        throw EAreaListError(Format("Cannot open %s", fileName.c_str()));
    TByteCursor<EAreaListError> c(data, Format("Damaged FASTECHO.CFG %s", fileName.c_str()));

    // The revision decides the layout of everything else, so it is checked first.
    const uint16_t revision = c.U16();
    if (revision != 6) throw EAreaListError(Format("Unknown FASTECHO.CFG revision %d", revision));
    if (data.size() < kFeHeaderSize) c.Fail();
    c.Seek(kFeNodeCount);
    const uint16_t nodeCount = c.U16();
    c.Seek(kFeAreaCount);
    const uint16_t areaCount = c.U16();
    c.Seek(kFeNetmailPath);
    const std::string netmailPath = c.ZString(kFePathWidth);
    c.Seek(kFeAddrCount);
    const uint8_t addrCount = c.U8();
    c.Seek(kFeAreaRecSize);
    const uint16_t areaRecSize = c.U16();
    c.Seek(kFeNodeRecSize);
    const uint16_t nodeRecSize = c.U16();
    c.Seek(kFeExtSize);
    const uint32_t extSize = c.U32();

    // The extension blocks. Each block is skipped by its declared length, also the address
    // block, so that a block of addresses with room to spare cannot shift the blocks after it.
    TAddrList addrs;
    uint64_t counted = 0;
    uint64_t blockPos = kFeHeaderSize;
    while (counted < extSize) {
        if (blockPos > data.size()) c.Fail();
        c.Seek(static_cast<size_t>(blockPos));
        const uint16_t type = c.U16();
        const uint32_t length = c.U32();
        if (type == kFeAddrBlock) {
            for (unsigned i = 0; i < addrCount; ++i) {
                const size_t rec = c.Pos();
                TFidoAddr a;
                a.Zone = c.I16();
                a.Net = c.I16();
                a.Node = c.I16();
                a.Point = c.I16();
                c.Seek(rec + kFeAddrDomain);
                a.Domain = c.ZString(kFeAddrRecSize - kFeAddrDomain);
                addrs.Add(&a);
            }
        }
        counted += static_cast<uint64_t>(length) + 6;
        blockPos += static_cast<uint64_t>(length) + 6;
    }

    // All area records must lie within the file before any area is taken.
    const uint64_t firstArea = kFeHeaderSize + static_cast<uint64_t>(extSize) +
                               static_cast<uint64_t>(nodeCount) * nodeRecSize;
    if (areaCount > 0 && areaRecSize < kFeAreaUsed) c.Fail();
    if (firstArea + static_cast<uint64_t>(areaCount) * areaRecSize > data.size()) c.Fail();

    // An AKA number the file defines no address for is a damaged file, named with the area.
    const auto aka = [&](unsigned index, const std::string& area) {
        if (index >= static_cast<unsigned>(addrs.Count()))
            throw EAreaListError(Format("%s: area %s: AKA %u is not defined (%d addresses)",
                                        fileName.c_str(), area.c_str(), index, addrs.Count()));
        return addrs.GetAddr(static_cast<int>(index));
    };
    Add(std::make_unique<TArea>("NETMAIL", "FastEcho Netmail Area", netmailPath, msOpus, asNetmail,
                                " ", aka(0, "NETMAIL")));

    for (unsigned i = 0; i < areaCount; ++i) {
        const size_t rec = static_cast<size_t>(firstArea + static_cast<uint64_t>(i) * areaRecSize);
        c.Seek(rec + kFeAreaAka);
        const uint8_t akaIndex = c.U8();
        const uint8_t group = c.U8();
        const uint16_t flags = c.U16();
        TMsgBaseStyle style;
        switch (flags & 0x0F) {
            case 1:
                style = msOpus;
                break;
            case 2:
                style = msSquish;
                break;
            case 3:
                style = msJAM;
                break;
            default:
                continue;
        }
        const unsigned kind = (flags >> 4) & 0x0F;
        const TAreaStyle areaStyle = kind == 0 ? asEcho : (kind == 1 ? asNetmail : asLocal);
        std::string groupText;
        if (group < 26)
            groupText = std::string(1, static_cast<char>('A' + group));
        else
            Utf8Append(groupText, static_cast<char32_t>('1' + (group - 26)));
        c.Seek(rec + kFeAreaName);
        std::string name = c.ZString(kFeAreaAka - kFeAreaName);
        c.Seek(rec + kFeAreaPath);
        std::string path = c.ZString(kFeAreaDesc - kFeAreaPath);
        c.Seek(rec + kFeAreaDesc);
        std::string description = FromOem(c.ZString(kFeAreaUsed - kFeAreaDesc));
        if (name.empty())
            throw EAreaListError(Format("%s: area record %u has no name", fileName.c_str(), i + 1));
        TListFidoAddr* areaAka = aka(akaIndex, name);
        Add(std::make_unique<TArea>(std::move(name), std::move(description), std::move(path), style,
                                    areaStyle, std::move(groupText), areaAka));
    }
}

void TAreaList::ReadSquishCfg(const std::string& fileName)
{
    int lineNo = 0;
    for (std::string line : ReadTextLines(fileName)) {
        ++lineNo;
        const size_t semicolon = line.find(';');
        if (semicolon != std::string::npos) line.erase(semicolon);
        line = Trim(line);
        // Passthrough areas (option -0) have no message base to read.
        if (line.empty() || HasPassthroughOption(line)) continue;

        auto area = std::make_unique<TArea>();
        if (DefaultAka()) area->Aka = *DefaultAka();
        const std::string kind = UpperAscii(FirstWord(line));
        if (kind == "NETAREA") {
            area->AreaStyle = asNetmail;
        } else if (kind == "LOCALAREA" || kind == "BADAREA" || kind == "DUPEAREA") {
            area->AreaStyle = asLocal;
        } else if (kind == "ECHOAREA") {
            area->AreaStyle = asEcho;
        } else {
            DebugLogFmt("Unknown area style %s in Squish cfg %s, ignoring", kind.c_str(),
                        fileName.c_str());
            continue;
        }
        area->Name = FirstWord(line);
        area->Path = FirstWord(line);
        while (!line.empty()) {
            const std::string word = FirstWord(line);
            if (word.empty() || word[0] != '-') continue;
            const std::string head = UpperAscii(word.substr(0, 3));
            if (word == "-$") {
                area->Style = msSquish;
            } else if (head.compare(0, 2, "-P") == 0) {
                try {
                    area->Aka.SetAsString(word.substr(2), DefaultAka());
                } catch (const Exception& e) {
                    throw EAreaListError(Format("%s:%d: %s", fileName.c_str(), lineNo, e.what()));
                }
            } else if (head == "-$G") {
                area->Group = word.substr(3);
            } else if (head == "-$N") {
                std::string d = FromOem(word.substr(3));
                if (Utf8Length(d) >= 3 && d.front() == '"' && d.back() == '"')
                    d = d.substr(1, d.size() - 2);
                area->Description = std::move(d);
            }
        }
        // A line holding only the area kind has no name; the reading stops there with its place.
        if (area->Name.empty())
            throw EAreaListError(Format("%s:%d: the area has no name", fileName.c_str(), lineNo));
        Add(std::move(area));
    }
}

void TAreaList::ReadEcholist(const std::string& fileName)
{
    for (const std::string& line : ReadTextLines(fileName)) {
        size_t i = 0;
        while (i < line.size() && IsBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i == start) continue;
        TArea* area = FindArea(line.substr(start, i - start));
        if (!area || !area->Description.empty()) continue;
        while (i < line.size() && IsBlank(line[i])) ++i;
        area->Description = FromOem(i < line.size() ? line.substr(i) : line);
    }
}

namespace {

bool IsValidUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        if (c < 0x80)
            len = 1;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            len = 2;
        else if ((c & 0xF0) == 0xE0)
            len = 3;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            len = 4;
        else
            return false;
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

}  // namespace

void TAreaList::AddTosserConfig(TTosserConfig&& cfg)
{
    // An area without an AKA of its own is in the zone of the default address.
    const TFidoAddr noAka = TFidoAddr::CreateFromNumbers(0, 0, 0, 0, DefaultAka());
    for (TCfgArea& a : cfg.Areas) {
        // The Linux tossers' files are mostly written in UTF-8 nowadays, and older ones in the
        // system's OEM code page; a description that is no valid UTF-8 is taken as the latter.
        std::string description =
            IsValidUtf8(a.Description) ? a.Description : FromOem(a.Description);
        auto area = std::make_unique<TArea>(std::move(a.Name), std::move(description),
                                            std::move(a.Path), a.Style, a.AreaStyle,
                                            std::move(a.Group), a.HasAka ? &a.Aka : &noAka);
        area->Passthrough = a.Passthrough;
        Add(std::move(area));
    }
    for (std::string& w : cfg.Warnings) warnings_.push_back(std::move(w));
    if (!cfg.EchoTossLog.empty()) echoTossLog_ = cfg.EchoTossLog;
    if (!cfg.LockFile.empty()) tosserLockFile_ = cfg.LockFile;
    if (!cfg.Sysop.empty()) sysopName_ = cfg.Sysop;
}

void TAreaList::ReadFidoConfig(const std::string& fileName)
{
    AddTosserConfig(ftn::ReadFidoConfig(fileName));
}

void TAreaList::ReadCrashMailCfg(const std::string& fileName)
{
    AddTosserConfig(ftn::ReadCrashMailCfg(fileName));
}

std::string PassthroughAreaError(const std::string& name)
{
    return Format("area %s is a passthrough area", name.c_str());
}

std::string FirstWord(std::string& text)
{
    return CutWord(text, true);
}

TAreaCount CountArea(const TArea& area, TMsgBase& base)
{
    TAreaCount count;
    if (area.Passthrough) {
        count.Error = PassthroughAreaError(area.Name);
        return count;
    }
    base.SetPathName(area.Path);
    base.SetStyle(area.Style);
    // A count writes nothing, so it opens nothing for writing.
    const bool wasReadOnly = base.OpenReadOnly();
    base.SetOpenReadOnly(true);
    try {
        base.Open();
    } catch (const std::exception& e) {
        // Any failure to open counts as an empty area, whatever the reason.
        base.SetOpenReadOnly(wasReadOnly);
        count.Error = e.what();
        return count;
    }
    base.SetOpenReadOnly(wasReadOnly);
    count.Opened = true;
    count.Exists = base.BaseExists();
    try {
        base.SetAreaStyle(area.AreaStyle);
        count.MsgCount = base.MsgCount();
        count.LastRead = std::min(base.GetLastRead(), count.MsgCount);
    } catch (...) {
        base.Close();
        throw;
    }
    base.Close();
    return count;
}

}  // namespace ftn
