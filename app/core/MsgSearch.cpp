#include "MsgSearch.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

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

// The places of sixteen bytes that hold one of the (one to four) bytes of a set, one bit each.
#if defined(__SSE2__)
struct TByteSet {
    // One byte, or two that differ in one bit (a Latin letter in either case): a place holds
    // one of them when it is Or with that bit set. Otherwise A to D are compared each.
    bool OneBit;
    __m128i A, B, C, D;
    explicit TByteSet(const std::vector<uint8_t>& bytes)
        : OneBit(bytes.size() == 1 || (bytes.size() == 2 && OneBitApart(bytes[0], bytes[1]))),
          A(Splat(bytes, 0)),
          B(Splat(bytes, 1)),
          C(Splat(bytes, 2)),
          D(Splat(bytes, 3))
    {
        if (OneBit) {
            B = _mm_xor_si128(A, B);  // the bit
            A = _mm_or_si128(A, B);   // the byte with it set
        }
    }
    static bool OneBitApart(uint8_t x, uint8_t y)
    {
        const unsigned d = x ^ y;
        return d != 0 && (d & (d - 1)) == 0;
    }
    static __m128i Splat(const std::vector<uint8_t>& bytes, size_t i)
    {
        return _mm_set1_epi8(static_cast<char>(bytes[std::min(i, bytes.size() - 1)]));
    }
    __m128i In(const uint8_t* p) const
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (OneBit) return _mm_cmpeq_epi8(_mm_or_si128(v, B), A);
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, A), _mm_cmpeq_epi8(v, B)),
                            _mm_or_si128(_mm_cmpeq_epi8(v, C), _mm_cmpeq_epi8(v, D)));
    }
    // The places of `p` and of `q` (sixteen each) that hold a byte of this set and of `other`.
    uint32_t Both(const uint8_t* p, const TByteSet& other, const uint8_t* q) const
    {
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(In(p), other.In(q))));
    }
};

#if defined(__x86_64__)
// Where the processor has AVX2: every place of `starts` (at least thirty-two), thirty-two at a
// time (TByteSet's rule, twice as wide), the last ones in thirty-two that overlap those done, so
// that a text of any length takes the same path. True as soon as `test` (a place and the bits of
// those from it on that hold both sets' bytes) is.
template <class TTest>
__attribute__((target("avx2"))) bool Scan32(const TByteSet& first, const uint8_t* a,
                                            const TByteSet& second, const uint8_t* b, size_t starts,
                                            const TTest& test)
{
    const __m256i fa = _mm256_broadcastsi128_si256(first.A),
                  fb = _mm256_broadcastsi128_si256(first.B),
                  fc = _mm256_broadcastsi128_si256(first.C),
                  fd = _mm256_broadcastsi128_si256(first.D);
    const __m256i sa = _mm256_broadcastsi128_si256(second.A),
                  sb = _mm256_broadcastsi128_si256(second.B),
                  sc = _mm256_broadcastsi128_si256(second.C),
                  sd = _mm256_broadcastsi128_si256(second.D);
    // The places from `s` on; those below `from` were done, in the last piece only.
    size_t s = 0, from = 0;
    for (;;) {
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + s));
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + s));
        const __m256i inFirst =
            first.OneBit ? _mm256_cmpeq_epi8(_mm256_or_si256(u, fb), fa)
                         : _mm256_or_si256(
                               _mm256_or_si256(_mm256_cmpeq_epi8(u, fa), _mm256_cmpeq_epi8(u, fb)),
                               _mm256_or_si256(_mm256_cmpeq_epi8(u, fc), _mm256_cmpeq_epi8(u, fd)));
        const __m256i inSecond =
            second.OneBit
                ? _mm256_cmpeq_epi8(_mm256_or_si256(v, sb), sa)
                : _mm256_or_si256(
                      _mm256_or_si256(_mm256_cmpeq_epi8(v, sa), _mm256_cmpeq_epi8(v, sb)),
                      _mm256_or_si256(_mm256_cmpeq_epi8(v, sc), _mm256_cmpeq_epi8(v, sd)));
        const uint32_t bits =
            static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(inFirst, inSecond))) &
            ~((1u << (from - s)) - 1);
        if (bits != 0 && test(s, bits)) return true;
        const size_t next = s + 32;
        if (next + 32 <= starts) {
            s = from = next;
        } else if (next < starts) {
            s = starts - 32;
            from = next;
        } else {
            return false;
        }
    }
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif
#else
struct TByteSet {
    std::array<bool, 256> Has{};
    explicit TByteSet(const std::vector<uint8_t>& bytes)
    {
        for (uint8_t b : bytes) Has[b] = true;
    }
    uint32_t Both(const uint8_t* p, const TByteSet& other, const uint8_t* q) const
    {
        uint32_t bits = 0;
        for (int i = 0; i < 16; ++i)
            if (Has[p[i]] && other.Has[q[i]]) bits |= 1u << i;
        return bits;
    }
};
#endif

}  // namespace

struct TStoredNeedle::TLanes {
    TByteSet First, Second;
};

TStoredNeedle::TStoredNeedle(const std::string& text, const ftn::TCodePage* set, bool showKludges,
                             bool fold)
    : set_(set)
{
    std::vector<char32_t> chars;
    for (size_t pos = 0; pos < text.size();) chars.push_back(ftn::Utf8Decode(text, pos));
    const auto folded = [fold](char32_t c) { return fold ? ftn::FoldCase(c) : c; };
    // What each byte of the stored text reads as once decoded (and folded).
    std::array<char32_t, 256> foldOf{};
    for (int b = 0; b < 0x80; ++b) foldOf[b] = folded(static_cast<char32_t>(b));
    const bool singleByte = set && !set->IsUtf8();
    if (singleByte) {
        for (int b = 0x80; b < 0x100; ++b) {
            const char c = static_cast<char>(b);
            const std::string decoded = set->ToUtf8(std::string_view(&c, 1));
            size_t pos = 0;
            foldOf[b] = folded(ftn::Utf8Decode(decoded, pos));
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
    // The positions sought are those the fewest bytes stand for, a blank only when the text is
    // blanks; the second as far from the first as may be.
    std::vector<size_t> counts(chars.size());
    for (size_t j = 0; j < chars.size(); ++j)
        counts[j] = static_cast<size_t>(std::count(accept_[j].begin(), accept_[j].end(), true) +
                                        (chars[j] == ' ' ? 64 : 0));
    anchor_ = static_cast<size_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
    second_ = anchor_;
    const auto distance = [&](size_t j) { return j > anchor_ ? j - anchor_ : anchor_ - j; };
    for (size_t j = 0; j < chars.size(); ++j) {
        if (j == anchor_) continue;
        if (second_ == anchor_ || counts[j] < counts[second_] ||
            (counts[j] == counts[second_] && distance(j) > distance(second_)))
            second_ = j;
    }
    for (int b = 0; b < 0x100; ++b) {
        if (accept_[anchor_][b]) anchors_.push_back(static_cast<uint8_t>(b));
        if (accept_[second_][b]) seconds_.push_back(static_cast<uint8_t>(b));
    }
    if (anchors_.empty() || seconds_.empty()) {
        never_ = true;
    } else if (anchors_.size() > 4 || seconds_.size() > 4) {
        anchors_.clear();
        seconds_.clear();
    } else {
        lanes_ = std::make_shared<const TLanes>(TLanes{TByteSet(anchors_), TByteSet(seconds_)});
    }
}

bool TStoredNeedle::MayHold(std::string_view stored) const
{
    if (all_) return true;
    const size_t n = accept_.size();
    if (never_ || stored.size() < n) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(stored.data());
    const size_t starts = stored.size() - n + 1;  // the places the text may begin at
    const auto matchesAt = [&](size_t start) {
        for (size_t j = 0; j < n; ++j)
            if (!accept_[j][p[start + j]]) return false;
        return true;
    };
    size_t s = 0;
    if (lanes_) {
        const TByteSet& first = lanes_->First;
        const TByteSet& second = lanes_->Second;
        const uint8_t* a = p + anchor_;
        const uint8_t* b = p + second_;
        const auto test = [&](size_t at, uint32_t bits) {
            for (uint32_t m = bits; m != 0; m &= m - 1)
                if (matchesAt(at + static_cast<size_t>(__builtin_ctz(m)))) return true;
            return false;
        };
#if defined(__SSE2__) && defined(__x86_64__)
        if (starts >= 32 && HasAvx2()) return Scan32(first, a, second, b, starts, test);
#endif
        for (; s + 32 <= starts; s += 32)
            if (test(s, first.Both(a + s, second, b + s) |
                            first.Both(a + s + 16, second, b + s + 16) << 16))
                return true;
        if (s + 16 <= starts) {
            if (test(s, first.Both(a + s, second, b + s))) return true;
            s += 16;
        }
        // The last places are taken in sixteen that overlap those done, when there are that many.
        if (s < starts && starts >= 16) {
            const size_t t = starts - 16;
            return test(t, first.Both(a + t, second, b + t) & ~((1u << (s - t)) - 1));
        }
    }
    for (; s < starts; ++s)
        if (accept_[anchor_][p[s + anchor_]] && matchesAt(s)) return true;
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

const TStoredNeedle& TMsgSearch::ExactNeedleFor(const ftn::TCodePage* set)
{
    for (const TStoredNeedle& n : exactNeedles_)
        if (n.Set() == set) return n;
    return exactNeedles_.emplace_back(options_.Text, set, false, false);
}

bool TMsgSearch::MayMatch(const ftn::TStoredMsg& stored)
{
    const ftn::TCodePage* set = stored.Charset;
    if (options_.FromName && ExactNeedleFor(set).MayHold(stored.FromName)) return true;
    if (options_.ToName && ExactNeedleFor(set).MayHold(stored.ToName)) return true;
    if (options_.Subject && ExactNeedleFor(set).MayHold(stored.Subject)) return true;
    if (!options_.MessageText || folded_.empty()) return false;
    const TStoredNeedle& needle = NeedleFor(set);
    // The kludges, and the SEEN-BY and PATH lines after the text, are shown only with the
    // kludges; the text is tested whole, what it holds of them too.
    if (showKludges_ && (needle.MayHold(stored.Control) || needle.MayHold(stored.Trail)))
        return true;
    return needle.MayHold(stored.Text);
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
    using ftn::TStoredMsg;
    const unsigned parts = !options_.MessageText ? 0
                           : showKludges_        ? TStoredMsg::pkText | TStoredMsg::pkControl
                                                 : TStoredMsg::pkText;
    for (int i = 0; i < limit && !done_; ++i) {
        const int n = backward_ ? position_ - 1 : position_ + 1;
        if (n < 1) throw ftn::EMBError("At beginning of message base");
        if (n > base_.MsgCount()) throw ftn::EMBError("At end of message base");
        position_ = n;
        // A message whose stored bytes cannot hold the text is passed over unread.
        if (!base_.Msg()->PeekStored(n, peek_, parts) || MayMatch(peek_)) {
            ftn::TMailMsg* m = base_.GotoMsg(n);
            const bool twit = isTwit_ && isTwit_(*m);
            if (!twit && Test(*m)) {
                found_ = position_;
                done_ = true;
                break;
            }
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
