/*
 * Keeps an ini file in memory as a list of parsed lines and answers lookups by scanning that list.
 * Each public operation takes the lock, itself or through the method it calls, and has Refresh
 * bring the list in step with the disk before it searches for a section header and the keys below
 * it. Changes edit the same list and end in Flush, which joins the lines and replaces the file, or
 * only marks the list dirty while an update is open. Lines keep their own text and line end, so
 * untouched ones are written back unchanged. An index from the search methods holds only until the
 * list is changed or read again.
 */
#include "IniFile.h"

#include <sys/stat.h>
#include <time.h>

#include "Exception.h"
#include "FileIO.h"
#include "FtnUtil.h"

namespace ftn {

namespace {

// A name or value never carries a line break into the file: it would start a line of its own.
std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

int64_t RealTimeNs()
{
    // This must be the wall clock, because Refresh compares the result with the modification times
    // of files.
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

// A failed stat gives the default stamp, so two looks at a missing file compare equal and cause no
// new reading.
TIniFile::TStamp TIniFile::StampOf() const
{
    TStamp s;
    struct stat st {};
    if (::stat(fileName_.c_str(), &st) != 0) return s;
    s.Exists = true;
    s.Size = st.st_size;
    s.ModTime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // Replacing a file by renaming another over it changes the inode, which shows even when size
    // and time are the same.
    s.Inode = st.st_ino;
    return s;
}

void TIniFile::Refresh() const
{
    // Inside an update the lines in memory are newer than the file.
    if (dirty_) return;
    // The stamp is taken before the file is read, so that a change made during the reading can
    // show as a difference at the next call.
    const TStamp now = StampOf();
    // The file system stamps modification times from a coarse clock, so a change made soon
    // after the file was read can leave the same time and size behind. A stamp that is not
    // clearly older than the reading proves nothing, and the file is read again.
    constexpr int64_t kClockSlackNs = 50'000'000;
    // With a file changed at 10.000 s and read at 10.030 s, 10.050 is not below 10.030 and the
    // next call reads again; a reading at 10.060 s is trusted from then on.
    if (loaded_ && now == stamp_ && (!now.Exists || now.ModTime + kClockSlackNs < stampedAt_))
        return;
    lines_.clear();
    bom_.clear();
    unreadable_ = false;
    if (now.Exists) {
        std::string data;
        if (ReadWholeFile(fileName_, data))
            Parse(data);
        else
            unreadable_ = true;
    }
    stamp_ = now;
    stampedAt_ = RealTimeNs();
    loaded_ = true;
}

// Appends to the list and may set the byte order mark, so the caller clears both first. A line
// that is neither header nor key stays in the list as lkOther and is written back as it is.
void TIniFile::Parse(const std::string& data) const
{
    size_t pos = 0;
    // The mark is set aside because a header on the first line would otherwise not begin with a
    // bracket; Flush puts it back.
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bom_ = data.substr(0, 3);
        pos = 3;
    }
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        TLine line;
        if (end == std::string::npos) {
            line.Text = data.substr(pos);
            pos = data.size();
        } else {
            line.Text = data.substr(pos, end - pos);
            line.Eol = "\n";
            pos = end + 1;
        }
        // A last line that ends in a bare carriage return keeps it as its line end.
        if (!line.Text.empty() && line.Text.back() == '\r') {
            line.Text.pop_back();
            line.Eol = line.Eol.empty() ? "\r" : "\r\n";
        }
        const std::string t = Trim(line.Text);
        // The last bracket closes the name: "[a]b] x" is the section "a]b", and what follows is
        // ignored. Without a closing bracket the line may still be a key.
        const size_t close = t.rfind(']');
        if (!t.empty() && t[0] == '[' && close != std::string::npos) {
            line.Kind = TLine::lkSection;
            line.Name = Trim(t.substr(1, close - 1));
        } else if (!t.empty() && t[0] != ';') {
            // The first equals sign divides the line, so "a=b=c" has the value "b=c". A line that
            // starts with the sign is no key.
            const size_t eq = t.find('=');
            if (eq != std::string::npos && eq > 0) {
                line.Name = Trim(t.substr(0, eq));
                if (!line.Name.empty()) {
                    line.Kind = TLine::lkKey;
                    line.Value = Trim(t.substr(eq + 1));
                }
            }
        }
        lines_.push_back(std::move(line));
    }
}

// New lines take the first line end found in the file, so a file with "\r\n" keeps that style.
std::string TIniFile::DefaultEol() const
{
    for (const TLine& l : lines_)
        if (!l.Eol.empty()) return l.Eol;
    return "\n";
}

int TIniFile::FindSection(const std::string& section) const
{
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].Kind == TLine::lkSection && SameTextAscii(lines_[i].Name, section))
            return static_cast<int>(i);
    return -1;
}

// Comments and blank lines before the next header count as part of this section, and EraseSection
// removes them with it.
size_t TIniFile::SectionEnd(int sec) const
{
    size_t i = static_cast<size_t>(sec) + 1;
    while (i < lines_.size() && lines_[i].Kind != TLine::lkSection) ++i;
    return i;
}

int TIniFile::FindKey(int sec, const std::string& ident) const
{
    // Accepting -1 lets callers pass the result of FindSection straight in.
    if (sec < 0) return -1;
    const size_t end = SectionEnd(sec);
    for (size_t i = static_cast<size_t>(sec) + 1; i < end; ++i)
        if (lines_[i].Kind == TLine::lkKey && SameTextAscii(lines_[i].Name, ident))
            return static_cast<int>(i);
    return -1;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& def) const
{
    // The lock is recursive, so the thread that holds an update open can still read and write.
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Refresh();
    const int k = FindKey(FindSection(section), ident);
    return k < 0 ? def : lines_[static_cast<size_t>(k)].Value;
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& ident,
                              int32_t def) const
{
    return StrToIntDef(ReadString(section, ident, ""), def);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const
{
    // A text such as "yes" is no number and gives the default.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& ident,
                           const std::string& value)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Refresh();
    // Names and value are trimmed as Parse would trim them, so memory matches what a later reading
    // gives. Line breaks become spaces first, so one at the end disappears in the trim.
    const std::string sec = Trim(OneLine(section));
    const std::string key = Trim(OneLine(ident));
    const std::string val = Trim(OneLine(value));
    const std::string eol = DefaultEol();
    TLine line;
    line.Kind = TLine::lkKey;
    line.Name = key;
    line.Value = val;
    line.Text = key + "=" + val;
    line.Eol = eol;

    const int s = FindSection(sec);
    if (s < 0) {
        AppendSectionHeader(sec, eol);
        lines_.push_back(std::move(line));
    } else if (const int k = FindKey(s, key); k >= 0) {
        TLine& old = lines_[static_cast<size_t>(k)];
        // An equal value leaves the file untouched.
        if (old.Value == val) return;
        old.Value = val;
        // The key keeps its spelling in the file, but blanks around the equals sign go: "Name = x"
        // becomes "Name=y".
        old.Text = old.Name + "=" + val;
    } else {
        // A new key follows the last line of its section that is not blank, so that the blank
        // line before the next section stays where it is.
        size_t after = static_cast<size_t>(s);
        const size_t end = SectionEnd(s);
        // With the header at 4, keys at 5 and 6, a blank line at 7 and the next header at 8, this
        // ends at 6 and the new key is inserted at 7.
        for (size_t i = after + 1; i < end; ++i)
            if (!Trim(lines_[i].Text).empty()) after = i;
        // Without a line end here, the new key would be joined to the last line of the file.
        if (lines_[after].Eol.empty()) lines_[after].Eol = eol;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1), std::move(line));
    }
    Flush();
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int32_t value)
{
    WriteString(section, ident, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value)
{
    WriteString(section, ident, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Refresh();
    return FindSection(section) >= 0;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Refresh();
    return FindKey(FindSection(section), ident) >= 0;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> names;
    // The returned vector is a temporary that lives until the loop ends, so its names can be moved
    // out.
    for (auto& kv : ReadSectionValues(section)) names.push_back(std::move(kv.first));
    return names;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(
    const std::string& section) const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Refresh();
    std::vector<std::pair<std::string, std::string>> out;
    const int s = FindSection(section);
    if (s < 0) return out;
    const size_t end = SectionEnd(s);
    for (size_t i = static_cast<size_t>(s) + 1; i < end; ++i) {
        const TLine& l = lines_[i];
        if (l.Kind != TLine::lkKey) continue;
        // A key written twice counts once, with its first value, as ReadString sees it.
        bool seen = false;
        for (const auto& kv : out) seen = seen || SameTextAscii(kv.first, l.Name);
        if (!seen) out.emplace_back(l.Name, l.Value);
    }
    return out;
}

std::vector<std::string> TIniFile::ReadSections() const
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Refresh();
    std::vector<std::string> out;
    for (const TLine& l : lines_) {
        if (l.Kind != TLine::lkSection) continue;
        bool seen = false;
        for (const std::string& n : out) seen = seen || SameTextAscii(n, l.Name);
        if (!seen) out.push_back(l.Name);
    }
    return out;
}

void TIniFile::EraseSection(const std::string& section)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Refresh();
    bool changed = false;
    // Erasing shifts the later lines, so the search starts afresh each time until no section of
    // that name is left.
    for (int s = FindSection(section); s >= 0; s = FindSection(section)) {
        lines_.erase(lines_.begin() + s,
                     lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(s)));
        changed = true;
    }
    if (changed) Flush();
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Refresh();
    const int k = FindKey(FindSection(section), ident);
    // Returning before Flush means that a missing key neither rewrites nor creates a file.
    if (k < 0) return;
    lines_.erase(lines_.begin() + k);
    Flush();
}

// A new section goes to the end, after one blank line that separates it.
void TIniFile::AppendSectionHeader(const std::string& sec, const std::string& eol)
{
    // In an empty file the header becomes the first line, with no blank line above it.
    if (!lines_.empty()) {
        if (lines_.back().Eol.empty()) lines_.back().Eol = eol;
        if (!Trim(lines_.back().Text).empty()) lines_.push_back(TLine{"", eol});
    }
    TLine header;
    header.Kind = TLine::lkSection;
    header.Name = sec;
    header.Text = "[" + sec + "]";
    header.Eol = eol;
    lines_.push_back(std::move(header));
}

void TIniFile::AddSection(const std::string& section)
{
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Refresh();
    const std::string sec = Trim(OneLine(section));
    if (FindSection(sec) >= 0) return;
    const std::string eol = DefaultEol();
    AppendSectionHeader(sec, eol);
    Flush();
}

void TIniFile::Flush()
{
    if (updateDepth_ > 0) {
        dirty_ = true;
        return;
    }
    if (unreadable_) {
        // Replacing a file that could not be read would throw its content away.
        loaded_ = false;
        throw EInOutError(Format("Cannot read file \"%s\"", fileName_.c_str()));
    }
    std::string data = bom_;
    for (const TLine& l : lines_) data += l.Text + l.Eol;
    try {
        WriteFileAtomic(fileName_, data);
    } catch (...) {
        // The file keeps its old content; so must the next read.
        loaded_ = false;
        throw;
    }
    // The new stamp keeps this write from being taken for a change made by someone else.
    stamp_ = StampOf();
    stampedAt_ = RealTimeNs();
}

void TIniFile::BeginUpdate()
{
    // The lock stays held after the return, so the same thread must call EndUpdate or
    // CancelUpdate, once for each BeginUpdate.
    mutex_.lock();
    if (updateDepth_++ == 0) Refresh();
}

void TIniFile::EndUpdate()
{
    // Takes over the lock left by BeginUpdate, so that it is released even when Flush throws.
    std::unique_lock<std::recursive_mutex> guard(mutex_, std::adopt_lock);
    if (--updateDepth_ > 0 || !dirty_) return;
    // Cleared before the write: if that fails, Refresh is free to read the file again instead of
    // keeping the unsaved lines.
    dirty_ = false;
    Flush();
}

void TIniFile::CancelUpdate()
{
    std::unique_lock<std::recursive_mutex> guard(mutex_, std::adopt_lock);
    // An inner call only closes its own level; the changes are dropped by the outermost one.
    if (--updateDepth_ > 0) return;
    dirty_ = false;
    // The stamp may still match the file, so this is what forces the next Refresh to replace the
    // dropped lines.
    loaded_ = false;
}

}  // namespace ftn
