/*
 * Converts between calendar dates, DOS stamps, Unix seconds and one date value, a double that
 * counts days since 1899-12-30 with the time of day as its fraction, and offers the small text,
 * number and trace helpers that go with them. TryEncodeDateTime and DecodeDateTime are the core:
 * the clock, the DOS conversions and the formatter go through them, and they rest on a pair of
 * inverse day-number functions. A value of 0 means "no date" in the DOS and Unix conversions.
 * State shared by the whole process is the clock override, held in an atomic, and the trace sink,
 * guarded by a mutex.
 */
#include "FtnUtil.h"

#include <sys/time.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "CodePage.h"
#include "Exception.h"

namespace ftn {

namespace {

// 0.0 means no override, so the moment 0 itself cannot be set as a fixed time.
std::atomic<double> nowOverride{0.0};

constexpr int64_t kUnixEpochDays = 25569;  // 1970-01-01 as a day count

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `m` must be 1 to 12, since it indexes the table unchecked; TryEncodeDateTime tests the month
// first for this reason.
int DaysInMonth(int y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 1899-12-30 of a proleptic Gregorian date.
int64_t DayNumber(int y, int m, int d)
{
    // Days since 0001-01-01 by the civil-from-days method, then shifted.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is moved down first to land in the right
    // 400-year era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Counts days from 1 March, which puts the leap day at the end of the year where it shifts no
    // other month. 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year becomes 1969, so era is 4, yoe 369, doy 306 and doe 135080; 584388 +
    // 135080 - 719468 is 0, and the result is 25569.
    const int64_t unixDays = era * 146097 + doe - 719468;
    return unixDays + kUnixEpochDays;
}

// Inverse of DayNumber. Day 25569 gives z = 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10,
// hence 1 January; the year is 369 + 1600, plus one because January and February belong to the
// March-based year before.
void CivilFromDays(int64_t dayNo, int& y, int& m, int& d)
{
    int64_t z = dayNo - kUnixEpochDays + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out of the day count before dividing, so that the last day of a leap
    // year does not spill into the next year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Guards traceSink and is held while a line is written, so lines from several threads do not mix.
std::mutex traceMutex;
std::function<void(const std::string&)> traceSink;

const char* const LongMonthNames[12] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
const char* const ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const LongDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

}  // namespace

const char* const ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Local time with microseconds, unless an override is set; trace lines take their time from here
// too, so they show the fixed time as well.
TDateTime Now()
{
    const double fixed = nowOverride.load();
    if (fixed != 0.0) return fixed;
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm local{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    TDateTime dt = 0;
    // The tm structure counts years from 1900 and months from 0.
    TryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec, dt);
    return dt + tv.tv_usec / 1e6 / 86400.0;
}

void SetNowOverride(TDateTime value)
{
    nowOverride.store(value);
}

// Leaves `result` untouched on failure. Years run from 1 to 9999, and a second of 60 is refused.
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    result = static_cast<double>(DayNumber(year, month, day)) +
             (hour * 3600 + minute * 60 + second) / 86400.0;
    return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second)
{
    TDateTime dt = 0;
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, dt))
        throw EConvertError("Invalid argument to date encode");
    return dt;
}

// DayOfWeek runs from 1 for Sunday to 7 for Saturday, and the name tables are indexed with it less
// one.
TDateParts DecodeDateTime(TDateTime value)
{
    TDateParts p;
    // Round to milliseconds (so that 09:00:00 stored as 08:59:59.99999 shows as 09:00:00), then
    // drop the milliseconds.
    const int64_t totalMs = static_cast<int64_t>(std::floor(value * 86400000.0 + 0.5));
    // Rounds the day down for negative values too, so the time of day is never negative: -0.25 is
    // -21600000 ms, which gives day -1 and 64800 seconds, 18:00 on 1899-12-29.
    const int64_t day = totalMs >= 0 ? totalMs / 86400000 : -((-totalMs + 86399999) / 86400000);
    const int64_t secs = (totalMs - day * 86400000) / 1000;
    CivilFromDays(day, p.Year, p.Month, p.Day);
    p.Hour = static_cast<int>(secs / 3600);
    p.Minute = static_cast<int>(secs / 60 % 60);
    p.Second = static_cast<int>(secs % 60);
    // 1899-12-30 was a Saturday.
    p.DayOfWeek = static_cast<int>(((day % 7) + 7 + 6) % 7) + 1;
    return p;
}

// Repeated letters choose the width and case does not matter. `m` is always the month and `n` the
// minute, so a time is written "hh:nn:ss". Names are English whatever the locale.
std::string FormatDateTime(const std::string& format, TDateTime value)
{
    const TDateParts p = DecodeDateTime(value);
    std::string out;
    size_t i = 0;
    // Counts the same letter from position i on; setting bit 0x20 turns an upper-case ASCII letter
    // into lower case.
    auto run = [&](char c) {
        size_t n = 0;
        while (i + n < format.size() && (format[i + n] | 0x20) == c) ++n;
        return n;
    };
    while (i < format.size()) {
        const char c = format[i];
        const char lc = static_cast<char>(c | 0x20);
        // Quoted text is copied unchanged, which keeps its letters from being read as fields;
        // without a closing quote it runs to the end of the format.
        if (c == '"' || c == '\'') {
            size_t end = format.find(c, i + 1);
            if (end == std::string::npos) end = format.size();
            out += format.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (lc == 'd') {
            size_t n = run('d');
            if (n == 1)
                out += std::to_string(p.Day);
            else if (n == 2)
                out += Format("%02d", p.Day);
            else if (n == 3)
                out += ShortDayNames[p.DayOfWeek - 1];
            else
                out += LongDayNames[p.DayOfWeek - 1];
            i += n;
        } else if (lc == 'm') {
            size_t n = run('m');
            if (n == 1)
                out += std::to_string(p.Month);
            else if (n == 2)
                out += Format("%02d", p.Month);
            else if (n == 3)
                out += ShortMonthNames[p.Month - 1];
            else
                out += LongMonthNames[p.Month - 1];
            i += n;
        } else if (lc == 'y') {
            size_t n = run('y');
            if (n <= 2)
                out += Format("%02d", p.Year % 100);
            else
                out += Format("%04d", p.Year);
            i += n;
        } else if (lc == 'h') {
            size_t n = run('h');
            out += n == 1 ? std::to_string(p.Hour) : Format("%02d", p.Hour);
            i += n;
        } else if (lc == 'n') {
            size_t n = run('n');
            out += n == 1 ? std::to_string(p.Minute) : Format("%02d", p.Minute);
            i += n;
        } else if (lc == 's') {
            size_t n = run('s');
            out += n == 1 ? std::to_string(p.Second) : Format("%02d", p.Second);
            i += n;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The date word holds year - 1980, month and day in 7, 4 and 5 bits, the time word hour, minute
// and half seconds in 5, 6 and 5. Date 0x5A21 with time 0x6000 is 2025-01-01 12:00:00. Either word
// being zero, or a field out of range, gives 0.
TDateTime DosToDateTime(uint16_t dosDate, uint16_t dosTime)
{
    if (dosDate == 0 || dosTime == 0) return 0;
    TDateTime dt = 0;
    if (!TryEncodeDateTime(1980 + (dosDate >> 9), (dosDate >> 5) & 15, dosDate & 31, dosTime >> 11,
                           (dosTime >> 5) & 63, (dosTime & 31) * 2, dt))
        return 0;
    return dt;
}

// Unlike DosToDateTime this accepts a zero time word, as midnight; a zero date fails because its
// month is 0.
bool IsPlausibleDosStamp(uint16_t dosDate, uint16_t dosTime, int minYear)
{
    TDateTime dt = 0;
    return 1980 + (dosDate >> 9) >= minYear &&
           TryEncodeDateTime(1980 + (dosDate >> 9), (dosDate >> 5) & 15, dosDate & 31,
                             dosTime >> 11, (dosTime >> 5) & 63, (dosTime & 31) * 2, dt);
}

uint16_t DateTimeToDosDate(TDateTime value)
{
    if (value == 0) return 0;
    const TDateParts p = DecodeDateTime(value);
    // Seven bits hold the year, so 1980 + 127 = 2107 is the last one that fits.
    if (p.Year < 1980 || p.Year > 2107) return 0;
    return static_cast<uint16_t>(((p.Year - 1980) << 9) | (p.Month << 5) | p.Day);
}

uint16_t DateTimeToDosTime(TDateTime value)
{
    if (value == 0) return 0;
    const TDateParts p = DecodeDateTime(value);
    // Seconds are stored in twos, so an odd second is rounded down: 12:00:05 reads back as
    // 12:00:04.
    return static_cast<uint16_t>((p.Hour << 11) | (p.Minute << 5) | (p.Second / 2));
}

// Shifts the epoch without any time zone conversion: 86400 gives 25570. Zero stays 0 instead of
// becoming 1970-01-01.
TDateTime UnixToDateTime(int64_t seconds)
{
    if (seconds == 0) return 0;
    return kUnixEpochDays + static_cast<double>(seconds) / 86400.0;
}

int64_t DateTimeToUnix(TDateTime value)
{
    if (value == 0) return 0;
    // Rounds, since a day fraction is seldom exact in a double and cutting it off could lose a
    // second.
    return static_cast<int64_t>(std::llround((value - kUnixEpochDays) * 86400.0));
}

// The match is exact: "Jan" gives 1, while "JAN" or "January" raises EConvertError.
int MonthFromName(const std::string& name)
{
    for (int i = 0; i < 12; ++i)
        if (name == ShortMonthNames[i]) return i + 1;
    throw EConvertError("Invalid month " + name);
}

std::string AddBackslash(const std::string& dir)
{
    if (dir.empty() || dir.back() == '/') return dir;
    return dir + "/";
}

// Returns the text before the first delimiter and leaves the remainder in `text`: "a,b,c" cut at a
// comma returns "a" and leaves "b,c". Without a delimiter the whole text is returned and `text`
// becomes empty.
std::string CutField(std::string& text, char delim)
{
    const size_t pos = text.find(delim);
    std::string head;
    if (pos == std::string::npos) {
        head = text;
        text.clear();
        return head;
    }
    head = text.substr(0, pos);
    std::string rest = text.substr(pos);
    size_t k = 0;
    while (k < rest.size() && rest[k] == ' ') ++k;
    rest.erase(0, k);
    if (!rest.empty()) rest.erase(0, 1);
    text = rest;
    return head;
}

// The position counts from 1, so that 0 can mean not found: the dot in "a.b" is at 2.
size_t LastCharPos(const std::string& text, char ch)
{
    const size_t pos = text.rfind(ch);
    return pos == std::string::npos ? 0 : pos + 1;
}

// Removes control characters as well as spaces. The unsigned cast keeps bytes from 0x80 up, which
// may be negative as plain char, from being taken for blanks.
std::string TrimLeft(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
    return s.substr(i);
}

std::string TrimRight(const std::string& s)
{
    size_t n = s.size();
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= 32) --n;
    return s.substr(0, n);
}

std::string Trim(const std::string& s)
{
    return TrimLeft(TrimRight(s));
}

// Touches ASCII letters only, so the bytes of multi-byte UTF-8 characters stay intact.
std::string UpperAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

bool SameTextAscii(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

// Folds one code point by ranges, without the locale; whatever lies outside them comes back
// unchanged.
char32_t FoldCase(char32_t c)
{
    if (c >= 'A' && c <= 'Z') return c + 32;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    // Latin Extended-A: upper and lower case alternate, with a shift of the pairing at 0x139.
    if (((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) && (c & 1) == 0) return c + 1;
    if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && (c & 1) == 1) return c + 1;
    if (c == 0x178) return 0xFF;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;  // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    // This Cyrillic block has its small letters 80 higher, not 32: 0x401 folds to 0x451.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) && (c & 1) == 0)
        return c + 1;  // the paired letters of the Cyrillic supplement, Ukrainian Ghe among them
    return c;
}

bool SameTextUtf8(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (FoldCase(Utf8Decode(a, i)) != FoldCase(Utf8Decode(b, j))) return false;
    // Both texts must end together, otherwise one that is only the beginning of the other would
    // count as equal.
    return i == a.size() && j == b.size();
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Accepts a whole decimal number with an optional sign and blanks around it; anything else, the
// empty text included, raises EConvertError.
int32_t StrToInt(const std::string& text)
{
    const std::string t = Trim(text);
    if (!t.empty()) {
        // strtoll sets errno on overflow but does not clear it on success, so an old error would
        // otherwise reject a good number.
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(t.c_str(), &end, 10);
        // The wider type lets a value such as 2147483648 be seen as out of range instead of
        // wrapping; a lone "-" fails because the parse stops before it.
        if (errno == 0 && end && *end == 0 && v >= INT32_MIN && v <= INT32_MAX &&
            (std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-' || t[0] == '+'))
            return static_cast<int32_t>(v);
    }
    throw EConvertError("'" + text + "' is not a valid integer value");
}

int32_t StrToIntDef(const std::string& text, int32_t fallback)
{
    try {
        return StrToInt(text);
    } catch (const EConvertError&) {
        return fallback;
    }
}

// An empty function removes the sink. Once this returns, no call to the former sink is still
// running, because DebugLog calls it under the same mutex.
void SetTraceSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard<std::mutex> guard(traceMutex);
    traceSink = std::move(sink);
}

// The sink runs with the mutex held, so it must not call DebugLog or SetTraceSink itself. A sink
// takes precedence over stderr.
void DebugLog(const std::string& text)
{
    std::lock_guard<std::mutex> guard(traceMutex);
    // The environment is read once, at the first call; changing the variable later has no effect.
    static const bool toStderr = std::getenv("KESTRO_TRACE") != nullptr;
    if (!traceSink && !toStderr) return;
    const std::string line = FormatDateTime("hh:nn:ss ", Now()) + text;
    if (traceSink)
        traceSink(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

// The text is formatted before DebugLog finds out whether tracing is on, so a call costs that much
// even when nothing is written.
void DebugLogFmt(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string text = FormatV(fmt, args);
    va_end(args);
    DebugLog(text);
}

}  // namespace ftn
