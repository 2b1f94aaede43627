// The per-profile settings store (window placements, fonts, column widths, "HideInTray") and
// the text forms the windows keep in it. The store is an ini file; a section name that is empty
// means the values at the top of the file, before any section.
//
// This unit knows no window toolkit: the program converts its windows and fonts to the plain
// records below and back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ftn {

class TIniFile;

class TFTIniFile {
public:
    // Opens (and later creates) the ini file; nothing is read before it is asked for.
    explicit TFTIniFile(const std::string& fileName);
    ~TFTIniFile();
    TFTIniFile(const TFTIniFile&) = delete;
    TFTIniFile& operator=(const TFTIniFile&) = delete;

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& def) const;
    void WriteString(const std::string& section, const std::string& ident,
                     const std::string& value);
    // A stored text that is no number reads as `def`.
    int ReadInteger(const std::string& section, const std::string& ident, int def) const;
    void WriteInteger(const std::string& section, const std::string& ident, int value);
    // "1" / "0"; any other number counts as true, a text that is no number as `def`.
    bool ReadBool(const std::string& section, const std::string& ident, bool def) const;
    void WriteBool(const std::string& section, const std::string& ident, bool value);
    bool ValueExists(const std::string& section, const std::string& ident) const;

private:
    std::string fileName_;
    std::unique_ptr<TIniFile> ini_;
};

// ---- window placement ----

// A window's placement as the store keeps it: the show command (1 normal, 2 minimised,
// 3 maximised), the minimised and maximised positions and the normal rectangle.
struct TWindowPlacement {
    int Flags = 0;
    int ShowCmd = 1;
    int MinPos[2] = {-1, -1};
    int MaxPos[2] = {-1, -1};
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The screen the placement is written for or read on.
struct TScreenInfo {
    int Width = 0;
    int Height = 0;
    int PixelsPerInch = 96;
};

// Writes "Flags", "ShowCmd", "PixelsPerInch", then "MinMaxPos" and "NormPos" each under the plain
// ident and under the ident with the screen size "(WxH)".
void WritePlacement(TFTIniFile& ini, const std::string& section, const TWindowPlacement& p,
                    const TScreenInfo& screen);

// What ReadPlacement found: `Found` when either position text was stored; `ApplyRect` when the
// rectangle is to be applied (found, same pixels per inch, left below right); `ShowCmd` is the
// stored value or 0.
struct TPlacementRead {
    bool Found = false;
    bool ApplyRect = false;
    int Flags = 0;
    int ShowCmd = 0;
    int MinPos[2] = {0, 0};
    int MaxPos[2] = {0, 0};
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Reads a placement. `current` gives the flags and the rectangle used for words that are no
// numbers (left, top, right, bottom); `fixedSize` keeps the current width and height.
TPlacementRead ReadPlacement(const TFTIniFile& ini, const std::string& section,
                             const TWindowPlacement& current, bool fixedSize,
                             const TScreenInfo& screen);

// Splits "a,b,c,d" (blanks or commas between words) into four numbers; a missing word or a word
// that is no number gives the fallback of its place.
void ParsePositionWords(const std::string& text, int out[4], const int fallback[4]);

// ---- fonts ----

// A font as the store keeps it: name, size in points, style letters out of "BIUS", pitch
// (0 default, 1 variable, 2 fixed), colour text and character set identifier.
struct TFontDesc {
    std::string Name;
    int Size = 0;
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    int Pitch = 0;
    std::string Color;
    std::string Charset;
};

// "name,size,style,pitch,colour,charset".
std::string FontToText(const TFontDesc& font);
// Changes `font` from the text as far as the text's commas reach. A colour text that
// `colorKnown` rejects ends the reading there; a character set is taken only when known.
void FontFromText(const std::string& text, TFontDesc& font,
                  const std::function<bool(const std::string&)>& colorKnown);
// The character set identifiers the store accepts ("DEFAULT_CHARSET", "RUSSIAN_CHARSET", ...).
bool IsKnownCharset(const std::string& identifier);

// ---- column widths ----

std::string ColumnWidthsToText(const std::vector<int>& widths);
// Sets each width from its part of the text when the part is a number above 0.
void ColumnWidthsFromText(const std::string& text, std::vector<int>& widths);

}  // namespace ftn
