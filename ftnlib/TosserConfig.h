// What the readers of the Linux tossers' own configuration files (fidoconfig, CrashMail II)
// learn from them, before it goes into an area list.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "FidoAddr.h"
#include "MsgBase.h"

namespace ftn {

// One area as the configuration defines it.
struct TCfgArea {
    std::string Name;         // the tag as written
    std::string Description;  // as written (the caller decides the code page)
    std::string Path;         // as written: a folder for *.MSG, the base path otherwise
    TMsgBaseStyle Style = msSquish;
    TAreaStyle AreaStyle = asEcho;
    std::string Group;
    // The AKA the area line names; without one the area takes the main AKA (the first address
    // of the configuration) when the reading ends.
    TFidoAddr Aka;
    bool HasAka = false;
    // The tosser only forwards the area's mail: there is no message base (Path and Style mean
    // nothing then), and nothing may be written into it.
    bool Passthrough = false;
};

struct TTosserConfig {
    std::vector<TCfgArea> Areas;       // in file order
    std::vector<TFidoAddr> Addresses;  // the system's own addresses, the main AKA first
    std::string Sysop;                 // the sysop's name, empty when the file names none
    std::string EchoTossLog;           // the file that tells the tosser which areas to scan
    std::string LockFile;              // the file the tosser keeps while it runs (TosserLock.h)
    // Lines the reader could not understand, each "file:line: text", in the order met.
    std::vector<std::string> Warnings;

    // Gives every area without an AKA of its own the main AKA.
    void ResolveAkas();
};

// Appends the warning "file:line: text".
void AddCfgWarning(TTosserConfig& cfg, const std::string& fileName, int line,
                   const std::string& text);

// The words of a configuration line: runs of characters between blanks, where a word that
// starts with a double quote runs to the next double quote (or the end of the line) and loses
// its quotes, so "Notes to myself" is one word.
std::vector<std::string> SplitCfgWords(const std::string& line);

// The blank-separated words of a text as a set, for the readers' keyword tables.
std::set<std::string> CfgWordSet(const char* words);

}  // namespace ftn
