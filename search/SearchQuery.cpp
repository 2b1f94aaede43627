/*
 * Turns what the user typed into an FTS5 expression plus area patterns and time bounds. ParseQuery
 * reads the text once from left to right, one token a turn: an optional minus, an optional field
 * name, then a word or phrase. Search terms are quoted by FtsString and gathered in positive
 * groups and a negative list, while area and date filters go straight into the result. Only after
 * the last token are the lists joined into Match and Exclude. Bad input leaves by EQueryError.
 */
#include "SearchQuery.h"

#include <cctype>

#include "FtnUtil.h"

namespace search {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether the text holds something the tokenizer keeps: an ASCII letter or digit, or any
// character beyond ASCII (letters of other scripts; a stray punctuation mark beyond ASCII
// gives an empty phrase, which matches nothing and harms nothing).
bool HasWordCharacter(std::string_view text)
{
    // The bytes are read as unsigned because isalnum is undefined for negative values, which UTF-8
    // bytes would be where char is signed.
    for (unsigned char c : text)
        if (std::isalnum(c) || c >= 0x80) return true;
    return false;
}

enum TField { fWords, fFrom, fTo, fSubj, fArea, fSince, fBefore };

TField FieldOf(std::string_view name)
{
    const std::string n = ftn::LowerAscii(std::string(name));
    if (n == "from") return fFrom;
    if (n == "to") return fTo;
    if (n == "subj" || n == "subject") return fSubj;
    if (n == "area") return fArea;
    if (n == "since") return fSince;
    if (n == "before") return fBefore;
    // An unknown name is no error: the caller then keeps the name and its colon as part of the
    // word, so note:abc is searched as it stands.
    return fWords;
}

const char* ColumnOf(TField field)
{
    switch (field) {
        case fFrom:
            return "sender";
        case fTo:
            return "recipient";
        case fSubj:
            return "subject";
        default:
            return nullptr;
    }
}

// YYYY-MM-DD, YYYY-MM or YYYY as seconds since 1970 of the start of that day (of the first day
// of the month or year).
int64_t ParseDay(const std::string& text, const char* field)
{
    // Month and day start at 1, so 2024-03 becomes the parts 2024, 3, 1.
    int parts[3] = {0, 1, 1};
    int count = 0;
    size_t i = 0;
    while (count < 3) {
        const size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        // At most four digits reach stoi, which therefore cannot overflow.
        if (i == start || i - start > 4) break;
        parts[count++] = std::stoi(text.substr(start, i - start));
        if (i == text.size()) break;
        // A zero count makes the check below throw, whatever was read before the foreign
        // character.
        if (text[i] != '-' && text[i] != '.' && text[i] != '/') {
            count = 0;
            break;
        }
        ++i;
    }
    ftn::TDateTime day = 0;
    if (count == 0 || i != text.size() || parts[0] < 1970 || parts[0] > 9999 ||
        !ftn::TryEncodeDateTime(parts[0], parts[1], parts[2], 0, 0, 0, day))
        throw EQueryError(std::string(field) +
                          " takes a date as YYYY-MM-DD, YYYY-MM or YYYY, not \"" + text + "\"");
    return ftn::DateTimeToUnix(day);
}

std::string GlobOf(const std::string& text)
{
    // '[' starts a character class in GLOB; tags never use one, so it stands for itself.
    std::string glob;
    // The brackets form a class holding only '[': net[1]* becomes NET[[]1]*.
    for (char c : ftn::UpperAscii(text)) glob += c == '[' ? std::string("[[]") : std::string(1, c);
    return glob;
}

}  // namespace

// Inside the quotes FTS5 sees plain text, so a typed AND, NEAR or parenthesis cannot act as
// syntax.
std::string FtsString(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

TQuery ParseQuery(std::string_view text)
{
    TQuery q;
    // The positive terms in groups joined by OR; the groups are joined by AND.
    std::vector<std::vector<std::string>> positive;
    std::vector<std::string> negative;
    // True from an OR until its right-hand term is stored. OR is refused while positive is empty,
    // so positive.back() exists whenever this is set.
    bool orNext = false;
    const auto orError = [] { return EQueryError("OR stands between two words"); };
    size_t i = 0;
    while (true) {
        while (i < text.size() && IsSpace(text[i])) ++i;
        if (i == text.size()) break;
        const size_t tokenStart = i;
        bool negated = false;
        // A minus before a blank or at the end excludes nothing; it is read as a word and skipped
        // further down as punctuation.
        if (text[i] == '-' && i + 1 < text.size() && !IsSpace(text[i + 1])) {
            negated = true;
            ++i;
        }
        // A field name: letters followed by a colon.
        TField field = fWords;
        size_t j = i;
        while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
        if (j > i && j < text.size() && text[j] == ':') {
            field = FieldOf(text.substr(i, j - i));
            if (field != fWords) i = j + 1;
        }
        // The field as typed, with its colon but without the minus, for the error messages; empty
        // for a plain word.
        const std::string fieldName(
            text.substr(tokenStart + (negated ? 1 : 0), i - tokenStart - (negated ? 1 : 0)));
        // The value: a "phrase" or a word up to the next blank.
        std::string value;
        bool phrase = false;
        bool prefix = false;
        if (i < text.size() && text[i] == '"') {
            const size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos)
                throw EQueryError("Unclosed quote: " + std::string(text.substr(i)));
            value = std::string(text.substr(i + 1, close - i - 1));
            phrase = true;
            i = close + 1;
            if (i < text.size() && text[i] == '*') {
                prefix = true;
                ++i;
            }
            if (i < text.size() && !IsSpace(text[i]))
                throw EQueryError("A blank must follow the closing quote of \"" + value + "\"");
        } else {
            const size_t start = i;
            while (i < text.size() && !IsSpace(text[i])) ++i;
            value = std::string(text.substr(start, i - start));
            // An area keeps its star, which is a GLOB wildcard there.
            if (field != fArea && !value.empty() && value.back() == '*') {
                prefix = true;
                value.pop_back();
                if (value.find('*') != std::string::npos || value.empty())
                    throw EQueryError("A * stands only at the end of a word: " +
                                      std::string(text.substr(start, i - start)));
            }
        }
        if (value.empty() && field != fWords)
            throw EQueryError(fieldName + " needs a word or a \"phrase\" after it");
        // Only a bare OR is the operator; "OR" in quotes, OR*, -OR and from:OR are ordinary terms.
        if (value == "OR" && field == fWords && !phrase && !prefix && !negated) {
            if (positive.empty() || orNext) throw orError();
            orNext = true;
            continue;
        }
        // Area and date filters are kept outside the match expression, so OR cannot join them to a
        // word.
        if (orNext && (negated || field == fArea || field == fSince || field == fBefore))
            throw orError();
        switch (field) {
            case fArea:
                (negated ? q.NotAreas : q.Areas).push_back(GlobOf(value));
                continue;
            case fSince:
            case fBefore: {
                if (negated) throw EQueryError("-" + fieldName + " cannot be excluded");
                // A repeated since: or before: replaces the earlier one.
                const int64_t start = ParseDay(value, field == fSince ? "since:" : "before:");
                if (field == fSince)
                    q.Since = start;
                else
                    q.Before = start;
                continue;
            }
            default:
                break;
        }
        if (!HasWordCharacter(value)) {
            if (phrase || field != fWords)
                throw EQueryError("\"" + value + "\" holds no word to search for");
            // orNext is left as it was, so "a OR - b" still joins a and b.
            continue;  // a lone dash or other punctuation between words
        }
        std::string term = FtsString(value);
        // The star must stand outside the quotes to mean a prefix: from:an* becomes sender : "an"
        // *.
        if (prefix) term += " *";
        if (const char* column = ColumnOf(field)) term = std::string(column) + " : " + term;
        if (negated)
            negative.push_back(term);
        else if (orNext)
            positive.back().push_back(term);
        else
            positive.push_back({term});
        orNext = false;
    }
    if (orNext) throw orError();
    if (positive.empty() && negative.empty() && q.Areas.empty() && q.NotAreas.empty() &&
        q.Since == 0 && q.Before == 0)
        throw EQueryError(
            "Nothing to search for: type words, \"phrases\", from:, to:, subj:, "
            "area:, since: or before:");
    // Since is inclusive and Before exclusive, so equal bounds leave no moment between them, as
    // with since:2024-03 before:2024-03-01.
    if (q.Since != 0 && q.Before != 0 && q.Before <= q.Since)
        throw EQueryError("before: must name a later day than since:");
    for (size_t k = 0; k < positive.size(); ++k) {
        std::string group;
        for (size_t t = 0; t < positive[k].size(); ++t) group += (t ? " OR " : "") + positive[k][t];
        // AND binds tighter than OR in FTS5, so a group of several needs parentheses: a OR b c
        // gives ("a" OR "b") AND "c".
        if (positive[k].size() > 1) group = "(" + group + ")";
        q.Match += (k ? " AND " : "") + group;
    }
    // NOT binds tighter still; the outer pair makes it apply to the whole expression instead of
    // the last group.
    if (!positive.empty() && positive.size() > 1) q.Match = "(" + q.Match + ")";
    for (size_t k = 0; k < negative.size(); ++k) {
        // NOT in FTS5 needs a left operand. With a positive term, a -b gives "a" NOT "b"; without
        // one, -b -c leaves Match empty and Exclude as "b" OR "c".
        if (!q.Match.empty()) q.Match += " NOT " + negative[k];
        q.Exclude += (k ? " OR " : "") + negative[k];
    }
    if (!q.Match.empty()) q.Exclude.clear();
    return q;
}

}  // namespace search
