// Ini files as the program keeps its settings in them ("kestro.ini", "AreaDef.ini",
// "AddrBook.ini"): sections of key=value lines, UTF-8 text.
//
// Section and key names are compared without regard to ASCII case. The file keeps its order,
// its comments and every line the program did not change, so hand edits survive. Every change is
// written to the file at once through a temporary file that is renamed over the old one, so a
// crash never leaves half a file. A missing file reads as empty and is created by the first
// write. A read notices when the file was changed on disk (by hand or by another process) and
// reads it again, so nothing stale is returned.
//
// One object may be used from several threads of the process; an internal lock serialises them.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ftn {

class TIniFile {
public:
    explicit TIniFile(std::string fileName);
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return fileName_; }

    // The value of the key, trimmed of blanks; `def` when the section or the key is missing. A
    // key present with an empty value reads as the empty text.
    std::string ReadString(const std::string& section, const std::string& ident,
                           const std::string& def) const;
    // The value as a decimal number; `def` when missing, empty or not a number.
    int32_t ReadInteger(const std::string& section, const std::string& ident, int32_t def) const;
    // ReadInteger with `def` as 1 or 0, then true for any value other than 0.
    bool ReadBool(const std::string& section, const std::string& ident, bool def) const;

    // Sets the value and writes the file (creating the section or the key when missing, at the
    // end of the file or of the section). Line breaks in names or values become spaces, so a
    // value can never add lines of its own. Raises EInOutError when the file cannot be written;
    // the file then stays as it was.
    void WriteString(const std::string& section, const std::string& ident,
                     const std::string& value);
    void WriteInteger(const std::string& section, const std::string& ident, int32_t value);
    void WriteBool(const std::string& section, const std::string& ident, bool value);  // "1", "0"

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& ident) const;
    // The key names of a section, in file order (empty when the section is missing).
    std::vector<std::string> ReadSection(const std::string& section) const;
    // The keys with their values, in file order.
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(
        const std::string& section) const;
    // The section names, in file order, each once.
    std::vector<std::string> ReadSections() const;

    // Removes the section with all its lines (every section of that name).
    void EraseSection(const std::string& section);
    // Removes the key's line; nothing happens when it is missing.
    void DeleteKey(const std::string& section, const std::string& ident);
    // Adds an empty section when there is none of that name (a section header alone).
    void AddSection(const std::string& section);

    // Groups changes: between BeginUpdate and the matching EndUpdate the changes stay in memory
    // and EndUpdate writes them with one replace of the file. Other threads wait meanwhile.
    // If EndUpdate cannot write, it raises EInOutError and the file stays as it was. Prefer
    // TIniUpdate, which pairs the calls.
    void BeginUpdate();
    void EndUpdate();
    // Ends an update without writing: its changes are dropped and the file is read again.
    void CancelUpdate();

private:
    struct TLine {
        std::string Text;  // the line without its line end
        std::string Eol;   // "\n", "\r\n" or "" (last line without an end)
        enum TKind { lkOther, lkSection, lkKey } Kind = lkOther;
        std::string Name;   // section name or key name, trimmed
        std::string Value;  // value of a key line, trimmed
    };
    struct TStamp {
        bool Exists = false;
        int64_t Size = -1;
        int64_t ModTime = -1;
        uint64_t Inode = 0;
        bool operator==(const TStamp&) const = default;
    };

    TStamp StampOf() const;
    void Refresh() const;  // rereads the file when it changed on disk; lock held
    void Parse(const std::string& data) const;
    void AppendSectionHeader(const std::string& sec, const std::string& eol);  // lock held
    void Flush();  // writes the lines unless an update is open; lock held
    void MarkChanged();
    // Index of the first header of the section, or -1.
    int FindSection(const std::string& section) const;
    // Index of the key's line within the section starting at `sec`, or -1.
    int FindKey(int sec, const std::string& ident) const;
    // One past the last line that belongs to the section starting at `sec`.
    size_t SectionEnd(int sec) const;
    std::string DefaultEol() const;

    std::string fileName_;
    mutable std::recursive_mutex mutex_;
    mutable std::vector<TLine> lines_;
    mutable std::string bom_;
    mutable TStamp stamp_;
    mutable int64_t stampedAt_ = 0;  // real time when stamp_ was taken, in nanoseconds
    mutable bool loaded_ = false;
    mutable bool unreadable_ = false;  // the file exists but could not be read
    int updateDepth_ = 0;
    bool dirty_ = false;
};

// Holds an update of the ini file open for its lifetime. Left normally, it writes the changes;
// left by an exception, it drops them, so the file never holds half of the update.
class TIniUpdate {
public:
    explicit TIniUpdate(TIniFile& ini) : ini_(ini), exceptions_(std::uncaught_exceptions())
    {
        ini_.BeginUpdate();
    }
    ~TIniUpdate() noexcept(false)
    {
        if (std::uncaught_exceptions() > exceptions_)
            ini_.CancelUpdate();
        else
            ini_.EndUpdate();
    }
    TIniUpdate(const TIniUpdate&) = delete;
    TIniUpdate& operator=(const TIniUpdate&) = delete;

private:
    TIniFile& ini_;
    int exceptions_;
};

}  // namespace ftn
