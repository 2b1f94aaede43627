#include "TplOld.h"

#include "FtnUtil.h"

namespace ftn {

namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

TTpl::~TTpl()
{
    // Tokens go last first, the reverse of their registration.
    while (!tokens_.empty()) tokens_.pop_back();
}

void TTpl::AddToken(const std::string& name, TTokenHandler handler)
{
    if (tokens_.size() >= kMaxTokens) throw ETplError("Maximum of 255 tokens reached");
    if (name.empty()) throw ETplError("Invalid TplToken name");
    if (FindToken(name) != 0) throw ETplError("Duplicate token " + name);
    tokens_.push_back(std::make_unique<TTplToken>(UpperAscii(name), handler));
}

void TTpl::AddTokens(const TTokenParams* tokens, int lastIndex)
{
    FTN_ASSERT(tokens != nullptr || lastIndex < 0, "TplOld");
    for (int i = 0; i <= lastIndex; ++i) AddToken(std::string(tokens[i].Name), tokens[i].Handler);
}

void TTpl::AddTokens(std::span<const TTokenParams> tokens)
{
    for (const TTokenParams& t : tokens) AddToken(std::string(t.Name), t.Handler);
}

size_t TTpl::FindToken(const std::string& name) const
{
    FTN_ASSERT(!name.empty(), "TplOld");
    const std::string upper = UpperAscii(name);
    for (size_t i = 0; i < tokens_.size(); ++i)
        if (tokens_[i]->Name == upper) return i + 1;
    return 0;
}

const TTplToken& TTpl::Token(size_t number) const
{
    FTN_ASSERT(number >= 1 && number <= tokens_.size(), "TplOld");
    return *tokens_[number - 1];
}

void TTpl::Parse()
{
    parsedLines_.clear();
    parsedLines_.reserve(lines_.size());
    for (const std::string& line : lines_) {
        std::string parsed;
        parsed.reserve(line.size());
        size_t i = 0;
        while (i < line.size()) {
            if (line[i] != '@') {
                parsed += line[i++];
                continue;
            }
            // The name is the longest run of ASCII letters after the "@"; bytes of UTF-8
            // sequences are above 127 and so end it like any other non-letter.
            size_t end = i + 1;
            while (end < line.size() && IsAsciiLetter(line[end])) ++end;
            const std::string run = line.substr(i + 1, end - i - 1);
            const size_t number = run.empty() ? 0 : FindToken(run);
            if (number != 0) {
                parsed += kMarker;
                parsed += static_cast<char>(static_cast<unsigned char>(number));
            } else {
                parsed.append(line, i, end - i);
            }
            i = end;
        }
        parsedLines_.push_back(std::move(parsed));
    }
    parsed_ = true;
}

void TTpl::Expand(std::vector<std::string>& out)
{
    if (!parsed_) Parse();
    // A std::vector sends no change notifications, so there is nothing to suspend here; the
    // lines appended before an error stay in `out`, as the callers expect.
    for (const std::string& parsed : parsedLines_) {
        std::string line;
        line.reserve(parsed.size());
        size_t i = 0;
        while (i < parsed.size()) {
            if (parsed[i] != kMarker) {
                line += parsed[i++];
                continue;
            }
            // A marker at the very end of a line has no number after it; it is as invalid as a
            // number 0, and nothing past the line is read.
            const size_t number =
                i + 1 < parsed.size() ? static_cast<unsigned char>(parsed[i + 1]) : 0;
            if (number == 0 || number > tokens_.size())
                throw ETplError("Invalid token number in parsed template");
            const TTplToken& token = *tokens_[number - 1];
            std::string result;
            token.Handler(*this, token.Name, result);
            line += result;
            i += 2;
        }
        out.push_back(std::move(line));
    }
}

}  // namespace ftn
