// Seeded random sequences of appends, rewrites, deletions, last-read updates and reopenings,
// with a second base object appending between the steps as a tosser would. After every step the
// whole base, read through a freshly opened TMsgBase, must equal an in-memory model, and the
// Squish and JAM files must pass their format checkers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>

#include "JamCheck.h"
#include "MsgBase.h"
#include "SquishCheck.h"
#include "TestUtil.h"

using namespace ftn;
using testutil::TTempDir;

namespace {

// Attributes that a format keeps in its own header bits, and those it keeps by name in a FLAGS
// kludge (or subfield).
uint32_t HeaderMembers(TMsgBaseStyle style)
{
    uint32_t m = 0;
    for (int i = 0; i <= maFileUpdateRequest; ++i) m |= 1u << i;  // the *.MSG bits
    if (style == msSquish) m |= (1u << maScanned) | (1u << maLocked);
    if (style == msJAM) {
        m = 0;
        for (TMsgAttr a :
             {maPrivate,      maCrash,         maReceived,       maSent,
              maFileAttached, maInTransit,     maOrphan,         maKillSent,
              maLocal,        maHold,          maFileRequest,    maReturnReceiptRequest,
              maArchiveSent,  maDirect,        maZoneGate,       maImmediate,
              maKillFileSent, maTruncFileSent, maConfirmReceipt, maLocked})
            m |= 1u << a;
    }
    return m;
}

uint32_t FlagsMembers(TMsgBaseStyle style)
{
    uint32_t m = 0;
    for (int i = 0; i < kMsgAttrCount; ++i)
        if (MsgAttrInfo[i].FlagName && !((HeaderMembers(style) >> i) & 1u)) m |= 1u << i;
    return m;
}

struct TModelMsg {
    int Id = 0;
    int Seq = 0;     // append order: UMSGID and JAM message numbers follow it
    int FileNo = 0;  // *.MSG file number
    std::string FromName, ToName, Subject, FromAddr, ToAddr;
    TMsgAttrs Attr;
    uint32_t StoredFlags = 0;  // members named by the FLAGS kludge in the stored body
    TStringList Lines;
    TDateTime Date = 0;
    TDateTime Arrived = 0;
    int TimesRead = 0;
    int ReplyToId = 0;
    int ReplyToFileNo = 0;    // *.MSG keeps the link as a file number, which a later file may reuse
    bool EditorKnows = true;  // *.MSG: in the editor's list of files
    std::vector<int> ReplyIds;  // the replies linked to this message, in linking order
    int NextReplyFileNo = 0;    // *.MSG keeps one reply, as a file number
};

struct TLastRead {
    int Seq = 0;  // the message set as last read, by append order (0 none)
    int FileNo = 0;
    bool ByEditor = true;
};

bool Generated(const std::string& line)
{
    for (const char* k : {"\x01MSGID:", "\x01PID:",
                          "\x01"
                          "CHRS:",
                          "\x01"
                          "FLAGS ",
                          "\x01INTL ",
                          "\x01"
                          "FMPT ",
                          "\x01TOPT "})
        if (line.rfind(k, 0) == 0) return true;
    return false;
}

bool IsKludge(const std::string& l)
{
    return !l.empty() && l[0] == '\x01';
}

// The lines as the format gives them back, without the kludges the writers generate. A stored
// text that is empty reads as one empty line.
TStringList Normalize(TStringList lines)
{
    lines.erase(std::remove_if(lines.begin(), lines.end(), Generated), lines.end());
    if (lines.size() == 1 && lines[0].empty()) lines.clear();
    return lines;
}

TStringList ExpectedLines(TMsgBaseStyle style, const TStringList& lines)
{
    TStringList out;
    if (style == msSquish) {
        // The leading kludges are the control information, the rest the text.
        size_t i = 0;
        while (i < lines.size() && IsKludge(lines[i])) out.push_back(lines[i++]);
        if (i == lines.size()) out.push_back("");
        out.insert(out.end(), lines.begin() + static_cast<long>(i), lines.end());
    } else if (style == msJAM) {
        // Kludges are subfields and come first; SEEN-BY and PATH follow the text.
        TStringList text, trail;
        for (const std::string& l : lines) {
            if (l.rfind("SEEN-BY:", 0) == 0 || l.rfind("\x01PATH:", 0) == 0)
                trail.push_back(l);
            else if (IsKludge(l))
                out.push_back(l);
            else
                text.push_back(l);
        }
        if (text.empty()) text.push_back("");
        out.insert(out.end(), text.begin(), text.end());
        out.insert(out.end(), trail.begin(), trail.end());
    } else {
        out = lines;
    }
    return Normalize(out);
}

std::string Describe(const TStringList& lines)
{
    std::ostringstream s;
    for (const std::string& l : lines) {
        std::string v = l;
        if (!v.empty() && v[0] == '\x01') v = "^A" + v.substr(1);
        s << "[" << v << "]";
    }
    return s.str();
}

class TStress {
public:
    TStress(TMsgBaseStyle style, unsigned seed, TAreaStyle area)
        : style_(style), area_(area), rng_(seed)
    {
        path_ = style == msFTS1 ? dir_.Path : dir_ / "area";
        Configure(editor_);
        editor_.Open();
    }

    void Run(int steps)
    {
        for (step_ = 1; step_ <= steps && !::testing::Test::HasFailure(); ++step_) {
            try {
                Step();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "step " << step_ << " (" << op_ << "): " << e.what();
            }
        }
    }

private:
    void Step()
    {
        {
            // Phases that mostly delete empty the base now and then.
            const bool shrinking = (step_ / 40) % 2 == 1;
            const int r = Pick(0, 99);
            if (shrinking && r < 35)
                Delete();
            else if (r < 28)
                Append(editor_, &editorHighest_, true);
            else if (r < 40)
                Rewrite(true);
            else if (r < 50)
                Rewrite(false);
            else if (r < 62)
                Delete();
            else if (r < 72)
                SetLastRead();
            else if (r < 90)
                TosserAppend();
            else {
                editor_.Close();
                editor_.Open();
                editorHighest_ = MaxFileNo();
                for (TModelMsg& m : model_) m.EditorKnows = true;
                op_ = "reopen";
            }
            justAppended_ = op_ == "append";
            Verify();
        }
    }

    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(int percent) { return Pick(0, 99) < percent; }

    void Configure(TMsgBase& b)
    {
        b.SetStyle(style_);
        b.SetPathName(path_);
        b.SetAreaStyle(area_);
        b.SetPID("Stress 1.0");
    }

    static size_t Chars(const std::string& s)
    {
        return static_cast<size_t>(std::count_if(
            s.begin(), s.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
    }

    std::string Words(size_t maxChars)
    {
        static const char* const words[] = {
            "hello", "Fido", "node",  "echo", "привет", "Москва", "сообщение", "ёлка", "Ъ",
            "test",  "a",    "12:34", "(c)",  "ЮЯ",     "tosser", "-",         "Щука"};
        std::string s;
        const int n = Pick(0, 12);
        for (int i = 0; i < n; ++i) {
            const std::string w = words[Pick(0, std::size(words) - 1)];
            const std::string next = s.empty() ? w : s + " " + w;
            if (Chars(next) > maxChars) break;
            s = next;
        }
        return s;
    }

    std::string Name()
    {
        static const char* const names[] = {"Иван Петров", "Nick Node",     "Sysop", "Всем",
                                            "All",         "Ёжик В Тумане", "A"};
        const int r = Pick(0, 99);
        if (r < 5) return "";
        std::string s = names[Pick(0, std::size(names) - 1)];
        if (r < 35) s += " " + Words(36 - Chars(s) - 1);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        if (r >= 90)  // fills the whole field, without a terminator
            while (Chars(s) < 36) s += Chance(50) ? "Ж" : "z";
        return s;
    }

    std::string Addr()
    {
        std::string a = std::to_string(Pick(1, 4)) + ":" + std::to_string(Pick(1, 6000)) + "/" +
                        std::to_string(Pick(0, 999));
        if (Chance(40)) a += "." + std::to_string(Pick(1, 50));
        return a;
    }

    TStringList Body(bool& usedReply)
    {
        TStringList lines;
        const int n = Pick(0, 40);
        for (int i = 0; i < n; ++i) {
            const int r = Pick(0, 99);
            if (r < 12)
                lines.push_back("");
            else if (r < 24) {
                static const char* const kludges[] = {"\x01TZUTC: 0300",
                                                      "\x01"
                                                      "CHRS: CP866 2",
                                                      "\x01PATH: 5020/1 5020/100",
                                                      "\x01Via 2:5020/1 @20240101.120000",
                                                      "\x01NOTE: привет"};
                const int k = Pick(0, std::size(kludges));
                if (k == static_cast<int>(std::size(kludges))) {
                    if (usedReply) continue;  // readers keep the first REPLY only
                    usedReply = true;
                    lines.push_back("\x01REPLY: 2:5020/1 1a2b3c4d");
                } else {
                    lines.push_back(kludges[k]);
                }
            } else if (r < 28)
                lines.push_back("SEEN-BY: 5020/1 100 200");
            else if (r < 30)
                // Long kludges make the JAM subfields outgrow a first read of the header.
                lines.push_back("\x01X-LONG: " +
                                std::string(static_cast<size_t>(Pick(100, 700)), 'k'));
            else {
                std::string l = (Chance(10) ? " " : "") + Words(70);
                if (Chance(2)) l += std::string(static_cast<size_t>(Pick(300, 3000)), 'w');
                if (Chance(2)) l += "\nline feeds stay inside the line";
                lines.push_back(l);
            }
        }
        return lines;
    }

    TDateTime RandomDate()
    {
        // Even seconds: Squish keeps DOS time stamps, where midnight is a time word of 0.
        if (Chance(5)) return EncodeDateTime(Pick(2001, 2029), Pick(1, 12), Pick(1, 28), 0, 0, 0);
        return EncodeDateTime(Pick(2001, 2029), Pick(1, 12), Pick(1, 28), Pick(0, 23), Pick(0, 59),
                              2 * Pick(0, 29));
    }

    TMsgAttrs RandomAttrs()
    {
        TMsgAttrs a;
        for (int i = 0; i < kMsgAttrCount; ++i)
            if (Chance(15)) a.Include(static_cast<TMsgAttr>(i));
        return a;
    }

    uint32_t ExtraFlags(TMsgAttrs a) const { return a.Bits & FlagsMembers(style_); }

    std::string Tagged(int id)
    {
        std::string s = "#" + std::to_string(id) + " " + Words(60);
        if (Chance(10))
            while (Chars(s) < 72) s += Chance(50) ? "Ж" : "z";
        return s;
    }

    // The model message of the current message of `b`, by the tag in its subject.
    TModelMsg* Identify(TMailMsg* m)
    {
        if (m->Subject.size() < 2 || m->Subject[0] != '#') return nullptr;
        const int id = std::atoi(m->Subject.c_str() + 1);
        for (TModelMsg& x : model_)
            if (x.Id == id) return &x;
        return nullptr;
    }

    int PosOfId(int id) const
    {
        for (size_t i = 0; i < model_.size(); ++i)
            if (model_[i].Id == id) return static_cast<int>(i) + 1;
        return 0;
    }

    int MaxFileNo() const
    {
        int n = 0;
        for (const TModelMsg& m : model_) n = std::max(n, m.FileNo);
        return n;
    }

    bool FileNoExists(int n) const
    {
        return std::any_of(model_.begin(), model_.end(),
                           [&](const TModelMsg& m) { return m.FileNo == n; });
    }

    // Appends through `b`: the editor, or a tosser's object. `highest` is the highest *.MSG
    // file number that the object has known, nullptr for one that was opened for this append.
    void Append(TMsgBase& b, int* highest, bool mayReply)
    {
        op_ = &b == &editor_ ? "append" : "tosser append";
        TModelMsg m;
        m.Id = ++lastId_;
        m.Seq = ++lastSeq_;
        // *.MSG lists the files once, when the base opens.
        m.EditorKnows = &b == &editor_ || style_ != msFTS1;
        int replyPos = 0;
        if (mayReply && b.MsgCount() > 0 && Chance(40)) {
            replyPos = Pick(1, b.MsgCount());
            TModelMsg* target = Identify(b.GotoMsg(replyPos));
            if (target == nullptr)
                replyPos = 0;
            else {
                m.ReplyToId = target->Id;
                m.ReplyToFileNo = target->FileNo;
            }
        }
        TMailMsg* msg = b.NewMsg();
        m.FromName = Name();
        m.ToName = Name();
        m.Subject = Tagged(m.Id);
        m.FromAddr = Addr();
        m.ToAddr = Addr();
        m.Attr = RandomAttrs();
        m.Date = RandomDate();
        if (Chance(50)) m.Arrived = RandomDate();
        bool usedReply = false;
        m.Lines = Body(usedReply);
        msg->FromName = m.FromName;
        msg->ToName = m.ToName;
        msg->Subject = m.Subject;
        msg->FromAddr = TFidoAddr::CreateFromString(m.FromAddr, nullptr);
        msg->ToAddr = TFidoAddr::CreateFromString(m.ToAddr, nullptr);
        msg->Attr = m.Attr;
        msg->SetDateWritten(m.Date);
        msg->SetDateArrived(m.Arrived);
        msg->Lines = m.Lines;
        if (replyPos != 0) msg->SetReplyTo(replyPos);
        m.StoredFlags = ExtraFlags(m.Attr);
        if (style_ == msFTS1) {
            // Above every file in the area now, and above any the object knew that is gone.
            int n = std::max({highest ? *highest : 0, MaxFileNo(), 1}) + 1;
            while (FileNoExists(n)) ++n;
            m.FileNo = n;
            if (highest) *highest = n;
        }
        b.WriteMsg();
        // The stored message is the current one, the last of the object's view. The editor's is
        // left as it is, to be written again.
        ASSERT_EQ(b.CurrentNo(), b.MsgCount()) << "step " << step_;
        if (&b != &editor_) {
            ASSERT_EQ(b.GotoMsg(b.CurrentNo())->Subject, m.Subject)
                << "step " << step_ << ": not current after writing";
        }
        model_.push_back(m);
        if (style_ == msFTS1)
            std::stable_sort(
                model_.begin(), model_.end(),
                [](const TModelMsg& x, const TModelMsg& y) { return x.FileNo < y.FileNo; });
        if (replyPos != 0 && Chance(60)) LinkReply(b, replyPos, m);
    }

    // Links the reply just stored (the current message of `b`) to the message it answers, and
    // stores that message again as it was read.
    void LinkReply(TMsgBase& b, int replyPos, const TModelMsg& reply)
    {
        op_ += " and link";
        const int newPos = b.CurrentNo();
        TMailMsg* orig = b.GotoMsg(replyPos);
        TModelMsg* x = Identify(orig);
        ASSERT_TRUE(x != nullptr && x->Id == reply.ReplyToId) << "step " << step_;
        orig->GetLines();
        orig->AddReply(newPos);
        b.WriteMsg();
        x->Attr = ExpectedAttrs(*x);
        if (style_ == msFTS1) {
            x->NextReplyFileNo = reply.FileNo;
        } else if (style_ == msSquish) {
            if (x->ReplyIds.size() < 9) x->ReplyIds.push_back(reply.Id);  // nine at most
        } else {
            // The chain ends at a deleted reply; the new one is linked behind the rest.
            x->ReplyIds = LiveChain(*x);
            x->ReplyIds.push_back(reply.Id);
        }
    }

    std::vector<int> LiveChain(const TModelMsg& m) const
    {
        std::vector<int> chain;
        for (int id : m.ReplyIds) {
            if (PosOfId(id) == 0) break;
            chain.push_back(id);
        }
        return chain;
    }

    // The positions GetReply gives for 1..GetReplyCount.
    std::vector<int> ExpectedReplies(const TModelMsg& m) const
    {
        std::vector<int> out;
        if (style_ == msFTS1) {
            if (m.NextReplyFileNo != 0) {
                int pos = 0;
                for (size_t i = 0; i < model_.size(); ++i)
                    if (model_[i].FileNo == m.NextReplyFileNo) pos = static_cast<int>(i) + 1;
                out.push_back(pos);
            }
        } else {
            // Squish keeps the UMSGIDs of deleted replies, which lead nowhere.
            for (int id : style_ == msJAM ? LiveChain(m) : m.ReplyIds) out.push_back(PosOfId(id));
        }
        return out;
    }

    // A tosser run opens the base, appends and closes it; a tosser that stays open between
    // its appends has a view as old as the editor's, and follows no reply links through it.
    void TosserAppend()
    {
        if (Chance(50)) {
            TMsgBase tosser;
            Configure(tosser);
            tosser.Open();
            Append(tosser, nullptr, true);
            return;
        }
        if (!tosser_.IsOpen() || Chance(20)) {
            tosser_.Close();
            Configure(tosser_);
            tosser_.Open();
            tosserHighest_ = MaxFileNo();
        }
        Append(tosser_, &tosserHighest_, false);
    }

    // A new body for a rewrite: Squish frames never grow, so there the lines are a shortened
    // copy of the old ones; the other formats get any body.
    TStringList RewriteBody(const TStringList& old)
    {
        bool usedReply = std::any_of(old.begin(), old.end(), [](const std::string& l) {
            return l.rfind("\x01REPLY:", 0) == 0;
        });
        if (style_ != msSquish) {
            usedReply = false;
            return Body(usedReply);
        }
        TStringList lines(old.begin(), old.begin() + Pick(0, static_cast<int>(old.size())));
        for (std::string& l : lines)
            if (!IsKludge(l) && l.rfind("SEEN-BY:", 0) != 0 && Chance(30))
                l = l.substr(0, static_cast<size_t>(Pick(0, static_cast<int>(l.size()))));
        // Cutting may leave half a character; the line is cut at a character start instead.
        for (std::string& l : lines)
            while (!l.empty() && (static_cast<uint8_t>(l.back()) & 0x80) &&
                   !((static_cast<uint8_t>(l.back()) & 0xC0) == 0x80 && l.size() >= 2 &&
                     (static_cast<uint8_t>(l[l.size() - 2]) & 0xE0) == 0xC0))
                l.pop_back();
        return lines;
    }

    void Rewrite(bool newBody)
    {
        op_ = newBody ? "rewrite" : "rewrite header";
        if (editor_.MsgCount() == 0) return;
        // The message just stored is written again as it stands, as when the editor saves
        // twice; any other is read first.
        TMailMsg* msg = justAppended_ && Chance(50) ? editor_.Msg()
                                                    : editor_.GotoMsg(Pick(1, editor_.MsgCount()));
        TModelMsg* m = Identify(msg);
        ASSERT_NE(m, nullptr) << "step " << step_ << ": the editor read an unknown message";
        const TModelMsg before = *m;
        TModelMsg after = *m;
        after.Subject = Tagged(m->Id);
        after.Attr = RandomAttrs();
        if (Chance(50)) after.FromName = Name();
        if (Chance(50)) after.ToName = Name();
        if (newBody) {
            after.FromAddr = Addr();
            after.ToAddr = Addr();
            after.Date = RandomDate();
            after.Arrived = Chance(50) ? RandomDate() : 0;
            after.Lines = RewriteBody(m->Lines);
            after.StoredFlags = ExtraFlags(after.Attr);
            // Through GetLines: the body is loaded first, so that it is not loaded over the new
            // one.
            msg->GetLines() = after.Lines;
            msg->FromAddr = TFidoAddr::CreateFromString(after.FromAddr, nullptr);
            msg->ToAddr = TFidoAddr::CreateFromString(after.ToAddr, nullptr);
            msg->SetDateWritten(after.Date);
            msg->SetDateArrived(after.Arrived);
        } else {
            msg->GetLines();  // the body as read is written back
            // A FLAGS kludge already in the body is replaced, not removed, when no member
            // needs it any more.
            if (ExtraFlags(after.Attr) != 0) after.StoredFlags = ExtraFlags(after.Attr);
        }
        if (Chance(30)) {
            after.TimesRead = Pick(0, 3);
            msg->SetTimesRead(after.TimesRead);
        }
        msg->Subject = after.Subject;
        msg->FromName = after.FromName;
        msg->ToName = after.ToName;
        msg->Attr = after.Attr;
        try {
            editor_.WriteMsg();
        } catch (const EMBError& e) {
            // A Squish frame keeps its size; a FLAGS kludge for new members, or FMPT and TOPT
            // for new points in netmail, may not fit.
            ASSERT_EQ(style_, msSquish) << "step " << step_ << ": " << e.what();
            ASSERT_STREQ(e.what(), "Cannot grow an existing message");
            ASSERT_TRUE(ExtraFlags(after.Attr) != 0 || area_ == asNetmail) << "step " << step_;
            *m = before;
            return;
        }
        *m = after;
    }

    void Delete()
    {
        op_ = "delete";
        if (editor_.MsgCount() == 0) return;
        // The message just stored goes as it stands, as when the editor deletes what it saved.
        TModelMsg* m =
            Identify(justAppended_ && Chance(50) ? editor_.Msg()
                                                 : editor_.GotoMsg(Pick(1, editor_.MsgCount())));
        ASSERT_NE(m, nullptr) << "step " << step_ << ": the editor read an unknown message";
        const int id = m->Id;
        size_t pos = static_cast<size_t>(PosOfId(id)), next = pos;
        while (next < model_.size() && !model_[next].EditorKnows) ++next;
        const int successor = next < model_.size() ? model_[next].Id : 0;
        editor_.DeleteMsg();
        model_.erase(model_.begin() + static_cast<long>(pos - 1));
        // The next message read is the one that followed the deleted one.
        if (!editor_.AtEnd()) {
            TModelMsg* next = Identify(editor_.NextMsg());
            ASSERT_NE(next, nullptr) << "step " << step_;
            ASSERT_EQ(next->Id, successor) << "step " << step_;
        }
    }

    static std::string UserName(int u)
    {
        return u == 1 ? "Пользователь Один" : "User " + std::to_string(u);
    }

    void SelectUser(TMsgBase& b, int u)
    {
        b.SetUserNo(u == 2 ? 40 : u);  // a user far behind the others in the last-read file
        b.SetUserName(UserName(u));
    }

    void SetLastRead()
    {
        op_ = "set last read";
        // Now and then a second reader window, opened for it, leaves the area.
        TMsgBase window;
        TMsgBase* b = &editor_;
        if (Chance(30)) {
            Configure(window);
            window.Open();
            b = &window;
        }
        if (b->MsgCount() == 0) return;
        const int u = Pick(0, 2);
        TModelMsg* m = Identify(b->GotoMsg(Pick(1, b->MsgCount())));
        ASSERT_NE(m, nullptr) << "step " << step_ << ": the reader read an unknown message";
        SelectUser(*b, u);
        b->SetLastRead(b->CurrentNo());
        lastRead_[u] = {m->Seq, m->FileNo, b == &editor_};
    }

    // The position the format reports for a last-read mark whose message may be gone.
    int ExpectedLastRead(const TLastRead& lr) const
    {
        if (lr.Seq == 0 || model_.empty()) return 0;
        if (style_ == msFTS1) {
            // The binary search of the file numbers ends where it last looked.
            int low = 0, high = static_cast<int>(model_.size()) - 1, middle = 0;
            while (low <= high) {
                middle = (low + high) / 2;
                const int number = model_[static_cast<size_t>(middle)].FileNo;
                if (number == lr.FileNo) break;
                if (number < lr.FileNo)
                    low = middle + 1;
                else
                    high = middle - 1;
            }
            return middle + 1;
        }
        // Squish and JAM: the messages up to the mark stay read.
        return static_cast<int>(std::count_if(model_.begin(), model_.end(),
                                              [&](const TModelMsg& m) { return m.Seq <= lr.Seq; }));
    }

    int ExpectedReplyTo(const TModelMsg& m) const
    {
        if (m.ReplyToId == 0) return 0;
        if (style_ != msFTS1) return PosOfId(m.ReplyToId);
        // A file number freed by a deletion is given again to the next new file of a base
        // opened after it; the link then leads to that message.
        for (size_t i = 0; i < model_.size(); ++i)
            if (model_[i].FileNo == m.ReplyToFileNo) return static_cast<int>(i) + 1;
        return 0;
    }

    TMsgAttrs ExpectedAttrs(const TModelMsg& m) const
    {
        uint32_t bits = m.Attr.Bits & HeaderMembers(style_);
        if (style_ == msJAM) bits |= m.Attr.Bits & FlagsMembers(style_);
        // Squish reads the control kludges only in netmail areas.
        else if (style_ == msFTS1 || area_ == asNetmail)
            bits |= m.StoredFlags;
        return TMsgAttrs(bits);
    }

    void Verify()
    {
        const std::string at = "step " + std::to_string(step_) + " (" + op_ + ")";
        // Reading creates no base: until the first append there is nothing to check.
        const bool created = !model_.empty() || std::filesystem::exists(path_ + ".sqd") ||
                             std::filesystem::exists(path_ + ".jhr");
        if (style_ == msSquish && created) {
            ASSERT_EQ(testutil::SquishCheck(path_), "") << at;
        }
        if (style_ == msJAM && created) {
            ASSERT_EQ(testutil::JamCheck(path_), "") << at;
        }
        // The area counts open the base for each user and ask at once, before any message is
        // read.
        for (int u = 0; u < 3; ++u) {
            TMsgBase counts;
            Configure(counts);
            SelectUser(counts, u);
            counts.Open();
            ASSERT_EQ(counts.MsgCount(), static_cast<int>(model_.size())) << at;
            EXPECT_EQ(counts.GetLastRead(), ExpectedLastRead(lastRead_[u]))
                << at << ", counts, user " << u;
        }
        TMsgBase fresh;
        Configure(fresh);
        fresh.Open();
        ASSERT_EQ(fresh.MsgCount(), static_cast<int>(model_.size())) << at;
        for (int p = 1; p <= fresh.MsgCount(); ++p) {
            const TModelMsg& m = model_[static_cast<size_t>(p - 1)];
            const std::string where =
                at + ", message " + std::to_string(p) + " #" + std::to_string(m.Id);
            TMailMsg* msg = fresh.GotoMsg(p);
            ASSERT_EQ(msg->Subject, m.Subject) << where;
            EXPECT_EQ(msg->FromName, m.FromName) << where;
            EXPECT_EQ(msg->ToName, m.ToName) << where;
            EXPECT_EQ(msg->GetFromAddr().AsString(), m.FromAddr) << where;
            EXPECT_EQ(msg->GetToAddr().AsString(), m.ToAddr) << where;
            EXPECT_EQ(msg->GetAttr().Bits, ExpectedAttrs(m).Bits) << where;
            EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", msg->GetDateWritten()),
                      FormatDateTime("yyyy-mm-dd hh:nn:ss", m.Date))
                << where;
            // Squish keeps only a read mark.
            EXPECT_EQ(msg->GetTimesRead(),
                      style_ == msSquish ? std::min(m.TimesRead, 1) : m.TimesRead)
                << where;
            // The FTS-1 header has no room for the arrival date.
            EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", msg->GetDateArrived()),
                      FormatDateTime("yyyy-mm-dd hh:nn:ss", style_ == msFTS1 ? 0 : m.Arrived))
                << where;
            const TStringList got = Normalize(msg->GetLines());
            const TStringList want = ExpectedLines(style_, m.Lines);
            EXPECT_EQ(got, want) << where << "\n got  " << Describe(got) << "\n want "
                                 << Describe(want);
            EXPECT_EQ(msg->GetReplyTo(), ExpectedReplyTo(m)) << where;
            std::vector<int> replies;
            for (int i = 1; i <= msg->GetReplyCount(); ++i) replies.push_back(msg->GetReply(i));
            EXPECT_EQ(replies, ExpectedReplies(m)) << where;
            if (::testing::Test::HasFailure()) return;
        }
        for (int u = 0; u < 3; ++u) {
            SelectUser(fresh, u);
            EXPECT_EQ(fresh.GetLastRead(), ExpectedLastRead(lastRead_[u])) << at << ", user " << u;
            // A mark the editor set is on a message it knows, and the messages it has not seen
            // yet come after it; a mark of another window may lie beyond what the editor has
            // seen. *.MSG searches its own older list of files.
            if (style_ != msFTS1 && lastRead_[u].ByEditor) {
                SelectUser(editor_, u);
                EXPECT_EQ(editor_.GetLastRead(), ExpectedLastRead(lastRead_[u]))
                    << at << ", editor, user " << u;
            }
        }
    }

    TTempDir dir_;
    TMsgBaseStyle style_;
    TAreaStyle area_;
    std::mt19937 rng_;
    std::string path_;
    TMsgBase editor_;
    TMsgBase tosser_;
    std::vector<TModelMsg> model_;
    TLastRead lastRead_[3];
    int lastId_ = 0, lastSeq_ = 0, editorHighest_ = 0, tosserHighest_ = 0, step_ = 0;
    std::string op_;
    bool justAppended_ = false;
};

struct TStressCase {
    const char* Name;
    TMsgBaseStyle Style;
    TAreaStyle Area;
};
void PrintTo(const TStressCase& row, std::ostream* os)
{
    *os << row.Name;
}

class MsgBaseStress : public ::testing::TestWithParam<TStressCase> {};

TEST_P(MsgBaseStress, RandomSequencesMatchTheModel)
{
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 38u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TStress run(GetParam().Style, seed, GetParam().Area);
        run.Run(120);
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, MsgBaseStress,
                         ::testing::Values(TStressCase{"Fts1Echo", msFTS1, asEcho},
                                           TStressCase{"Fts1Netmail", msFTS1, asNetmail},
                                           TStressCase{"SquishEcho", msSquish, asEcho},
                                           TStressCase{"SquishNetmail", msSquish, asNetmail},
                                           TStressCase{"JamEcho", msJAM, asEcho},
                                           TStressCase{"JamNetmail", msJAM, asNetmail}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
