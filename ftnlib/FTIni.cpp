/*
 * Turns window placements, fonts and column widths into short comma-separated texts and back, and
 * keeps them in an ini file through a thin wrapper. Each read or write through the wrapper first
 * maps the section name, so the empty section has a real place in the file. The readers are
 * lenient: a missing or unreadable part leaves a fallback or the caller's present value, so
 * callers fill their records with usable values before reading. Placements are stored both per
 * screen size and in a general form, and the reader prefers the one for the present screen.
 */
#include "FTIni.h"

#include <cstdio>

#include "Exception.h"
#include "FtnUtil.h"
#include "IniFile.h"

namespace ftn {

namespace {

std::string PositionText(int a, int b, int c, int d)
{
    // Four 32-bit numbers of up to 11 characters, three commas and the terminator need 48 bytes,
    // so the text is not cut.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", a, b, c, d);
    return buf;
}

// Builds the tail that makes an ident specific to one screen size: 1920 by 1080 gives
// "(1920x1080)". Writing and reading both use it, so changing the form would orphan the positions
// already stored.
std::string ScreenSuffix(const TScreenInfo& screen)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "(%dx%d)", screen.Width, screen.Height);
    return buf;
}

// The text under the ident for this screen size, else under the plain ident.
bool ReadPositionText(const TFTIniFile& ini, const std::string& section, const std::string& ident,
                      const TScreenInfo& screen, std::string& text)
{
    const std::string sized = ident + ScreenSuffix(screen);
    // Existence decides, not content: a sized entry that is present but empty still hides the
    // plain one, and the caller then sees an empty text with a true result.
    if (ini.ValueExists(section, sized)) {
        text = ini.ReadString(section, sized, "");
        return true;
    }
    if (ini.ValueExists(section, ident)) {
        text = ini.ReadString(section, ident, "");
        return true;
    }
    return false;
}

// Turns the exception of StrToInt into a false result. On failure `value` is not assigned, so
// callers must test the result before using it.
bool ParseInt(const std::string& text, int& value)
{
    const std::string t = Trim(text);
    if (t.empty()) return false;
    try {
        value = StrToInt(t);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

const char* const kCharsets[] = {
    "ANSI_CHARSET",        "DEFAULT_CHARSET",    "SYMBOL_CHARSET",  "MAC_CHARSET",
    "SHIFTJIS_CHARSET",    "HANGEUL_CHARSET",    "JOHAB_CHARSET",   "GB2312_CHARSET",
    "CHINESEBIG5_CHARSET", "GREEK_CHARSET",      "TURKISH_CHARSET", "VIETNAMESE_CHARSET",
    "HEBREW_CHARSET",      "ARABIC_CHARSET",     "BALTIC_CHARSET",  "RUSSIAN_CHARSET",
    "THAI_CHARSET",        "EASTEUROPE_CHARSET", "OEM_CHARSET"};

// Values stored at the top of the store (an empty section name) live in this section, as an ini
// file has no keys outside sections that editors keep reliably.
const std::string& SectionName(const std::string& section)
{
    // The empty section and a section explicitly called "Profile" therefore share the same keys.
    static const std::string top = "Profile";
    return section.empty() ? top : section;
}

}  // namespace

TFTIniFile::TFTIniFile(const std::string& fileName)
    : fileName_(fileName), ini_(std::make_unique<TIniFile>(fileName))
{
}

// Defined here because the header only declares TIniFile, and unique_ptr needs the complete type
// to delete it.
TFTIniFile::~TFTIniFile() = default;

std::string TFTIniFile::ReadString(const std::string& section, const std::string& ident,
                                   const std::string& def) const
{
    return ini_->ReadString(SectionName(section), ident, def);
}

void TFTIniFile::WriteString(const std::string& section, const std::string& ident,
                             const std::string& value)
{
    ini_->WriteString(SectionName(section), ident, value);
}

int TFTIniFile::ReadInteger(const std::string& section, const std::string& ident, int def) const
{
    return ini_->ReadInteger(SectionName(section), ident, def);
}

void TFTIniFile::WriteInteger(const std::string& section, const std::string& ident, int value)
{
    ini_->WriteInteger(SectionName(section), ident, value);
}

bool TFTIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const
{
    return ini_->ReadBool(SectionName(section), ident, def);
}

void TFTIniFile::WriteBool(const std::string& section, const std::string& ident, bool value)
{
    ini_->WriteBool(SectionName(section), ident, value);
}

bool TFTIniFile::ValueExists(const std::string& section, const std::string& ident) const
{
    return ini_->ValueExists(SectionName(section), ident);
}

// Each position goes out twice. The sized entry brings a window back to its place on that screen
// size, while the plain one holds the latest position and serves screen sizes that have no entry
// of their own. The flags, show command and pixels per inch are kept once per section, so they
// describe the last write.
void WritePlacement(TFTIniFile& ini, const std::string& section, const TWindowPlacement& p,
                    const TScreenInfo& screen)
{
    ini.WriteInteger(section, "Flags", p.Flags);
    ini.WriteInteger(section, "ShowCmd", p.ShowCmd);
    ini.WriteInteger(section, "PixelsPerInch", screen.PixelsPerInch);
    const std::string minMax = PositionText(p.MinPos[0], p.MinPos[1], p.MaxPos[0], p.MaxPos[1]);
    const std::string norm = PositionText(p.Left, p.Top, p.Right, p.Bottom);
    const std::string suffix = ScreenSuffix(screen);
    ini.WriteString(section, "MinMaxPos", minMax);
    ini.WriteString(section, "MinMaxPos" + suffix, minMax);
    ini.WriteString(section, "NormPos", norm);
    ini.WriteString(section, "NormPos" + suffix, norm);
}

// A run of separators counts as one, so an empty place does not hold its position: "10,,30" gives
// the words 10 and 30, which fill places 0 and 1, and places 2 and 3 take their fallbacks. Words
// after the fourth are ignored.
void ParsePositionWords(const std::string& text, int out[4], const int fallback[4])
{
    std::vector<std::string> words;
    std::string word;
    for (char ch : text) {
        if (ch == ',' || ch == ' ' || ch == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    if (!word.empty()) words.push_back(word);
    for (int i = 0; i < 4; ++i) {
        int value;
        out[i] = (i < int(words.size()) && ParseInt(words[i], value)) ? value : fallback[i];
    }
}

TPlacementRead ReadPlacement(const TFTIniFile& ini, const std::string& section,
                             const TWindowPlacement& current, bool fixedSize,
                             const TScreenInfo& screen)
{
    TPlacementRead r;
    // The result starts from the current placement, so a store without this section gives back the
    // present flags and rectangle with Found and ApplyRect false.
    r.Flags = ini.ReadInteger(section, "Flags", current.Flags);
    std::string text;
    if (ReadPositionText(ini, section, "MinMaxPos", screen, text)) {
        const int zero[4] = {0, 0, 0, 0};
        int v[4];
        ParsePositionWords(text, v, zero);
        r.MinPos[0] = v[0];
        r.MinPos[1] = v[1];
        r.MaxPos[0] = v[2];
        r.MaxPos[1] = v[3];
        r.Found = true;
    }
    r.Left = current.Left;
    r.Top = current.Top;
    r.Right = current.Right;
    r.Bottom = current.Bottom;
    if (ReadPositionText(ini, section, "NormPos", screen, text)) {
        // A damaged word costs only its own edge: "10,x,400,300" keeps the current top and takes
        // the other three from the text.
        const int fallback[4] = {current.Left, current.Top, current.Right, current.Bottom};
        int v[4];
        ParsePositionWords(text, v, fallback);
        r.Left = v[0];
        r.Top = v[1];
        r.Right = v[2];
        r.Bottom = v[3];
        r.Found = true;
    }
    // The screen's own value is the default, so a placement stored without this entry counts as
    // matching. With a different density the rectangle is still returned, but ApplyRect stays
    // false because its pixel sizes were meant for another scale.
    const int ppi = ini.ReadInteger(section, "PixelsPerInch", screen.PixelsPerInch);
    if (r.Found && ppi == screen.PixelsPerInch) {
        // Only the stored corner is used for a window of fixed size: a stored 100,100,500,400 with
        // a current window of 300 by 200 becomes 100,100,400,300. This comes before the ApplyRect
        // test, which must judge the final edges.
        if (fixedSize) {
            r.Right = r.Left + (current.Right - current.Left);
            r.Bottom = r.Top + (current.Bottom - current.Top);
        }
        r.ApplyRect = r.Left < r.Right;
    }
    r.ShowCmd = ini.ReadInteger(section, "ShowCmd", 0);
    return r;
}

// The order of the parts must match FontFromText, which tells them apart by place alone. A bold
// italic font of 10 points gives "Arial,10,BI,0,clBlack,DEFAULT_CHARSET"; with no style set, the
// part between its commas is empty.
std::string FontToText(const TFontDesc& font)
{
    std::string style;
    if (font.Bold) style += 'B';
    if (font.Italic) style += 'I';
    if (font.Underline) style += 'U';
    if (font.StrikeOut) style += 'S';
    return font.Name + "," + std::to_string(font.Size) + "," + style + "," +
           std::to_string(font.Pitch) + "," + font.Color + "," + font.Charset;
}

void FontFromText(const std::string& text, TFontDesc& font,
                  const std::function<bool(const std::string&)>& colorKnown)
{
    std::string rest = text;
    // Cuts off the part before the next comma; false when no comma follows.
    auto next = [&rest](std::string& part) {
        const size_t comma = rest.find(',');
        // The text after the last comma is left in `rest` and not reported. "Courier New,9"
        // therefore changes the name but not the size, as no comma ends the 9.
        if (comma == std::string::npos) return false;
        part = Trim(rest.substr(0, comma));
        rest = rest.substr(comma + 1);
        return true;
    };
    std::string part;
    if (!next(part)) return;
    if (!part.empty()) font.Name = part;
    if (!next(part)) return;
    int number;
    if (ParseInt(part, number)) font.Size = number;
    if (!next(part)) return;
    // The style part replaces all four flags at once, so an empty part clears them, unlike an
    // empty name or an unreadable size, which keeps the old value. Letter case and order do not
    // matter.
    const std::string upper = UpperAscii(part);
    font.Bold = upper.find('B') != std::string::npos;
    font.Italic = upper.find('I') != std::string::npos;
    font.Underline = upper.find('U') != std::string::npos;
    font.StrikeOut = upper.find('S') != std::string::npos;
    if (!next(part)) return;
    if (ParseInt(part, number)) font.Pitch = number;
    if (!next(part)) return;
    if (!part.empty()) {
        // Leaving here also keeps the old character set, while the name, size, style and pitch
        // already read stay changed. An empty colour text passes on to the character set, and an
        // empty `colorKnown` accepts every colour.
        if (colorKnown && !colorKnown(part)) return;
        font.Color = part;
    }
    const std::string charset = Trim(rest);
    if (IsKnownCharset(charset)) font.Charset = charset;
}

// The comparison is exact, including letter case, so "default_charset" is not known.
bool IsKnownCharset(const std::string& identifier)
{
    for (const char* known : kCharsets)
        if (identifier == known) return true;
    return false;
}

std::string ColumnWidthsToText(const std::vector<int>& widths)
{
    std::string text;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (i) text += ',';
        text += std::to_string(widths[i]);
    }
    return text;
}

// The vector's length fixes the number of columns and is never changed: surplus parts are ignored
// and columns without a part keep their width. Zero and negative numbers are passed over too, so a
// stored text cannot hide a column.
void ColumnWidthsFromText(const std::string& text, std::vector<int>& widths)
{
    std::string rest = text;
    for (size_t i = 0; i < widths.size() && !rest.empty(); ++i) {
        const std::string part = CutField(rest, ',');
        int value;
        if (ParseInt(part, value) && value > 0) widths[i] = value;
    }
}

}  // namespace ftn
