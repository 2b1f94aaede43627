// Date and text helpers shared by the message bases, the configuration readers and the program,
// and the trace sink.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ftn {

// A date-time as a count of days since 1899-12-30 00:00 local time; the fraction is the time of
// day. 0 stands for "no date".
using TDateTime = double;

// The current local date-time. Tests may fix it with SetNowOverride.
TDateTime Now();
// Fixes what Now() returns (0 restores the real clock). For tests only.
void SetNowOverride(TDateTime value);

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       TDateTime& result);
// Raises EConvertError when the values are no valid date or time.
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                         int second = 0);
struct TDateParts {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0,
        DayOfWeek = 0;  // 1 = Sunday
};
TDateParts DecodeDateTime(TDateTime value);

// Formats with the tokens d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss; text in double or
// single quotes is copied. Month and day names are English whatever the locale.
std::string FormatDateTime(const std::string& format, TDateTime value);

// DOS date word (bits 15-9 year since 1980, 8-5 month, 4-0 day) and time word (15-11 hour,
// 10-5 minute, 4-0 seconds / 2). 0 when either word is 0 or they hold no valid date or time.
TDateTime DosToDateTime(uint16_t dosDate, uint16_t dosTime);
uint16_t DateTimeToDosDate(TDateTime value);
uint16_t DateTimeToDosTime(TDateTime value);
// True when the two words are a valid DOS stamp of a year not before `minYear`.
bool IsPlausibleDosStamp(uint16_t dosDate, uint16_t dosTime, int minYear);

// Seconds since 1970-01-01 00:00 and back (rounded); 0 maps to 0 both ways.
TDateTime UnixToDateTime(int64_t seconds);
int64_t DateTimeToUnix(TDateTime value);

// "Jan" to "Dec" (exact case) to 1..12; raises EConvertError "Invalid month " + text otherwise.
int MonthFromName(const std::string& name);
extern const char* const ShortMonthNames[12];

// The directory text with a "/" added unless it already ends in one; empty stays empty.
std::string AddBackslash(const std::string& dir);
// Returns the part of `text` before the first `delim` (all of it when there is none); `text`
// keeps what followed, stripped of leading spaces and then of its first character.
std::string CutField(std::string& text, char delim);
// 1-based position of the last `ch` in `text`, 0 when absent.
size_t LastCharPos(const std::string& text, char ch);

std::string TrimLeft(const std::string& s);   // removes leading characters with codes <= 32
std::string TrimRight(const std::string& s);  // removes trailing characters with codes <= 32
std::string Trim(const std::string& s);
std::string UpperAscii(std::string s);
std::string LowerAscii(std::string s);
bool SameTextAscii(const std::string& a, const std::string& b);
// The lower case of a letter whose case names may differ in: ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic; any other character as it is.
char32_t FoldCase(char32_t c);
// Two UTF-8 texts equal when letters are compared by FoldCase: the comparison of the user's own
// names and addresses and of robot names, which may be written in Cyrillic.
bool SameTextUtf8(const std::string& a, const std::string& b);
bool StartsWith(const std::string& s, const std::string& prefix);

// Parses a whole text as a signed 32-bit decimal number; raises EConvertError
// "'text' is not a valid integer value" otherwise.
int32_t StrToInt(const std::string& text);
// The same without raising: `fallback` for a text that is no number.
int32_t StrToIntDef(const std::string& text, int32_t fallback);

// Trace lines: "hh:nn:ss " and the text. Silent unless KESTRO_TRACE is set (then stderr) or a
// sink is installed.
void DebugLog(const std::string& text);
void DebugLogFmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Installs a receiver of every trace line (tests); an empty function restores the default.
void SetTraceSink(std::function<void(const std::string&)> sink);

}  // namespace ftn
