#include "MsgSearch.h"

#include <algorithm>
#include <functional>

#include "CodePage.h"
#include "FtnUtil.h"

namespace kestro {

namespace {

bool Holds(const std::string& field, const std::string& text)
{
    return field.find(text) != std::string::npos;
}

// Folds a line into `out` as the reader shows it; false for a line the reader leaves out.
bool FoldShownLine(const std::string& line, bool showKludges, std::u32string& out)
{
    out.clear();
    size_t pos = 0;
    if (!line.empty() && line[0] == '\x01') {
        if (!showKludges) return false;
        out += U'^';
        pos = 1;
    } else if (!showKludges && line.compare(0, 7, "SEEN-BY") == 0) {
        return false;
    }
    while (pos < line.size()) {
        const unsigned char c = static_cast<unsigned char>(line[pos]);
        if (c < 0x80) {
            out += static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            ++pos;
        } else {
            out += ftn::FoldCase(ftn::Utf8Decode(line, pos));
        }
    }
    return true;
}

bool Test(ftn::TMailMsg& msg, const TFindOptions& options, const std::u32string& folded,
          bool showKludges)
{
    if (options.Text.empty()) return false;
    if (options.FromName && Holds(msg.FromName, options.Text)) return true;
    if (options.ToName && Holds(msg.ToName, options.Text)) return true;
    if (options.Subject && Holds(msg.Subject, options.Text)) return true;
    return options.MessageText && BodyHolds(msg.GetLines(), folded, showKludges);
}

}  // namespace

std::u32string FoldText(const std::string& text)
{
    std::u32string out;
    for (size_t pos = 0; pos < text.size();) out += ftn::FoldCase(ftn::Utf8Decode(text, pos));
    return out;
}

bool BodyHolds(const ftn::TStringList& lines, const std::u32string& folded, bool showKludges)
{
    if (folded.empty()) return false;
    const std::boyer_moore_horspool_searcher searcher(folded.begin(), folded.end());
    std::u32string line;
    for (const std::string& l : lines) {
        if (l.size() < folded.size() || !FoldShownLine(l, showKludges, line)) continue;
        if (std::search(line.begin(), line.end(), searcher) != line.end()) return true;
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
