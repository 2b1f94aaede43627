// The address book file of a profile, "AddrBook.ini": despite its name a plain text file with
// one entry per line, a name, "=" and an FTN address, lines ended by carriage return and line
// feed. Names and addresses are not checked.
#pragma once

#include <string>
#include <vector>

namespace kestro {

struct TAddrBookEntry {
    std::string Name;
    std::string Addr;
};

// The name and the address of a line split at "=": a run of "=" is one separator, a leading "="
// is skipped, and an address that holds "=" is cut there. A line without "=" is all name.
TAddrBookEntry SplitAddrBookLine(const std::string& line);

// The position of the first line whose text before its first "=" is `name` (compared without
// regard to case), -1 when none. A line without "=" or beginning with "=" has no name part and
// is never found.
int FindAddrBookLine(const std::vector<std::string>& lines, const std::string& name);

// The lines of the file (line feeds or carriage return and line feed); a missing or unreadable
// file gives no lines.
std::vector<std::string> ReadAddrBook(const std::string& path);

// Replaces the file with the lines, each ended by carriage return and line feed; with no lines
// the file is deleted. Raises ftn::EInOutError when the file cannot be written or deleted.
void WriteAddrBook(const std::string& path, const std::vector<std::string>& lines);

}  // namespace kestro
