#include "Receipt.h"

#include <sstream>

#include "EditorLogic.h"
#include "FtnUtil.h"

namespace kestro {

const char* const kReceiptQuestion =
    "The sender of this message requests confirmation of receipt (CFM)\nHonor receipt request?";
const char* const kReceiptTemplate = "kestro.cfm";

namespace {

// Takes the CFM name out of the message's FLAGS kludge lines, dropping a line that names
// nothing else. The writers of *.MSG and Squish keep the names they do not store in their
// header word in that line and rebuild it only when a name remains, so the request would
// otherwise come back with the next reading.
void RemoveCfmFlag(ftn::TStringList& lines)
{
    for (size_t i = 0; i < lines.size();) {
        const std::string& line = lines[i];
        if (line.size() < 6 || line.compare(0, 6,
                                            "\x01"
                                            "FLAGS") != 0) {
            ++i;
            continue;
        }
        std::istringstream words(line.substr(6));
        std::string word, kept;
        while (words >> word)
            if (word != "CFM") kept += (kept.empty() ? "" : " ") + word;
        if (kept.empty()) {
            lines.erase(lines.begin() + static_cast<long>(i));
        } else {
            lines[i] =
                "\x01"
                "FLAGS " +
                kept;
            ++i;
        }
    }
}

}  // namespace

bool WantsReceipt(ftn::TAreaStyle areaStyle, ftn::TMailMsg& msg,
                  const std::function<bool(const std::string&)>& isMyName)
{
    if (areaStyle != ftn::asNetmail) return false;
    return msg.GetAttr().Has(ftn::maConfirmReceipt) && isMyName(msg.ToName);
}

TOrigMsgInfo ReceiptOrigin(ftn::TMailMsg& msg, const std::string& areaTag, int msgNum)
{
    TOrigMsgInfo orig;
    orig.SrcArea = areaTag;
    orig.SrcMsgNum = msgNum;
    orig.SrcFromName = msg.FromName;
    orig.SrcFromAddr = msg.GetFromAddr().AsString();
    orig.SrcToName = msg.ToName;
    orig.SrcToAddr = msg.GetToAddr().AsString();
    orig.SrcSubject = msg.Subject;
    orig.SrcWritten = ftn::FormatDateTime("dd mmm yyyy  hh:nn:ss", msg.GetDateWritten());
    orig.SrcMsgId = msg.GetKludge("MSGID");
    orig.SrcReplyId = msg.GetKludge("REPLY");
    orig.SrcAttr = msg.GetAttr();
    msg.GetText(&orig.SrcText, false);
    return orig;
}

void WriteReceipt(ftn::TMsgBase& base, TTemplateSource source, ftn::TMsgAttrs defaultAttr)
{
    const int number = base.CurrentNo();
    ftn::TMailMsg* original = base.Msg();
    // Everything the receipt needs is taken before the new message replaces the current one.
    const TOrigMsgInfo orig = ReceiptOrigin(*original, base.AreaTag(), number);
    const ftn::TFidoAddr from = original->GetToAddr();
    const ftn::TFidoAddr to = original->GetFromAddr();

    source.Mode = TEditorMode::New;
    source.FromName = orig.SrcToName;
    source.FromAddr = orig.SrcToAddr;
    source.ToName = orig.SrcFromName;
    source.ToAddr = orig.SrcFromAddr;
    source.Subject = orig.SrcSubject;
    source.OrigMsg = orig;
    // The receipt template follows the editor's templates in one thing: lines that begin with a
    // semicolon are comments.
    std::erase_if(source.TemplateLines,
                  [](const std::string& line) { return !line.empty() && line[0] == ';'; });
    // The body is built first, so that an error of the template writes nothing.
    const std::vector<std::string> body = BuildTemplateText(source, true, true);

    ftn::TMailMsg* receipt = base.NewMsg();
    receipt->FromName = CutChars(orig.SrcToName, kMaxNameChars);
    receipt->ToName = CutChars(orig.SrcFromName, kMaxNameChars);
    receipt->Subject = CutChars(orig.SrcSubject, kMaxSubjectChars);
    receipt->Attr = defaultAttr;
    receipt->FromAddr = from;
    receipt->ToAddr = to;
    if (!orig.SrcMsgId.empty()) receipt->SetKludge("REPLY:", orig.SrcMsgId);
    receipt->Lines.insert(receipt->Lines.end(), body.begin(), body.end());
    base.WriteMsg();

    // The request is cleared on the message: its text is loaded first, so that the rewrite
    // keeps it (Squish and JAM read a text only on demand).
    ftn::TMailMsg* answered = base.GotoMsg(number);
    answered->GetLines();
    ftn::TMsgAttrs attrs = answered->GetAttr();
    attrs.Exclude(ftn::maConfirmReceipt);
    answered->Attr = attrs;
    RemoveCfmFlag(answered->Lines);
    base.WriteMsg();
}

}  // namespace kestro
