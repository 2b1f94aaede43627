#include "MsgSearch.h"

#include <algorithm>
#include <cstring>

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

bool TestFields(ftn::TMailMsg& msg, const TFindOptions& options, const std::string& folded,
                bool showKludges)
{
    if (options.Text.empty()) return false;
    if (options.FromName && Holds(msg.FromName, options.Text)) return true;
    if (options.ToName && Holds(msg.ToName, options.Text)) return true;
    if (options.Subject && Holds(msg.Subject, options.Text)) return true;
    return options.MessageText && BodyHolds(msg.GetLines(), folded, showKludges);
}

// The first position from `from` on where `p` holds one of `bytes` (one to four of them), or
// `size` when none does: sixteen bytes are compared at a time.
size_t FindAnyOf(const uint8_t* p, size_t from, size_t size, const std::vector<uint8_t>& bytes)
{
    using TVec = uint8_t __attribute__((vector_size(16)));
    const auto splat = [](uint8_t b) {
        TVec v;
        for (int i = 0; i < 16; ++i) v[i] = b;
        return v;
    };
    const TVec a = splat(bytes[0]);
    const TVec b = splat(bytes[std::min<size_t>(1, bytes.size() - 1)]);
    const TVec c = splat(bytes[std::min<size_t>(2, bytes.size() - 1)]);
    const TVec d = splat(bytes[std::min<size_t>(3, bytes.size() - 1)]);
    size_t i = from;
    for (; i + 16 <= size; i += 16) {
        TVec v;
        std::memcpy(&v, p + i, sizeof v);
        const auto hit = (v == a) | (v == b) | (v == c) | (v == d);
        uint64_t lo, hi;
        std::memcpy(&lo, &hit, 8);
        std::memcpy(&hi, reinterpret_cast<const char*>(&hit) + 8, 8);
        if (lo) return i + static_cast<size_t>(__builtin_ctzll(lo)) / 8;
        if (hi) return i + 8 + static_cast<size_t>(__builtin_ctzll(hi)) / 8;
    }
    for (; i < size; ++i)
        if (std::find(bytes.begin(), bytes.end(), p[i]) != bytes.end()) return i;
    return size;
}

}  // namespace

TStoredNeedle::TStoredNeedle(const std::string& folded, const ftn::TCodePage* set, bool showKludges)
    : set_(set)
{
    std::vector<char32_t> chars;
    for (size_t pos = 0; pos < folded.size();) chars.push_back(ftn::Utf8Decode(folded, pos));
    // What each byte of the stored text reads as once decoded and folded.
    std::array<char32_t, 256> foldOf{};
    for (int b = 0; b < 0x80; ++b) foldOf[b] = ftn::FoldCase(static_cast<char32_t>(b));
    const bool singleByte = set && !set->IsUtf8();
    if (singleByte) {
        for (int b = 0x80; b < 0x100; ++b) {
            const char c = static_cast<char>(b);
            const std::string decoded = set->ToUtf8(std::string_view(&c, 1));
            size_t pos = 0;
            foldOf[b] = ftn::FoldCase(ftn::Utf8Decode(decoded, pos));
        }
    } else {
        // UTF-8: only ASCII is sought, the longest run of it in the text.
        size_t best = 0, bestLen = 0;
        for (size_t i = 0; i < chars.size();) {
            size_t j = i;
            while (j < chars.size() && chars[j] < 0x80) ++j;
            if (j - i > bestLen) {
                best = i;
                bestLen = j - i;
            }
            i = j + 1;
        }
        chars = std::vector<char32_t>(chars.begin() + static_cast<long>(best),
                                      chars.begin() + static_cast<long>(best + bestLen));
        for (int b = 0x80; b < 0x100; ++b) foldOf[b] = 0xFFFFFFFF;  // never ASCII
    }
    if (chars.empty()) {
        all_ = true;
        return;
    }
    accept_.resize(chars.size());
    for (size_t j = 0; j < chars.size(); ++j)
        for (int b = 0; b < 0x100; ++b)
            accept_[j][b] = foldOf[b] == chars[j] || (showKludges && b == 1 && chars[j] == '^');
    // The position sought first is the one the fewest bytes stand for, a blank only when the
    // text is blanks.
    size_t bestCount = SIZE_MAX;
    for (size_t j = 0; j < chars.size(); ++j) {
        const size_t count = static_cast<size_t>(
            std::count(accept_[j].begin(), accept_[j].end(), true) + (chars[j] == ' ' ? 64 : 0));
        if (count < bestCount) {
            bestCount = count;
            anchor_ = j;
        }
    }
    for (int b = 0; b < 0x100; ++b)
        if (accept_[anchor_][b]) anchors_.push_back(static_cast<uint8_t>(b));
}

bool TStoredNeedle::MayHold(std::string_view stored) const
{
    if (all_) return true;
    const size_t n = accept_.size();
    if (stored.size() < n) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(stored.data());
    const size_t size = stored.size();
    const auto matchesAt = [&](size_t start) {
        for (size_t j = 0; j < n; ++j)
            if (!accept_[j][p[start + j]]) return false;
        return true;
    };
    // Anchor positions from `anchor_` up to the last one at which the whole text fits.
    const size_t last = size - n + anchor_;
    if (anchors_.empty()) return false;
    if (anchors_.size() > 4) {
        for (size_t i = anchor_; i <= last; ++i)
            if (accept_[anchor_][p[i]] && matchesAt(i - anchor_)) return true;
        return false;
    }
    for (size_t i = anchor_; i <= last; ++i) {
        i = FindAnyOf(p, i, last + 1, anchors_);
        if (i > last) return false;
        if (matchesAt(i - anchor_)) return true;
    }
    return false;
}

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
    return TestFields(msg, options, FoldText(options.Text), showKludges);
}

TMsgSearch::TMsgSearch(ftn::TMsgBase& base, TFindOptions options, bool showKludges,
                       TTwitTest isTwit, bool backward)
    : base_(base),
      readAheadBefore_(base.ReadAhead()),
      options_(std::move(options)),
      folded_(FoldText(options_.Text)),
      showKludges_(showKludges),
      isTwit_(std::move(isTwit)),
      backward_(backward),
      start_(base.CurrentNo()),
      position_(start_),
      count_(base.MsgCount())
{
    // An empty text finds nothing; there is no need to walk the area for that.
    done_ = options_.Text.empty() || (backward_ ? position_ <= 1 : position_ >= count_);
    // Reading ahead serves the walk toward the end only.
    if (!done_ && !backward_) base_.SetReadAhead(true);
}

TMsgSearch::~TMsgSearch()
{
    EndReadAhead();
}

void TMsgSearch::EndReadAhead()
{
    if (base_.IsOpen()) base_.SetReadAhead(readAheadBefore_);
}

bool TMsgSearch::Test(ftn::TMailMsg& msg)
{
    const std::string& text = options_.Text;
    if (options_.FromName && Holds(msg.FromName, text)) return true;
    if (options_.ToName && Holds(msg.ToName, text)) return true;
    if (options_.Subject && Holds(msg.Subject, text)) return true;
    return options_.MessageText && BodyMatches(msg);
}

const TStoredNeedle& TMsgSearch::NeedleFor(const ftn::TCodePage* set)
{
    for (const TStoredNeedle& n : needles_)
        if (n.Set() == set) return n;
    return needles_.emplace_back(folded_, set, showKludges_);
}

// The lines the message holds before its text is loaded (the JAM kludges, a netmail's control
// kludges) are tested as they are; the rest is decoded only when its stored bytes may hold the
// text, and then tested as the reader shows it, so the answer is that of BodyHolds.
bool TMsgSearch::BodyMatches(ftn::TMailMsg& msg)
{
    if (folded_.empty()) return false;
    if (msg.ReadStoredBody(stored_)) {
        if (BodyHolds(msg.Lines, folded_, showKludges_)) return true;
        const ftn::TCodePage* set = msg.Owner->OEMConvert() ? &msg.CurrentCharset() : nullptr;
        if (!NeedleFor(set).MayHold(stored_)) return false;
    }
    return BodyHolds(msg.GetLines(), folded_, showKludges_);
}

bool TMsgSearch::Step(int limit)
{
    for (int i = 0; i < limit && !done_; ++i) {
        ftn::TMailMsg* m = backward_ ? base_.PrevMsg() : base_.NextMsg();
        position_ = base_.CurrentNo();
        const bool twit = isTwit_ && isTwit_(*m);
        if (!twit && Test(*m)) {
            found_ = position_;
            done_ = true;
            break;
        }
        if (backward_ ? position_ <= 1 : position_ >= count_) done_ = true;
    }
    if (done_) EndReadAhead();
    return done_;
}

void TMsgSearch::ReturnToStart()
{
    EndReadAhead();
    if (start_ >= 1 && start_ <= base_.MsgCount())
        base_.GotoMsg(start_);
    else
        base_.Rewind();
}

}  // namespace kestro
