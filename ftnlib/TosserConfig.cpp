/*
 * Splits configuration lines into words and keyword sets, collects warnings, and gives areas
 * without an AKA the first address, which works only once the addresses have been read.
 */
#include "TosserConfig.h"

#include "Exception.h"

namespace ftn {

void TTosserConfig::ResolveAkas()
{
    for (TCfgArea& a : Areas) {
        // Without addresses the areas keep HasAka false, and front() is not called on an empty
        // vector.
        if (a.HasAka || Addresses.empty()) continue;
        a.Aka = Addresses.front();
        a.HasAka = true;
    }
}

void AddCfgWarning(TTosserConfig& cfg, const std::string& fileName, int line,
                   const std::string& text)
{
    cfg.Warnings.push_back(Format("%s:%d: %s", fileName.c_str(), line, text.c_str()));
}

std::vector<std::string> SplitCfgWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= n) break;
        if (line[i] == '"') {
            const size_t close = line.find('"', i + 1);
            const size_t end = close == std::string::npos ? n : close;
            words.push_back(line.substr(i + 1, end - i - 1));
            // Text right behind the closing quote starts a new word: "a b"c gives a b and c.
            i = end == n ? n : end + 1;
            continue;
        }
        // A quote inside a word stays: a"b is one word.
        const size_t start = i;
        while (i < n && line[i] != ' ' && line[i] != '\t') ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::set<std::string> CfgWordSet(const char* words)
{
    const std::vector<std::string> list = SplitCfgWords(words);
    return std::set<std::string>(list.begin(), list.end());
}

}  // namespace ftn
