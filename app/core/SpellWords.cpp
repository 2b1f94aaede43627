/*
 * Cuts a line into the words worth checking and brings them into the form the dictionary is asked
 * about. SpellWords splits at blanks, drops address chunks and hands the rest to WordsOfChunk,
 * which finds runs of letters, filters them and passes the survivors through SpellForm and
 * AppendUtf8. Positions stay offsets into the whole line throughout. IsUncheckedLine is a separate
 * test that SpellWords does not make itself, so a caller has to ask it first. Nothing is kept
 * between calls.
 */
#include "SpellWords.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kestro {
namespace {

bool IsLatinLetter(char16_t c)
{
    // The two exceptions are the multiplication and division signs, which sit among the accented
    // letters.
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
           (c >= 0x00C0 && c <= 0x024F && c != 0x00D7 && c != 0x00F7);
}

bool IsCyrillicLetter(char16_t c)
{
    // The gap from 0x0482 to 0x0489 holds a thousands sign and combining marks, not letters.
    return c >= 0x0400 && c <= 0x04FF && !(c >= 0x0482 && c <= 0x0489);
}

bool IsLetter(char16_t c)
{
    return IsLatinLetter(c) || IsCyrillicLetter(c);
}

bool IsApostrophe(char16_t c)
{
    return c == u'\'' || c == 0x2019;
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == 0x00A0;
}

bool IsUpperLetter(char16_t c)
{
    if (c >= u'A' && c <= u'Z') return true;
    if (c >= 0x00C0 && c <= 0x00DE) return c != 0x00D7;
    if (c >= 0x0100 && c <= 0x017F) return c % 2 == 0;  // Latin Extended-A pairs upper, lower
    if (c >= 0x0400 && c <= 0x042F) return true;
    if (c >= 0x0460 && c <= 0x04FF) return c % 2 == 0;
    return false;
}

// Letters that look alike in both scripts, as pairs of a Latin and a Cyrillic letter.
constexpr std::array<std::pair<char16_t, char16_t>, 20> kLookalikes{{
    {u'A', 0x0410}, {u'B', 0x0412}, {u'C', 0x0421}, {u'E', 0x0415}, {u'H', 0x041D},
    {u'K', 0x041A}, {u'M', 0x041C}, {u'O', 0x041E}, {u'P', 0x0420}, {u'T', 0x0422},
    {u'X', 0x0425}, {u'Y', 0x0423}, {u'a', 0x0430}, {u'c', 0x0441}, {u'e', 0x0435},
    {u'o', 0x043E}, {u'p', 0x0440}, {u'x', 0x0445}, {u'y', 0x0443}, {u'k', 0x043A},
}};

// Maps one unit to one unit and keeps the case, so a replaced word has the length of the original.
// Letters already in the wanted script, or without a pair, come back as they are.
char16_t Lookalike(char16_t c, TSpellScript script)
{
    for (const auto& [latin, cyrillic] : kLookalikes) {
        if (script == TSpellScript::Cyrillic && c == latin) return cyrillic;
        if (script == TSpellScript::Latin && c == cyrillic) return latin;
    }
    return c;
}

void AppendUtf8(std::string& out, std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600, written as four bytes.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // For example 0x0448 becomes D1 88.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
}

// Only `text` is folded, and only in ASCII, so `prefix` has to be given in lower case.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// A run of non-blanks that is an address of the web or of mail, left out whole.
bool IsAddressChunk(std::u16string_view chunk)
{
    size_t first = 0;
    while (first < chunk.size() && !IsLetter(chunk[first]) &&
           !(chunk[first] >= u'0' && chunk[first] <= u'9'))
        ++first;
    const std::u16string_view rest = chunk.substr(first);
    return chunk.find(u"://") != std::u16string_view::npos || StartsWithNoCase(rest, u"www.") ||
           StartsWithNoCase(rest, u"mailto:") || chunk.find(u'@') != std::u16string_view::npos;
}

void WordsOfChunk(std::u16string_view line, size_t from, size_t to, TSpellScript script,
                  std::vector<TSpellWord>& words)
{
    size_t i = from;
    while (i < to) {
        const char16_t c = line[i];
        // Digits and underscores belong to the run so that "abc12def" is dropped as one word
        // instead of leaving "abc" and "def" to be checked. An FTN address such as 2:5020/1042
        // falls apart into runs of digits, which are dropped as well.
        const bool wordChar = IsLetter(c) || (c >= u'0' && c <= u'9') || c == u'_';
        if (!wordChar) {
            ++i;
            continue;
        }
        const size_t start = i;
        bool digits = false;
        while (i < to) {
            const char16_t d = line[i];
            if (IsLetter(d)) {
                ++i;
            } else if ((d >= u'0' && d <= u'9') || d == u'_') {
                digits = true;
                ++i;
            } else if (IsApostrophe(d) && i > start && i + 1 < to && IsLetter(line[i - 1]) &&
                       IsLetter(line[i + 1])) {
                ++i;
            } else {
                break;
            }
        }
        const std::u16string_view word = line.substr(start, i - start);
        if (digits) continue;
        size_t latin = 0, cyrillic = 0, letters = 0;
        bool allUpper = true;
        for (const char16_t d : word) {
            if (IsApostrophe(d)) continue;
            ++letters;
            // With digits and underscores ruled out above, a letter that is not Latin must be
            // Cyrillic.
            if (IsLatinLetter(d))
                ++latin;
            else
                ++cyrillic;
            if (!IsUpperLetter(d)) allUpper = false;
        }
        if (letters < 2 || allUpper) continue;
        // Only a word without a single letter of the language's script is foreign; a mixed one
        // goes on to SpellForm.
        const bool foreign = script == TSpellScript::Cyrillic ? cyrillic == 0 : latin == 0;
        if (foreign) continue;
        TSpellWord w;
        // Start and Length describe the word as it stands in the line; Text may differ from it in
        // letters and in byte count.
        w.Start = int(start);
        w.Length = int(word.size());
        AppendUtf8(w.Text, SpellForm(word, script));
        words.push_back(std::move(w));
    }
}

}  // namespace

TSpellScript ScriptOfLanguage(std::string_view languageTag)
{
    // The language part is compared whole: "ru_RU" gives "ru" and matches, while "ben" does not
    // match "be".
    const std::string_view lang = languageTag.substr(0, languageTag.find_first_of("_-.@"));
    for (const char* cyrillic : {"ru", "uk", "be", "bg", "sr", "mk"})
        if (lang == cyrillic) return TSpellScript::Cyrillic;
    return TSpellScript::Latin;
}

bool IsUncheckedLine(std::u16string_view line)
{
    if (!line.empty() && line[0] == 0x01) return true;
    if (line.substr(0, 7) == u"SEEN-BY") return true;
    const size_t quote = line.find(u'>');
    // In " AB> text" the sign is at index 4, so the line is a quote; at index 8 or later it is
    // ordinary text.
    if (quote != std::u16string_view::npos && quote < 8) return true;
    if (line == u"---" || line.substr(0, 4) == u"--- ") return true;
    // The match must be at index 1, after exactly one character.
    return line.find(u"* Origin:") == 1;
}

std::vector<TSpellWord> SpellWords(std::u16string_view line, TSpellScript script)
{
    std::vector<TSpellWord> words;
    size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        // Addresses are judged on the whole chunk, before it is split at punctuation, because the
        // split would lose the "://" or "@" that marks them.
        if (!IsAddressChunk(line.substr(start, i - start)))
            WordsOfChunk(line, start, i, script, words);
    }
    return words;
}

std::u16string SpellForm(std::u16string_view word, TSpellScript script)
{
    bool latin = false, cyrillic = false;
    for (const char16_t c : word) {
        latin = latin || IsLatinLetter(c);
        cyrillic = cyrillic || IsCyrillicLetter(c);
    }
    std::u16string form(word);
    // Both scripts must be present; otherwise a pure Latin word would be turned partly into
    // Cyrillic letters.
    if (!(latin && cyrillic)) return form;
    std::transform(form.begin(), form.end(), form.begin(),
                   [script](char16_t c) { return Lookalike(c, script); });
    return form;
}

}  // namespace kestro
