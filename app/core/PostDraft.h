// Storing a written message: the one way from a draft (what the editor's fields or the options of
// kestro-cli post give) to the message in its base, with the crosspost copies, the marks of
// pending mail, the echo toss log and the recount of the areas written to. The editor and
// kestro-cli post both store through it; what they differ in (asking or warning, showing an
// error or an exit status) comes in through TPostHooks and the order of the steps they call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EchoTossLog.h"
#include "FidoAddr.h"
#include "MsgBase.h"

namespace kestro {

// The message as written, before it is stored. Texts are UTF-8; the names and the subject are
// stored as given (the editor cuts its fields first).
struct TPostDraft {
    std::string FromName;
    std::string ToName;
    std::string Subject;
    ftn::TFidoAddr FromAddr;
    // The recipient address is stored only when set (netmail, or a script that gives one).
    bool HasToAddr = false;
    ftn::TFidoAddr ToAddr;
    ftn::TMsgAttrs Attr{ftn::maLocal};
    // The number of the message this one answers in the same base (its reply link), 0 for none.
    int32_t ReplyTo = 0;
    // The value of the REPLY kludge, empty for none.
    std::string ReplyId;
    // Kludges given as name and value ("MSGID:", "1:2/3 abcd"), stored in this order before the
    // text.
    std::vector<std::pair<std::string, std::string>> Kludges;
    std::vector<std::string> Lines;
};

// What the program around the post does at its points. Each may be empty.
struct TPostHooks {
    // Asked before a store when the base's character set lacks characters of the message
    // (`lost`, each once), which would be written as "?"; false stops the post before anything
    // is written. Empty: the message is written.
    std::function<bool(const ftn::TCodePage& charset, const std::string& lost)> ConfirmLost;
    // After each store: mail of the area's kind now waits for the tosser.
    std::function<void(ftn::TAreaStyle kind)> MarkPending;
    // After each store: the counters of the area `areaTag` changed.
    std::function<void(const std::string& areaTag)> Recount;
    // Before the first store, when a running tosser (process `pid`) keeps its lock file: the
    // post waits for it to end.
    std::function<void(int pid)> WaitingForTosser;
};

// How long a post waits for a running tosser, as long as for the lock of a base.
constexpr int kTosserWaitMs = 5000;

// One post: the steps in the order a caller runs them. A step that fails raises the library's
// error and leaves what the steps before it stored. The order that both callers keep: the echo
// toss log is opened and locked first (OpenEchoTossLog, when the post writes echomail and a log
// is set), so that a log that cannot be written stops the post before anything is stored;
// then Store waits for a running tosser (SetTosserLock) and stores; then the copies; then
// NoteEchoToss names each echo area written to in the log held.
class TPost {
public:
    TPost(TPostDraft draft, TPostHooks hooks);

    // The draft, which may still be completed until it is stored.
    TPostDraft& Draft() { return draft_; }
    const TPostDraft& Draft() const { return draft_; }

    // Crossposting: the crosspost lines ("XC: " and area names) of the text are replaced by the
    // lines "* Crossposted in " + area (ApplyCrosspost in EditorLogic); the areas named are
    // CopyAreas afterwards. `isArea` says whether a word names an area that can take a copy.
    void ApplyCrosspost(const std::string& targetArea,
                        const std::function<bool(const std::string& word)>& isArea);
    const std::vector<std::string>& CopyAreas() const { return copyAreas_; }

    // Opens and locks the echo toss log at `path` before anything is stored, so that a log that
    // cannot be written stops the post; NoteEchoToss then writes into it. Raises EInOutError.
    void OpenEchoTossLog(const std::string& path);
    bool HoldsEchoTossLog() const { return log_ != nullptr; }

    // The lock file of the tosser (empty for none): the first Store waits while a running
    // tosser keeps it, up to `waitMs`, and raises EMBError "The tosser is running ..." with
    // nothing stored when it does not end.
    void SetTosserLock(const std::string& path, int waitMs = kTosserWaitMs);
    // The wait of the first Store, for a caller that opens the base before it stores.
    void WaitForTosser();

    // Stores the draft in `base` (opened here when it is closed): false when ConfirmLost
    // declined, with nothing written. A reply (ReplyTo) joins the reply list of its original
    // where the format has room (TMsgBase::LinkToOriginal); a link that cannot be written leaves
    // the reply stored. Afterwards the base stands on the new message, netmail or echomail is
    // marked pending by the base's kind and `areaTag` is recounted.
    bool Store(ftn::TMsgBase& base, const std::string& areaTag);

    // Copies the message just stored into `copyBase` (opened here when it is closed), the base
    // of the crosspost area `areaTag`. A copy into a netmail area is addressed to `toAddrText`
    // (completed from the copy base's AKA). The copy gets a MSGID of its own. Marks and
    // recounts as Store does.
    void StoreCopy(ftn::TMsgBase& copyBase, const std::string& areaTag,
                   const std::string& toAddrText);

    // Names `areaTag` in the echo toss log OpenEchoTossLog holds (nothing without one). Raises
    // EInOutError.
    void NoteEchoToss(const std::string& areaTag);

private:
    void Stored(ftn::TAreaStyle kind, const std::string& areaTag);

    TPostDraft draft_;
    TPostHooks hooks_;
    std::vector<std::string> copyAreas_;
    std::unique_ptr<ftn::TEchoTossLog> log_;
    std::string tosserLock_;
    int tosserWaitMs_ = kTosserWaitMs;
    bool tosserGone_ = false;          // the wait for the tosser is behind
    ftn::TMsgBase* stored_ = nullptr;  // the base holding the message once Store has written it
};

}  // namespace kestro
