/*
 * Reads, searches and rewrites the address book as a plain vector of lines, with no state kept
 * between calls. FindAddrBookLine gives a position in that vector, SplitAddrBookLine takes one
 * line apart, and WriteAddrBook replaces the file as a whole, so a change is made in the vector
 * and written back complete.
 */
#include "AddrBookFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "EditorLogic.h"
#include "Exception.h"
#include "FileIO.h"
#include "FtnUtil.h"

namespace kestro {

TAddrBookEntry SplitAddrBookLine(const std::string& line)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < line.size() && parts.size() < 2) {
        while (pos < line.size() && line[pos] == '=') ++pos;
        if (pos == line.size()) break;
        // Without a further separator find gives npos, which min cuts to the line's length, so the
        // part runs to the end.
        const size_t end = std::min(line.find('=', pos), line.size());
        parts.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    TAddrBookEntry entry;
    if (!parts.empty()) entry.Name = parts[0];
    if (parts.size() > 1) entry.Addr = parts[1];
    return entry;
}

int FindAddrBookLine(const std::vector<std::string>& lines, const std::string& name)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t eq = lines[i].find('=');
        if (eq == std::string::npos || eq == 0) continue;
        if (ftn::SameTextUtf8(lines[i].substr(0, eq), name)) return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::string> ReadAddrBook(const std::string& path)
{
    std::vector<std::string> lines;
    ReadLinesFile(path, lines);
    return lines;
}

void WriteAddrBook(const std::string& path, const std::vector<std::string>& lines)
{
    if (lines.empty()) {
        // A file that is already gone counts as deleted.
        if (std::remove(path.c_str()) != 0 && errno != ENOENT)
            throw ftn::EInOutError("Cannot delete " + path + ": " + ftn::SysErrorText(errno));
        return;
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    ftn::WriteFileAtomic(path, text);
}

}  // namespace kestro
