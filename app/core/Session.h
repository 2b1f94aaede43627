// The session: what the windows of one run share, handed to each of them when it is made, in
// place of process-wide objects. It owns the open profile's stores (its configuration, area
// list, settings store and per-area settings), the writing context, the nodelist and the flags
// of pending mail and of a running rescan. It knows no window toolkit; the program's shell adds
// the parts that do (the profile list, the fonts, the open reader windows).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "WatchSet.h"

namespace ftn {
class TAreaList;
class TFTIniFile;
class TIniFile;
class TNodeList;
}  // namespace ftn
namespace kestro {

class TConfiguration;
class TExtCfg;
class TSpellChecker;

class TSession {
public:
    TSession();
    virtual ~TSession();
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    // Opens the stores of the profile in `profileDir` (with a trailing "/"): its "kestro.ini"
    // (loaded), an empty area list, the settings store `settingsFile` and its "AreaDef.ini".
    // Everything is built before any of it is taken over, so that an error on the way leaves the
    // session as it was. The writing context is made by the first opening.
    void OpenProfile(const std::string& profileName, const std::string& profileDir,
                     const std::string& settingsFile);
    // Releases the stores of the profile (the writing context stays).
    void CloseProfile();
    bool ProfileOpen() const { return Configuration != nullptr; }

    // The open profile, from OpenProfile to CloseProfile (null outside).
    std::string ProfileName;
    std::string ProfileDir;  // with a trailing "/"
    std::unique_ptr<TConfiguration> Configuration;
    std::unique_ptr<ftn::TAreaList> Areas;
    std::unique_ptr<ftn::TFTIniFile> Settings;
    std::unique_ptr<ftn::TIniFile> AreaDefs;
    // The writing context: from the first OpenProfile to the end of the session.
    std::unique_ptr<TExtCfg> Context;
    // The nodelist, closed until the area window opens it; for the whole session.
    std::unique_ptr<ftn::TNodeList> NodeList;

    // Set after writing into a netmail area / any other area; cleared when the tosser program
    // runs.
    std::atomic<bool> NetmailPending{false};
    std::atomic<bool> EchomailPending{false};
    // True while a rescan thread works; taken with an atomic exchange.
    std::atomic<bool> RescanBusy{false};
    // Rescan threads made whose run has not ended yet. One that has not begun to run holds no
    // RescanBusy flag, so only this tells that a rescan is still to come.
    std::atomic<int> RescanPending{0};
    // How many rescan threads did the work (the others ended at once).
    std::atomic<int> RescanRuns{0};
    // How many areas the rescans counted.
    std::atomic<int> RescanAreasCounted{0};
    // How often the rescans waited for the window thread, and for how long in all.
    std::atomic<int> RescanHandOvers{0};
    std::atomic<int64_t> RescanBlockedNs{0};
    // How the area window's watch of the bases' folders waits (tests shorten it).
    TMailWatchOptions MailWatch;

    // The spelling checker of the open profile, with the profile's own word list
    // ("Spelling.dic" in its folder); made when first asked for, released with the profile.
    TSpellChecker& Spelling();

private:
    std::unique_ptr<TSpellChecker> spelling_;
};

}  // namespace kestro
