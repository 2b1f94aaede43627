/*
 * Makes the editor's decisions on plain strings and lists, so that the window only has to carry
 * them out. PrepareDraft settles the opening state, asks BestAka for the sender address and
 * updates the writing context on the way. LoadListSetting goes through TListFileCache, which calls
 * ReadLinesFile only when its kept copy does not match the file's time and size. Joining and
 * continuing quoted lines both cut the prefix with UpToSecondBlank, so they agree on where it
 * ends. Only the cache keeps state of its own between calls.
 */
#include "EditorLogic.h"

#include <algorithm>
#include <sstream>

#include "CodePage.h"
#include "FidoAddr.h"
#include "FileIO.h"
#include "FtnUtil.h"
#include "KestroCfg.h"

namespace kestro {

const char* EditorCaption(TEditorMode mode)
{
    switch (mode) {
        case TEditorMode::New:
            return " - New message";
        case TEditorMode::Change:
            return " - Change message";
        case TEditorMode::Reply:
            return " - Reply";
        case TEditorMode::Comment:
            return " - Comment";
        case TEditorMode::ReplyOtherArea:
            return " - Reply in another area";
        case TEditorMode::CommentOtherArea:
            return " - Comment in another area";
        case TEditorMode::Forward:
            return " - Forward message";
    }
    return "";
}

std::string CutChars(const std::string& text, size_t count)
{
    return ftn::Utf8Left(text, count);
}

bool IsCrosspostLine(const std::string& line)
{
    // The size test comes first and guards the indexing. "xc: TEST" matches, "XC:TEST" without the
    // blank does not.
    return line.size() >= 4 && (line[0] == 'X' || line[0] == 'x') &&
           (line[1] == 'C' || line[1] == 'c') && line.compare(2, 2, ": ") == 0;
}

TCrosspost ApplyCrosspost(const std::vector<std::string>& lines, const std::string& targetArea,
                          const std::function<bool(const std::string& word)>& isArea)
{
    TCrosspost result;
    result.Lines = lines;
    // The areas named, in the order the copies go out; built from the last line up, each word
    // of a line put in front, so the top line's last word ends up first.
    std::vector<std::string> named;
    long insertAt = -1;
    for (long i = static_cast<long>(result.Lines.size()) - 1; i >= 0; --i) {
        if (!IsCrosspostLine(result.Lines[i])) continue;
        const std::string upper = ftn::UpperAscii(result.Lines[i]);
        insertAt = i;
        result.Lines.erase(result.Lines.begin() + i);
        std::istringstream words(upper.substr(4));
        std::string word;
        while (words >> word)
            if (isArea(word)) named.insert(named.begin(), word);
    }
    // Crosspost lines without an accepted area are still removed, but leave no note. insertAt may
    // be -1 here, so the insert below must not be reached.
    if (named.empty()) return result;

    // Each area once, and never the target area itself: a second copy in one area would post
    // the same message twice into an echo.
    const std::string targetUpper = ftn::UpperAscii(targetArea);
    // Starting with the target makes the duplicate test drop it too. If only the target was named,
    // CopyAreas stays empty and one note is still written.
    std::vector<std::string> seen{targetUpper};
    for (const std::string& area : named) {
        const std::string upper = ftn::UpperAscii(area);
        if (std::find(seen.begin(), seen.end(), upper) != seen.end()) continue;
        seen.push_back(upper);
        result.CopyAreas.push_back(area);
    }
    std::vector<std::string> notes{"* Crossposted in " + targetArea};
    for (const std::string& area : result.CopyAreas) notes.push_back("* Crossposted in " + area);
    result.Lines.insert(result.Lines.begin() + insertAt, notes.begin(), notes.end());
    return result;
}

int BestAka(const std::vector<std::string>& addresses, const std::string& match,
            const ftn::TFidoAddr* defaultAddr)
{
    int best = -1;
    int bestLevel = 0;
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (addresses[i].empty()) continue;
        int level = 0;
        try {
            level = ftn::AddrMatchLevel(match, addresses[i], defaultAddr);
        } catch (const ftn::EAddrError&) {
            // One unusable entry must not end the search through the others.
            continue;
        }
        // The strict comparison keeps the earliest of equals: levels 2, 3, 3 choose index 1.
        if (level > bestLevel) {
            bestLevel = level;
            best = static_cast<int>(i);
        }
    }
    return best;
}

bool ReadLinesFile(const std::string& path, std::vector<std::string>& lines)
{
    std::string data;
    if (!ftn::ReadWholeFile(path, data)) return false;
    std::vector<std::string> read;
    size_t start = 0;
    // A final line end adds no line: "a\nb\n" gives two lines, while "a\n\n" gives "a" and an
    // empty one.
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        read.push_back(std::move(line));
        start = end + 1;
    }
    lines = std::move(read);
    return true;
}

bool TListFileCache::Load(const std::string& path, std::vector<std::string>& lines)
{
    // Time and size are taken before the read. If the file changes in between, the entry carries
    // the old stamp, and the next call sees a difference and reads again.
    const int64_t modTime = ftn::FileModTime(path);
    const int64_t size = ftn::FileSizeOf(path);
    auto it = entries_.find(path);
    // A negative time is never a hit, so such a path goes to ReadLinesFile on each call.
    if (it != entries_.end() && modTime >= 0 && it->second.ModTime == modTime &&
        it->second.Size == size) {
        lines = it->second.Lines;
        return true;
    }
    ++Reads;
    TEntry entry;
    if (!ReadLinesFile(path, entry.Lines)) {
        // Dropping the entry keeps lines of a file that has become unreadable from being handed
        // out later.
        entries_.erase(path);
        return false;
    }
    entry.ModTime = modTime;
    entry.Size = size;
    lines = entry.Lines;
    entries_[path] = std::move(entry);
    return true;
}

void LoadListSetting(const std::string& setting, const std::string& profileDir,
                     std::vector<std::string>& list, TListFileCache& cache)
{
    if (setting.empty()) {
        list.clear();
        return;
    }
    if (setting[0] != '!') {
        list = {setting};
        return;
    }
    std::string name = setting.substr(1);
    // The two parts are joined as they are, so profileDir must end with "/": "/p/" and "!tags.txt"
    // give "/p/tags.txt".
    if (name.find('/') == std::string::npos) name = profileDir + name;
    cache.Load(name, list);
}

std::string QuoteHead(const std::string& line)
{
    return line.substr(0, line.find('>'));
}

std::string UpToSecondBlank(const std::string& line)
{
    const size_t first = line.find(' ');
    if (first == std::string::npos) return std::string();
    // Two blanks are needed because a quote prefix may begin with one: " JS> text" gives " JS> ".
    // Without the leading blank, "JS> some text" gives "JS> some ", which includes the first word.
    const size_t second = line.find(' ', first + 1);
    if (second == std::string::npos) return std::string();
    return line.substr(0, second + 1);
}

bool PrepareQuoteJoin(std::string& line, std::string& next)
{
    // For " JS> one" and " JS> two" both heads are " JS", so next becomes "two" and line becomes "
    // JS> one ". Lines without ">" are compared whole and pass only when they are equal.
    if (line.empty() || QuoteHead(line) != QuoteHead(next)) return false;
    next.erase(0, UpToSecondBlank(next).size());
    if (line.back() != ' ') line += ' ';
    return true;
}

std::string QuoteContinuation(const std::string& line)
{
    if (line.find('>') == std::string::npos) return std::string();
    return UpToSecondBlank(line);
}

char32_t ReplaceTypedLetter(char32_t c)
{
    if (c == 0x041D) return U'H';
    if (c == 0x0440) return U'p';
    return c;
}

// The order matters: the context's name and address are filled before they are copied into the
// draft. The context is updated in Change mode too, although the draft then takes its sender from
// the request.
TDraftStart PrepareDraft(const TDraftRequest& request, const std::vector<std::string>& names,
                         const std::vector<std::string>& addresses, ftn::TMsgAttrs defaultAttr,
                         TExtCfg* context)
{
    const auto entry = [](const std::vector<std::string>& list, int index) {
        return index >= 0 && index < int(list.size()) ? list[index] : std::string();
    };
    const bool change = request.Mode == TEditorMode::Change;
    TDraftStart start;
    if (!request.TemplateChoice.empty())
        start.TemplateName = request.TemplateChoice;
    else if (!request.AreaTemplate.empty())
        start.TemplateName = request.AreaTemplate;
    else
        start.TemplateName = "Kestro.Tpl";
    start.Attr = change ? request.SrcAttr : defaultAttr;
    start.ToName = request.ToName;
    if (request.AreaStyle == ftn::asEcho && start.ToName.empty()) start.ToName = "All";
    // Read after "All" is filled in, so an echomail draft always starts in the Subject field.
    start.FocusSubject = !start.ToName.empty();

    if (context && context->FromName.empty()) context->FromName = entry(names, context->NameNo);
    // With no context and no name from the area, FromName stays unset rather than becoming an
    // empty text.
    if (change)
        start.FromName = request.FromName;
    else if (!request.AreaSysOpName.empty())
        start.FromName = request.AreaSysOpName;
    else if (context)
        start.FromName = context->FromName;

    const bool answering = request.Mode == TEditorMode::Reply ||
                           request.Mode == TEditorMode::Comment ||
                           request.Mode == TEditorMode::ReplyOtherArea ||
                           request.Mode == TEditorMode::CommentOtherArea;
    // A netmail answer is matched against the recipient, so the sender address is the one nearest
    // to them. Other drafts use the area's address, and without one the match text is empty.
    const std::string match = request.AreaStyle == ftn::asNetmail && answering
                                  ? request.ToAddr
                                  : (request.Aka ? request.Aka->AsString() : std::string());
    if (context) {
        // A match replaces the address kept from the last message. Without one the kept address
        // stays, and only an empty one is filled from the list by AddrNo, where an index out of
        // range gives an empty text.
        const int best = BestAka(addresses, match, request.Aka);
        if (best >= 0)
            context->FromAddr = addresses[best];
        else if (context->FromAddr.empty())
            context->FromAddr = entry(addresses, context->AddrNo);
    }
    if (change)
        start.FromAddr = request.FromAddr;
    else if (context)
        start.FromAddr = context->FromAddr;
    return start;
}

}  // namespace kestro
