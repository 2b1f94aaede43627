#include "MsgSearch.h"

#include "CodePage.h"
#include "FtnUtil.h"

namespace kestro {

namespace {

bool Holds(const std::string& field, const std::string& text)
{
    return field.find(text) != std::string::npos;
}

// Appends the text from `pos` on, folded by ftn::FoldCase, as UTF-8. Folding maps a character
// to one character, so a folded text holds the folded needle exactly where the text holds the
// needle in some letter case.
void AppendFolded(const std::string& text, size_t pos, std::string& out)
{
    const size_t size = text.size();
    while (pos < size) {
        // A run of ASCII is copied and lowered in place, the common case of a line.
        size_t end = pos;
        while (end < size && static_cast<unsigned char>(text[end]) < 0x80) ++end;
        if (end > pos) {
            const size_t from = out.size();
            out.append(text, pos, end - pos);
            for (size_t i = from; i < out.size(); ++i)
                if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
            pos = end;
        }
        if (pos < size) ftn::Utf8Append(out, ftn::FoldCase(ftn::Utf8Decode(text, pos)));
    }
}

// Folds a line into `out` as the reader shows it; false for a line the reader leaves out.
bool FoldShownLine(const std::string& line, bool showKludges, std::string& out)
{
    out.clear();
    size_t pos = 0;
    if (!line.empty() && line[0] == '\x01') {
        if (!showKludges) return false;
        out += '^';
        pos = 1;
    } else if (!showKludges && line.compare(0, 7, "SEEN-BY") == 0) {
        return false;
    }
    AppendFolded(line, pos, out);
    return true;
}

bool Test(ftn::TMailMsg& msg, const TFindOptions& options, const std::string& folded,
          bool showKludges)
{
    if (options.Text.empty()) return false;
    if (options.FromName && Holds(msg.FromName, options.Text)) return true;
    if (options.ToName && Holds(msg.ToName, options.Text)) return true;
    if (options.Subject && Holds(msg.Subject, options.Text)) return true;
    return options.MessageText && BodyHolds(msg.GetLines(), folded, showKludges);
}

}  // namespace

std::string FoldText(const std::string& text)
{
    std::string out;
    AppendFolded(text, 0, out);
    return out;
}

bool BodyHolds(const ftn::TStringList& lines, const std::string& folded, bool showKludges)
{
    if (folded.empty()) return false;
    std::string line;
    for (const std::string& l : lines) {
        if (!FoldShownLine(l, showKludges, line)) continue;
        if (line.find(folded) != std::string::npos) return true;
    }
    return false;
}

bool MatchesFind(ftn::TMailMsg& msg, const TFindOptions& options, bool showKludges)
{
    return Test(msg, options, FoldText(options.Text), showKludges);
}

TMsgSearch::TMsgSearch(ftn::TMsgBase& base, TFindOptions options, bool showKludges,
                       TTwitTest isTwit)
    : base_(base),
      options_(std::move(options)),
      folded_(FoldText(options_.Text)),
      showKludges_(showKludges),
      isTwit_(std::move(isTwit)),
      start_(base.CurrentNo()),
      position_(start_),
      count_(base.MsgCount())
{
    // An empty text finds nothing; there is no need to walk the area for that.
    done_ = options_.Text.empty() || position_ >= count_;
}

bool TMsgSearch::Step(int limit)
{
    for (int i = 0; i < limit && !done_; ++i) {
        ftn::TMailMsg* m = base_.NextMsg();
        position_ = base_.CurrentNo();
        const bool twit = isTwit_ && isTwit_(*m);
        if (!twit && Test(*m, options_, folded_, showKludges_)) {
            found_ = position_;
            done_ = true;
            break;
        }
        if (position_ >= count_) done_ = true;
    }
    return done_;
}

void TMsgSearch::ReturnToStart()
{
    if (start_ >= 1 && start_ <= base_.MsgCount())
        base_.GotoMsg(start_);
    else
        base_.Rewind();
}

}  // namespace kestro
