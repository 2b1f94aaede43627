#include "PostDraft.h"

#include "EditorLogic.h"
#include "FtnUtil.h"
#include "TosserLock.h"

namespace kestro {

namespace {

// The moment cut to its second, as a message base keeps it.
ftn::TDateTime WholeSecond(ftn::TDateTime moment)
{
    const ftn::TDateParts p = ftn::DecodeDateTime(moment);
    ftn::TDateTime whole = 0;
    return ftn::TryEncodeDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, whole)
               ? whole
               : moment;
}

}  // namespace

TPost::TPost(TPostDraft draft, TPostHooks hooks)
    : draft_(std::move(draft)), hooks_(std::move(hooks))
{
}

void TPost::ApplyCrosspost(const std::string& targetArea,
                           const std::function<bool(const std::string& word)>& isArea)
{
    TCrosspost crosspost = kestro::ApplyCrosspost(draft_.Lines, targetArea, isArea);
    draft_.Lines = std::move(crosspost.Lines);
    copyAreas_ = std::move(crosspost.CopyAreas);
}

void TPost::OpenEchoTossLog(const std::string& path)
{
    log_ = std::make_unique<ftn::TEchoTossLog>(path);
}

void TPost::SetTosserLock(const std::string& path, int waitMs)
{
    tosserLock_ = path;
    tosserWaitMs_ = waitMs;
}

void TPost::WaitForTosser()
{
    // A tosser that is running now may give a new message the number of ours; the base is
    // opened when it has ended.
    if (tosserGone_) return;
    ftn::WaitForTosserLock(tosserLock_, tosserWaitMs_, hooks_.WaitingForTosser);
    tosserGone_ = true;
}

bool TPost::Store(ftn::TMsgBase& base, const std::string& areaTag)
{
    WaitForTosser();
    if (!base.IsOpen()) base.Open();
    ftn::TMailMsg* msg = base.NewMsg();
    // The copies take the date from the message in memory: to the second, it is the date the
    // original keeps in every format (JAM would round a fraction the others cut).
    msg->SetDateWritten(WholeSecond(msg->GetDateWritten()));
    msg->FromName = draft_.FromName;
    msg->ToName = draft_.ToName;
    msg->Subject = draft_.Subject;
    msg->Attr = draft_.Attr;
    msg->FromAddr = draft_.FromAddr;
    if (draft_.HasToAddr) msg->ToAddr = draft_.ToAddr;
    if (draft_.ReplyTo) msg->SetReplyTo(draft_.ReplyTo);
    if (!draft_.ReplyId.empty()) msg->SetKludge("REPLY:", draft_.ReplyId);
    msg->Lines.insert(msg->Lines.end(), draft_.Lines.begin(), draft_.Lines.end());
    std::vector<std::string> kludges;
    for (const auto& [name, value] : draft_.Kludges) kludges.push_back("\x01" + name + " " + value);
    msg->Lines.insert(msg->Lines.begin(), kludges.begin(), kludges.end());
    // Nothing is replaced silently: the characters the base's set lacks are named first.
    const std::string lost = msg->LostCharacters();
    if (!lost.empty() && hooks_.ConfirmLost && !hooks_.ConfirmLost(msg->StoreCharset(), lost))
        return false;
    base.WriteMsg();
    stored_ = &base;
    // The original lists its new reply, so that a reader shows it at once; a tosser's linker
    // may set the links again later. The reply is stored whatever becomes of the link.
    if (draft_.ReplyTo) {
        try {
            base.LinkToOriginal();
        } catch (const ftn::Exception& e) {
            ftn::DebugLog(std::string("Reply link not written: ") + e.what());
        }
    }
    Stored(base.AreaStyle(), areaTag);
    return true;
}

void TPost::StoreCopy(ftn::TMsgBase& copyBase, const std::string& areaTag,
                      const std::string& toAddrText)
{
    if (!stored_ || !stored_->Msg()) ftn::AssertionFailure("PostDraft", __LINE__);
    if (!copyBase.IsOpen()) copyBase.Open();
    ftn::TMailMsg* copy = copyBase.NewMsg();
    stored_->Msg()->CopyTo(copy);
    // Each copy is a message of its own: a tosser or reader that keeps the MSGIDs it has seen
    // across areas would take copies sharing one for dupes and drop all but the first.
    std::erase_if(copy->Lines,
                  [](const std::string& line) { return line.starts_with("\x01MSGID:"); });
    if (copyBase.AreaStyle() == ftn::asNetmail)
        copy->ToAddr = ftn::TFidoAddr::CreateFromString(toAddrText, copyBase.DefaultAka());
    copyBase.WriteMsg();
    Stored(copyBase.AreaStyle(), areaTag);
}

void TPost::NoteEchoToss(const std::string& areaTag)
{
    if (log_) log_->Append(areaTag);
}

void TPost::Stored(ftn::TAreaStyle kind, const std::string& areaTag)
{
    if (hooks_.MarkPending) hooks_.MarkPending(kind);
    if (hooks_.Recount) hooks_.Recount(areaTag);
}

}  // namespace kestro
