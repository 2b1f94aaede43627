// The template engine: lines of template text with "@" tokens, expanded by registered handlers.
//
// The engine knows no token by itself. Its user registers each token name with a handler, fills
// Lines and asks for the expansion. A recognised token is stored in the parsed form of a line as
// the marker byte 0x02 followed by the token's number (1 to 255), so a token number always fits
// in one byte and 0 is never one. Lines have no length limit.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Exception.h"

namespace ftn {

class ETplError : public Exception {
public:
    using Exception::Exception;
};

class TTpl;

// Yields the text of one token occurrence into `result` (which the engine passes in empty).
// `name` is the token's stored, upper-case name. The engine does not scan the result again.
using TTokenHandler = void (*)(TTpl& tpl, const std::string& name, std::string& result);

// One registration record; a user keeps its tokens as a constant array of these.
struct TTokenParams {
    std::string_view Name;
    TTokenHandler Handler;
};

class TTplToken {
public:
    TTplToken(std::string name, TTokenHandler handler) : Name(std::move(name)), Handler(handler) {}
    std::string Name;  // upper case, never empty
    TTokenHandler Handler;
};

class TTpl {
public:
    static constexpr size_t kMaxTokens = 255;
    static constexpr char kMarker = '\x02';

    TTpl() = default;
    virtual ~TTpl();
    TTpl(const TTpl&) = delete;
    TTpl& operator=(const TTpl&) = delete;

    // The template source. Any write access through the non-const form counts as a change and
    // clears Parsed, so a caller cannot change the lines behind the parsed form's back.
    std::vector<std::string>& Lines()
    {
        parsed_ = false;
        return lines_;
    }
    const std::vector<std::string>& Lines() const { return lines_; }

    // Registers one token, numbered after the ones already registered. Raises ETplError
    // "Maximum of 255 tokens reached", "Invalid TplToken name" (empty name) or
    // "Duplicate token " + name (the name is registered already in any letter case).
    void AddToken(const std::string& name, TTokenHandler handler);
    // Registers the records tokens[0] to tokens[lastIndex] in array order, each as AddToken.
    void AddTokens(const TTokenParams* tokens, int lastIndex);
    void AddTokens(std::span<const TTokenParams> tokens);

    // The number (1 to 255) of the token whose name equals `name` in upper case; 0 when none.
    size_t FindToken(const std::string& name) const;
    size_t TokenCount() const { return tokens_.size(); }
    const TTplToken& Token(size_t number) const;  // 1-based

    // Rebuilds the parsed lines from Lines and sets Parsed.
    void Parse();
    bool Parsed() const { return parsed_; }
    const std::vector<std::string>& ParsedLines() const { return parsedLines_; }

    // Parses when Parsed is false, then appends one expanded line per template line to `out`.
    // Raises ETplError "Invalid token number in parsed template" when a marker byte is followed
    // by 0, by a number above the token count or by the end of the line (only a template that
    // holds the byte 0x02 itself does this); the lines expanded before stay in `out`.
    void Expand(std::vector<std::string>& out);

private:
    std::vector<std::string> lines_;
    std::vector<std::string> parsedLines_;
    std::vector<std::unique_ptr<TTplToken>> tokens_;
    bool parsed_ = false;
};

}  // namespace ftn
