// The message areas of the running profile and the readers that learn them from the tosser's
// configuration: AREAS.BBS, FASTECHO.CFG, SQUISH.CFG, ECHOLIST.TXT (descriptions only), the
// husky tools' fidoconfig and CrashMail II's configuration.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AreaInfo.h"
#include "CodePage.h"
#include "Exception.h"
#include "FidoAddr.h"
#include "MsgBase.h"

namespace ftn {

struct TTosserConfig;

class EAreaListError : public Exception {
public:
    using Exception::Exception;
};

// The kinds of tosser configuration, as stored in the profile's CfgType.
enum TCfgType {
    ctAreasBbs = 0,
    ctFastEcho = 1,
    ctSquish = 2,
    ctEcholist = 3,
    ctFidoConfig = 4,
    ctCrashMail = 5
};
// "AREAS.BBS", "FASTECHO.CFG", "SQUISH.CFG", "ECHOLIST.TXT", "config", "crashmail.prefs";
// nullptr for another kind.
const char* CfgDefaultFileName(int kind);
// The configuration file to read for a profile's CfgPath: the path itself, or, when it is empty,
// where the tosser itself looks: for fidoconfig FidoConfigDefaultPath, for CrashMail
// CrashMailCfgDefaultPath; "" when there is nothing to read.
std::string ResolveCfgPath(const std::string& cfgPath, int kind);

class TArea {
public:
    // An empty area: empty texts, *.MSG (Opus layout), netmail, an empty AKA.
    TArea() = default;
    // `aka` is copied; nullptr gives an empty address.
    TArea(std::string name, std::string description, std::string path, TMsgBaseStyle style,
          TAreaStyle areaStyle, std::string group, const TFidoAddr* aka);

    std::string Name;         // the area tag as written in the configuration
    std::string Description;  // may be empty
    std::string Path;         // folder of a *.MSG area, base path without extension otherwise
    TMsgBaseStyle Style = msOpus;
    TAreaStyle AreaStyle = asNetmail;
    std::string Group;
    TFidoAddr Aka;
    // The tosser only forwards this area's mail (fidoconfig's passthrough areas): it has no
    // message base, so it is never counted, opened or written to.
    bool Passthrough = false;
    // Created by the area window when it first counts the area; released with the area.
    std::unique_ptr<TAreaInfo> Info;
};

// The areas in the order they were added, each under its name in upper case. The list owns its
// areas: removing, overwriting or clearing releases them (and any pointer to them goes stale).
class TAreaList {
public:
    TAreaList();
    TAreaList(const TAreaList&) = delete;
    TAreaList& operator=(const TAreaList&) = delete;
    TAreaList(TAreaList&&) = default;
    TAreaList& operator=(TAreaList&&) = default;

    // Raises EAreaListError "TAreaList.GetArea: index %d out of range".
    TArea* GetArea(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }
    // Appends the area (required, with a name; else an assertion failure). An area with the same
    // name in upper case is released first and the new one goes to the end; a trace line tells.
    void Add(std::unique_ptr<TArea> area);
    // The area of that name (any case), or nullptr.
    TArea* FindArea(const std::string& name) const;
    void Clear();

    // Reads a tosser configuration of the kind (TCfgType) into the list, without clearing it.
    // A path ending in "/" gets the kind's default file name; another kind reads nothing. An
    // empty path is an assertion failure. Raises the readers' errors; areas read before an error
    // stay in the list.
    void LoadConfig(const std::string& path, int kind);

    // Each raises EAreaListError "Cannot open %s" when the file cannot be read.
    void ReadAreasBbs(const std::string& fileName);
    // Also raises EAreaListError "Unknown FASTECHO.CFG revision %d", EAreaListError
    // "Damaged FASTECHO.CFG %s" for a file shorter than its header and records say or with area
    // records too small to read, and EAddrListError when an area names a system address that
    // the file does not have.
    void ReadFastEchoCfg(const std::string& fileName);
    void ReadSquishCfg(const std::string& fileName);
    // Fills empty descriptions of areas already in the list; adds no area.
    void ReadEcholist(const std::string& fileName);
    // The Linux tossers' own files. A line the reader cannot understand adds a warning (see
    // Warnings) and never stops the reading; only a main file that cannot be read raises.
    void ReadFidoConfig(const std::string& fileName);
    void ReadCrashMailCfg(const std::string& fileName);

    // What the last configurations read said beyond the areas; Clear empties them.
    // The warnings, each "file:line: text".
    const std::vector<std::string>& Warnings() const { return warnings_; }
    // The echo toss log the configuration names (fidoconfig's EchoTossLog), or "".
    const std::string& EchoTossLog() const { return echoTossLog_; }
    // The lock file the tosser keeps while it runs (fidoconfig's LockFile, CrashMail's
    // "<configuration>.busy"), or "".
    const std::string& TosserLockFile() const { return tosserLockFile_; }
    // The sysop's name the configuration gives, or "".
    const std::string& SysopName() const { return sysopName_; }

    // The code page of the descriptions in the tosser files (CP866 unless set); nullptr takes
    // the bytes unchanged.
    void SetCodePage(const TCodePage* page) { codePage_ = page; }
    const TCodePage* CodePage() const { return codePage_; }

    // The AKA of areas whose configuration names none, and the address that completes a short
    // one (the profile's main address); null (the default) leaves them empty. A copy is kept.
    const TFidoAddr* DefaultAka() const { return defaultAka_ ? &*defaultAka_ : nullptr; }
    void SetDefaultAka(const TFidoAddr* value)
    {
        defaultAka_ = value ? std::optional<TFidoAddr>(*value) : std::nullopt;
    }

private:
    std::string FromOem(const std::string& text) const;
    void AddTosserConfig(TTosserConfig&& cfg);

    std::vector<std::pair<std::string, std::unique_ptr<TArea>>> items_;
    std::unordered_map<std::string, TArea*> index_;
    const TCodePage* codePage_;
    std::optional<TFidoAddr> defaultAka_;
    std::vector<std::string> warnings_;
    std::string echoTossLog_;
    std::string tosserLockFile_;
    std::string sysopName_;
};

// What counting an area gives: the message count and the user's last-read position.
struct TAreaCount {
    int32_t MsgCount = 0;
    int32_t LastRead = 0;  // never beyond MsgCount
    bool Opened = false;   // false when the base could not be opened (both counters are 0)
    bool Exists = false;   // false when the base's files do not exist yet (counting made none)
    std::string Error;     // why the base could not be opened
};

// Counts one area the way the area window, its rescan and `kestro-cli areas --count` show it:
// opens the area's base for reading only with its path and style through `base` (closed; its
// user number, user name and code page say whose last-read pointer is read), takes the message
// count and the last-read position, and closes it again. A base that cannot be opened counts 0 and
// 0, and so does a passthrough area, which is never opened; a last-read position beyond the count
// is cut to it. An error after the base opened (a
// last-read file that exists but cannot be read, say) is raised.
TAreaCount CountArea(const TArea& area, TMsgBase& base);

// "area %s is a passthrough area": why nothing is read from or written to such an area.
std::string PassthroughAreaError(const std::string& name);

// Cuts the first word off `text` and returns it; `text` keeps the rest without leading blanks.
// Tabs count as spaces. A word that has a double quote before its first space runs to the
// second double quote, quotes included.
std::string FirstWord(std::string& text);

}  // namespace ftn
