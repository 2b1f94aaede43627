#include "CrashMailCfg.h"

#include <cstdlib>
#include <functional>
#include <set>

#include "AreaList.h"
#include "FileIO.h"
#include "FtnUtil.h"

namespace ftn {

namespace {

// The keywords of CrashMail II 1.7 that say nothing about the message areas (the global
// settings, nodes, routing, AreaFix, the filter and its commands, and the area lines the reader
// does not need); they are passed over without a warning.
const std::set<std::string>& IgnoredKeywords()
{
    static const std::set<std::string> words = CfgWordSet(
        "ADDNODE ADDTID ALLOWKILLSENT ALLOWRESCAN ANSWERAUDIT ANSWERRECEIPT AREAFIXHELP "
        "AREAFIXINFO AREAFIXMAXLINES AREAFIXNAME AREAFIXREMOVE AREALIST BANNED BEFOREPACK "
        "BEFORETOSS BOUNCE BOUNCEHEADER BOUNCEHEADERONLY BOUNCEMSG BOUNCEPOINTS CHANGE "
        "CHECKPKTDEST CHECKSEENBY COPY CREATEPKTDIR DEFAULTGROUP DEFAULTZONE DEFREADONLY "
        "DUPEFILE DUPEMODE EXECUTE EXPORT FILEATTACH FILTER FLOWCRLF FORCEINTL "
        "FORWARDPASSTHRU GROUPNAME IGNOREDUPES IGNORESEENBY IMPORT IMPORTAREAFIX "
        "IMPORTEMPTYNETMAIL IMPORTSEENBY INBOUND INCLUDEFORWARD JAM_HIGHWATER JAM_LINK "
        "JAM_MAXOPEN JAM_QUICKLINK KEEPDAYS KEEPNUM KILL LOGFILE LOGLEVEL LOOPMODE MANDATORY "
        "MAXBUNDLESIZE MAXPKTSIZE MSG_HIGHWATER MSG_WRITEBACK NODE NODELIST NODIRECTATTACH "
        "NOEXPORTNETMAIL NOMAXOUTBOUNDZONE NOROUTE OUTBOUND PACKER PACKETDIR PATH3D PKTFROM "
        "REMAPMSG REMNODE REMOTEAF REMOTESYSOP REMOVEWHENFEED ROUTE STATSFILE STRIPRE TEMPDIR "
        "TWIT WEEKDAYNAMING WRITEBAD WRITELOG");
    return words;
}

// CrashMail keeps paths and descriptions in fields of 80 bytes with the terminating zero.
constexpr size_t kFieldBytes = 79;

// The words of a line as CrashMail reads them: separated by blanks; a word that starts with a
// double quote runs to the next quote that is not escaped (or the end of the line), without its
// quotes; everywhere a backslash stands for the character after it. A quote inside an unquoted
// word is an ordinary character.
std::vector<std::string> CrashMailWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= n) break;
        const bool quoted = line[i] == '"';
        if (quoted) ++i;
        std::string w;
        while (i < n) {
            const char c = line[i];
            if (c == '\\' && i + 1 < n) {
                w += line[i + 1];
                i += 2;
                continue;
            }
            if (quoted ? c == '"' : (c == ' ' || c == '\t')) break;
            w += c;
            ++i;
        }
        if (quoted && i < n) ++i;  // the closing quote
        words.push_back(std::move(w));
    }
    return words;
}

// The bytes CrashMail keeps of a path or a description, with a warning when that is fewer than
// were written. A description that was UTF-8 is not left with half a character at its end.
std::string CutToField(const std::string& value, bool text, const char* what,
                       const std::function<void(const std::string&)>& warn)
{
    if (value.size() <= kFieldBytes) return value;
    size_t len = kFieldBytes;
    if (text)
        while (len > 0 && (static_cast<unsigned char>(value[len]) & 0xC0) == 0x80) --len;
    warn(Format("%s cut to %zu bytes, as CrashMail reads it", what, kFieldBytes));
    return value.substr(0, text && len > 0 ? len : kFieldBytes);
}

// Tags of the template areas CrashMail copies when it adds an area; no mail is tossed into them.
bool IsTemplateTag(const std::string& tag)
{
    const std::string up = UpperAscii(tag);
    return up == "DEFAULT" || StartsWith(up, "DEFAULT_");
}

}  // namespace

TTosserConfig ParseCrashMailCfg(const std::string& text, const std::string& fileName)
{
    TTosserConfig cfg;
    auto warn = [&](int line, const std::string& t) { AddCfgWarning(cfg, fileName, line, t); };
    // The area that DESCRIPTION, GROUP and UNCONFIRMED lines belong to: an index into the
    // areas, or -1 after an area that is not listed (passthrough, template, broken), so that
    // its lines do not land on the area before it.
    int current = -1;
    bool inArea = false;
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int lineNo = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNo;
        if (line.empty() || line[0] == ';') continue;
        const std::vector<std::string> w = CrashMailWords(line);
        const std::string keyword = UpperAscii(w[0]);

        if (keyword == "AREA" || keyword == "NETMAIL" || keyword == "LOCALAREA") {
            inArea = true;
            current = -1;
            if (w.size() < 2 || w[1].empty()) {
                warn(lineNo, Format("%s without an area tag", w[0].c_str()));
                continue;
            }
            const std::string& tag = w[1];
            if (w.size() < 3) {
                warn(lineNo, Format("area %s has no address", tag.c_str()));
                continue;
            }
            TCfgArea a;
            a.Name = tag;
            try {
                a.Aka.ParseAddr(w[2], false, nullptr);
                a.HasAka = true;
            } catch (const EAddrError&) {
                warn(lineNo, Format("invalid address %s; area %s takes the main address",
                                    w[2].c_str(), tag.c_str()));
            }
            // No message base type (or an empty one) makes a passthrough area.
            const std::string type = w.size() > 3 ? UpperAscii(w[3]) : "";
            if (type.empty() || IsTemplateTag(tag)) continue;
            if (type == "MSG") {
                a.Style = msFTS1;  // CrashMail writes zone and point words at bytes 176-183
            } else if (type == "JAM") {
                a.Style = msJAM;
            } else {
                warn(lineNo, Format("unknown message base type %s; area %s skipped", w[3].c_str(),
                                    tag.c_str()));
                continue;
            }
            if (w.size() < 5 || w[4].empty()) {
                warn(lineNo, Format("area %s has no path", tag.c_str()));
                continue;
            }
            a.Path =
                CutToField(w[4], false, "path", [&](const std::string& t) { warn(lineNo, t); });
            if (keyword == "NETMAIL")
                a.AreaStyle = asNetmail;
            else if (keyword == "LOCALAREA" || UpperAscii(tag) == "BAD")
                a.AreaStyle = asLocal;
            else
                a.AreaStyle = asEcho;
            cfg.Areas.push_back(std::move(a));
            current = static_cast<int>(cfg.Areas.size()) - 1;
        } else if (keyword == "DESCRIPTION" || keyword == "GROUP") {
            if (!inArea) {
                warn(lineNo, Format("%s outside an area", w[0].c_str()));
                continue;
            }
            if (current < 0) continue;
            const std::string value = w.size() > 1 ? w[1] : "";
            if (keyword == "DESCRIPTION")
                cfg.Areas[current].Description = CutToField(
                    value, true, "description", [&](const std::string& t) { warn(lineNo, t); });
            else
                cfg.Areas[current].Group = value;
        } else if (keyword == "UNCONFIRMED") {
            // CrashMail treats an area it added but nobody confirmed as if it did not exist.
            if (current >= 0) {
                cfg.Areas.erase(cfg.Areas.begin() + current);
                current = -1;
            }
        } else if (keyword == "SYSOP") {
            if (w.size() > 1) cfg.Sysop = w[1];
        } else if (keyword == "AKA") {
            if (w.size() < 2) {
                warn(lineNo, "AKA needs an address");
                continue;
            }
            try {
                TFidoAddr a;
                a.ParseAddr(w[1], false, nullptr);
                cfg.Addresses.push_back(a);
            } catch (const EAddrError&) {
                warn(lineNo, Format("invalid address %s", w[1].c_str()));
            }
        } else if (keyword == "DOMAIN") {
            if (!cfg.Addresses.empty() && w.size() > 1) cfg.Addresses.back().Domain = w[1];
        } else if (!IgnoredKeywords().count(keyword)) {
            warn(lineNo, Format("unknown keyword %s", w[0].c_str()));
        }
    }
    cfg.ResolveAkas();
    return cfg;
}

TTosserConfig ReadCrashMailCfg(const std::string& fileName)
{
    std::string data;
    if (!FileExists(fileName) || !ReadWholeFile(fileName, data))
        throw EAreaListError(Format("Cannot open %s", fileName.c_str()));
    TTosserConfig cfg = ParseCrashMailCfg(data, fileName);
    // CrashMail keeps "<its configuration>.busy" while it runs.
    cfg.LockFile = fileName + ".busy";
    return cfg;
}

std::string CrashMailCfgDefaultPath()
{
    if (const char* env = std::getenv("CMCONFIGFILE"); env && *env) return env;
    for (const char* p : {"/etc/ftn/crashmail.prefs", "crashmail.prefs"})
        if (FileExists(p)) return p;
    return "";
}

}  // namespace ftn
