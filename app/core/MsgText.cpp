#include "MsgText.h"

#include <cstring>

#include "CodePage.h"
#include "FtnUtil.h"

namespace kestro {

namespace {

bool Begins(const std::string& line, const char* word)
{
    return line.compare(0, std::strlen(word), word) == 0;
}

bool BeginsAny(const std::string& line, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (Begins(line, w)) return true;
    return false;
}

bool IsInitialLetter(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0x0410 && c <= 0x044F);
}

bool IsReplyOrComment(TEditorMode mode)
{
    return mode == TEditorMode::Reply || mode == TEditorMode::Comment ||
           mode == TEditorMode::ReplyOtherArea || mode == TEditorMode::CommentOtherArea;
}

// Byte offsets of the characters of a UTF-8 text, with the text's size as a final entry.
std::vector<size_t> CharStarts(const std::string& s)
{
    std::vector<size_t> starts;
    size_t pos = 0;
    while (pos < s.size()) {
        starts.push_back(pos);
        ftn::Utf8Decode(s, pos);
    }
    starts.push_back(s.size());
    return starts;
}

void ReplaceKludgeMark(std::string& line)
{
    if (!line.empty() && line[0] == '\x01') line[0] = '@';
}

}  // namespace

std::string Initials(const std::string& name)
{
    std::string initials;
    size_t i = 0;
    while (i < name.size()) {
        while (i < name.size() && name[i] == ' ') ++i;
        if (i == name.size()) break;
        size_t pos = i;
        const char32_t first = ftn::Utf8Decode(name, pos);
        if (IsInitialLetter(first)) initials.append(name, i, pos - i);
        const size_t end = name.find(' ', i);
        i = end == std::string::npos ? name.size() : end;
    }
    return initials;
}

std::string QuotePrefix(const std::string& name)
{
    return " " + Initials(name) + "> ";
}

bool IsRobotName(const std::vector<std::string>& robotNames, const std::string& name)
{
    // Names are UTF-8 and may be written in Cyrillic, so the letter case is folded for every
    // letter, not for ASCII alone, as for the user's own names.
    for (const std::string& robot : robotNames)
        if (ftn::SameTextUtf8(robot, name)) return true;
    return false;
}

std::optional<std::string> SortTemplateLine(TEditorMode mode, bool srcFromMe,
                                            const std::string& line)
{
    if (Begins(line, ";")) return std::nullopt;
    switch (mode) {
        case TEditorMode::New:
            if (BeginsAny(line, {"@Changed", "@Forward", "@Message", "@Comment", "@Quote"}))
                return std::nullopt;
            return line;
        case TEditorMode::Change:
            if (srcFromMe || !Begins(line, "@Changed")) return std::nullopt;
            return line.substr(8);
        case TEditorMode::Reply:
        case TEditorMode::ReplyOtherArea:
            if (BeginsAny(line, {"@Changed", "@Forward", "@Message", "@Position", "@Comment"}))
                return std::nullopt;
            if (Begins(line, "@Quoted")) return line.substr(7);
            return line;
        case TEditorMode::Comment:
        case TEditorMode::CommentOtherArea: {
            if (BeginsAny(line, {"@Changed", "@Forward", "@Message", "@Position"}))
                return std::nullopt;
            std::string rest = Begins(line, "@Comment") ? line.substr(8) : line;
            if (Begins(rest, "@Quoted")) return std::nullopt;
            return rest;
        }
        case TEditorMode::Forward: {
            if (Begins(line, "@Changed")) return std::nullopt;
            std::string rest = Begins(line, "@Forward") ? line.substr(8) : line;
            if (BeginsAny(rest, {"@Comment", "@Quote"})) return std::nullopt;
            return rest;
        }
    }
    return std::nullopt;
}

std::vector<std::string> QuoteLines(const std::vector<std::string>& source,
                                    const std::string& fromName, bool markTearOrigin)
{
    const std::string prefix = QuotePrefix(fromName);
    std::vector<std::string> out;
    out.reserve(source.size());
    // Each source line gives its own run of output lines, so working from the first line to the
    // last gives the same order as inserting after each line from the last to the first.
    for (std::string line : source) {
        ReplaceKludgeMark(line);
        const size_t gt = line.find('>');
        if (gt != std::string::npos &&
            ftn::Utf8Length(std::string_view(line).substr(0, gt)) < kQuotedWithin) {
            // Quoted already: one more level, the old initials stay, no wrapping.
            line.insert(gt, 1, '>');
            if (line[0] != ' ') line.insert(0, 1, ' ');
            out.push_back(std::move(line));
            continue;
        }
        // The source's own tearline and origin line, quoted in the marked form.
        if (markTearOrigin &&
            (line == "---" || line.starts_with("--- ") || line.starts_with(" * Origin:")))
            line[1] = '+';
        std::string rest = std::move(line);
        for (;;) {
            const std::vector<size_t> starts = CharStarts(rest);
            if (starts.size() - 1 <= kQuoteWidth) break;
            // The last blank at or before character position 75; the piece before it has at
            // most 74 characters.
            size_t cut = std::string::npos;
            for (size_t k = kQuoteWidth; k-- > 0;)
                if (rest[starts[k]] == ' ') {
                    cut = starts[k];
                    break;
                }
            if (cut == std::string::npos) break;
            out.push_back(prefix + rest.substr(0, cut));
            rest.erase(0, cut + 1);
        }
        out.push_back(prefix + rest);
    }
    return out;
}

TMessageText BuildMessageText(const TTemplateSource& source)
{
    const TEditorMode mode = source.Mode;
    const TOrigMsgInfo& orig = source.OrigMsg;
    const bool robot = IsRobotName(source.RobotNames, source.ToName);

    // Engine errors leave here, before any line is built.
    const std::vector<std::string> expanded =
        BuildTemplateText(source, !robot, mode != TEditorMode::Change);

    TMessageText text;
    std::vector<std::string>& lines = text.Lines;
    for (const std::string& line : expanded)
        if (std::optional<std::string> kept = SortTemplateLine(mode, orig.SrcFromMe, line))
            lines.push_back(std::move(*kept));

    std::vector<std::string> block;
    if (IsReplyOrComment(mode)) {
        block = QuoteLines(orig.SrcText, orig.SrcFromName, source.MarkQuotedTearOrigin);
        block.emplace_back();
    } else if (mode == TEditorMode::Forward) {
        block = orig.SrcText;
        for (std::string& line : block) ReplaceKludgeMark(line);
    } else if (mode == TEditorMode::Change) {
        block = orig.SrcText;
    }

    // The marker scan: the last quote and message markers give where the source goes, the first
    // position marker gives the caret; every marker line is emptied.
    size_t quoteIndex = 0;
    size_t messageIndex = 0;
    std::optional<size_t> positionLine;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string upper = ftn::UpperAscii(lines[i]);
        const bool position = upper.find("@POSITION") != std::string::npos;
        const bool quote = upper.find("@QUOTE") != std::string::npos;
        const bool message = upper.find("@MESSAGE") != std::string::npos;
        if (quote) quoteIndex = i;
        if (message) messageIndex = i;
        if (position && !positionLine) positionLine = i;
        if (position || quote || message) lines[i].clear();
    }

    std::optional<size_t> caretLine = positionLine;
    switch (mode) {
        case TEditorMode::Change:
            lines.insert(lines.end(), block.begin(), block.end());
            break;
        case TEditorMode::Forward:
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(messageIndex), block.begin(),
                         block.end());
            // The caret moves down with the forwarded text only when that text lands before it.
            if (caretLine && messageIndex <= *caretLine) *caretLine += block.size();
            break;
        case TEditorMode::New:
            break;
        default:  // replies and comments
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(quoteIndex), block.begin(),
                         block.end());
            // The caret goes to the first line after the quote and its empty line, where the
            // answer is written.
            caretLine = quoteIndex + block.size();
            break;
    }

    if (mode == TEditorMode::Change || robot || lines.empty()) {
        text.CaretLine = 0;
        text.CaretCol = 0;
    } else if (caretLine && *caretLine < lines.size()) {
        text.CaretLine = *caretLine;
        text.CaretCol = 0;
    } else {
        text.CaretLine = lines.size() - 1;
        text.CaretCol = ftn::Utf8Length(lines.back());
    }
    for (size_t i = 0; i < text.CaretLine; ++i) text.CaretOffset += ftn::Utf8Length(lines[i]) + 1;
    text.CaretOffset += text.CaretCol;
    return text;
}

}  // namespace kestro
