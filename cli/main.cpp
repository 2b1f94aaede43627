// kestro-cli: a command-line companion for scripts and quick checks on FTN message bases.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "Cli.h"
#include "FileIO.h"
#include "FtnUtil.h"

namespace cli {

namespace {

// Runs the command-line tool: each command enters itself in a linked list through a registrar, and
// main looks the first argument up there, sorts the rest into options and positional words, and
// hands them to the command. The helpers between turn option texts into addresses, styles, code
// pages and base settings for the commands. Bad usage is raised as EUsage and ends in main as exit
// code 2, other exceptions as 1; otherwise the command's own result is the exit code.
const TCommandRegistrar* firstCommand = nullptr;
// Points at the link to fill next: firstCommand at first, later the Next of the last registrar.
// Both pointers are constant-initialized, so they are ready before the constructor of a global
// registrar in another source file runs.
const TCommandRegistrar** nextCommand = &firstCommand;

void PrintUsage(FILE* out)
{
    std::fprintf(out,
                 "Usage: kestro-cli COMMAND [ARGUMENTS] [OPTIONS]\n"
                 "       kestro-cli --version\n\nCommands:\n");
    for (const TCommandRegistrar* c = Commands(); c; c = c->Next)
        std::fprintf(out, "  kestro-cli %s %s\n", c->Command.Name, c->Command.Usage);
    std::fprintf(out, "\nOptions of every command:\n  %s\n", kCommonUsage);
}

}  // namespace

// main takes the following argument as the value of each of these, so an option without a value
// does not belong here. The help text below is separate and has to be kept in step.
const TNames kCommonOptions = {"--default-addr", "--codepage",  "--ibmpc",
                               "--user-no",      "--user-name", "--area-style"};

const char* const kCommonUsage =
    "[--default-addr ADDR] [--codepage auto|NAME|none] [--ibmpc NAME] [--user-no N] "
    "[--user-name NAME] [--area-style netmail|local|echo]";

// Appends in constant time and keeps the order of construction. The list stores the object's own
// address, so a registrar must neither move nor die while the list is in use.
TCommandRegistrar::TCommandRegistrar(const TCommand& command) : Command(command)
{
    *nextCommand = this;
    nextCommand = &Next;
}

const TCommandRegistrar* Commands()
{
    return firstCommand;
}

// The last value wins when an option is repeated: "--user-no 1 --user-no 2" gives "2".
std::string TArgs::Get(const std::string& name, const std::string& fallback) const
{
    auto it = Options.find(name);
    return it == Options.end() || it->second.empty() ? fallback : it->second.back();
}

std::string TArgs::Require(const std::string& name) const
{
    if (!Has(name)) throw EUsage("missing option " + name);
    return Get(name);
}

const std::vector<std::string>& TArgs::All(const std::string& name) const
{
    // Static, so that the reference returned for an absent option stays valid after the call.
    static const std::vector<std::string> none;
    auto it = Options.find(name);
    return it == Options.end() ? none : it->second;
}

void TArgs::ExpectPositional(size_t min, size_t max) const
{
    if (Positional.size() < min) throw EUsage("missing argument");
    // Index max is the first surplus word: with max 1 and two words, Positional[1] is named.
    if (Positional.size() > max) throw EUsage("unexpected argument " + Positional[max]);
}

int ParseNumber(const std::string& text, const char* what)
{
    try {
        // A conversion error is turned into EUsage, so that a mistyped number prints the command's
        // usage.
        return ftn::StrToInt(text);
    } catch (const ftn::EConvertError&) {
        throw EUsage(std::string("invalid ") + what + " " + text);
    }
}

const ftn::TCodePage& ParseCodePageName(const std::string& text, const char* option)
{
    if (text.empty()) throw EUsage(std::string("empty ") + option);
    const ftn::TCodePage* page = ftn::TCodePage::Find(text);
    if (!page) throw EUsage("unknown code page " + text);
    return *page;
}

// Accepts fewer names than StyleName returns: "pkt" and "hudson" are refused here. The match is
// exact, case included.
ftn::TMsgBaseStyle ParseStyle(const std::string& text)
{
    if (text == "msg") return ftn::msFTS1;
    if (text == "opus") return ftn::msOpus;
    if (text == "squish") return ftn::msSquish;
    if (text == "jam") return ftn::msJAM;
    throw EUsage("unknown base style " + text + " (msg, opus, squish or jam)");
}

ftn::TAreaStyle ParseAreaStyle(const std::string& text)
{
    if (text == "netmail") return ftn::asNetmail;
    if (text == "local") return ftn::asLocal;
    if (text == "echo") return ftn::asEcho;
    throw EUsage("unknown area style " + text + " (netmail, local or echo)");
}

const char* StyleName(ftn::TMsgBaseStyle style)
{
    switch (style) {
        case ftn::msFTS1:
            return "msg";
        case ftn::msOpus:
            return "opus";
        case ftn::msSquish:
            return "squish";
        case ftn::msJAM:
            return "jam";
        case ftn::msPkt:
            return "pkt";
        case ftn::msHudson:
            return "hudson";
    }
    // Reached only by a value outside the cases. Without a default label, compilers can warn when
    // a new style is not handled.
    return "";
}

const char* AreaStyleName(ftn::TAreaStyle style)
{
    switch (style) {
        case ftn::asNetmail:
            return "netmail";
        case ftn::asLocal:
            return "local";
        case ftn::asEcho:
            return "echo";
    }
    return "";
}

// Checks each run of digits before the parser sees the text, so 2:5020/40000 is refused for its
// 40000. The scan ends at "@", as digits in a domain are no address numbers.
ftn::TFidoAddr ParseAddress(const std::string& text, const char* what,
                            const ftn::TFidoAddr* defaultAddr)
{
    if (text.empty()) throw EUsage(std::string("empty ") + what);
    // The parser keeps the low 16 bits of a number; a number the bases cannot store would be
    // written wrapped (a negative zone) and the base could not be read back.
    for (size_t i = 0; i < text.size() && text[i] != '@';) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        long value = 0;
        // The cap keeps a long run of digits from overflowing: value never exceeds 1000000, so the
        // product stays near ten million, and the capped value still fails the test below.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = std::min(value * 10 + (text[i] - '0'), 1000000L);
        if (value > 32767) throw ftn::EAddrError("Invalid address " + text);
    }
    return ftn::TFidoAddr::CreateFromString(text, defaultAddr);
}

std::optional<ftn::TFidoAddr> DefaultAddress(const TArgs& args)
{
    if (!args.Has("--default-addr")) return std::nullopt;
    const std::string text = args.Get("--default-addr");
    const ftn::TFidoAddr a = ParseAddress(text, "--default-addr", nullptr);
    // With no default address to fill gaps, a part left negative means the text did not give it.
    // The point is not checked.
    if (a.Zone < 0 || a.Net < 0 || a.Node < 0) throw EUsage("incomplete address " + text);
    return a;
}

// A null result means "none", no conversion, and is not an error. An absent option and "auto" both
// give the default page; BaseSettings tells them from a named page through AutoCharset.
const ftn::TCodePage* ParseCodePage(const TArgs& args)
{
    if (!args.Has("--codepage")) return &ftn::TCodePage::Default();
    const std::string cp = args.Get("--codepage");
    if (cp.empty()) throw EUsage("empty --codepage");
    if (cp == "none") return nullptr;
    if (cp == "auto") return &ftn::TCodePage::Default();
    return &ParseCodePageName(cp, "--codepage");
}

kestro::TBaseSettings BaseSettings(const TArgs& args)
{
    kestro::TBaseSettings settings;
    settings.Aka = DefaultAddress(args);
    // "auto" (the default) reads each message in the set its CHRS kludge names, CP866 where
    // there is none; a named set is forced on every message; "none" passes the bytes unchanged.
    settings.CodePage = ParseCodePage(args);
    settings.AutoCharset = !args.Has("--codepage") || args.Get("--codepage") == "auto";
    if (args.Has("--ibmpc")) settings.IbmPc = &ParseCodePageName(args.Get("--ibmpc"), "--ibmpc");
    if (args.Has("--user-no")) settings.UserNo = ParseNumber(args.Get("--user-no"), "user number");
    if (args.Has("--user-name")) settings.UserName = args.Get("--user-name");
    // Called only for its exception: the result is dropped, but a misspelled --area-style is
    // refused here even if the command never asks for the style.
    AreaStyleOption(args, ftn::asLocal);
    return settings;
}

ftn::TAreaStyle AreaStyleOption(const TArgs& args, ftn::TAreaStyle fallback)
{
    return args.Has("--area-style") ? ParseAreaStyle(args.Get("--area-style")) : fallback;
}

std::string DateText(ftn::TDateTime value)
{
    // Zero stands for no date and gives an empty text.
    if (value == 0) return "";
    // "yyyy-mm-dd hh:nn:ss" digit by digit: a dump asks for two dates per message.
    const ftn::TDateParts p = ftn::DecodeDateTime(value);
    // The template has room for four year digits; other years go to the general formatter.
    if (p.Year < 0 || p.Year > 9999) return ftn::FormatDateTime("yyyy-mm-dd hh:nn:ss", value);
    char text[] = "0000-00-00 00:00:00";
    // Fills from the last digit backwards, padding with zeros: put(5, 7, 2) writes '7' at 6, then
    // '0' at 5.
    const auto put = [&](size_t at, int number, int digits) {
        for (int d = digits - 1; d >= 0; --d, number /= 10)
            text[at + static_cast<size_t>(d)] = static_cast<char>('0' + number % 10);
    };
    put(0, p.Year, 4);
    put(5, p.Month, 2);
    put(8, p.Day, 2);
    put(11, p.Hour, 2);
    put(14, p.Minute, 2);
    put(17, p.Second, 2);
    return std::string(text, sizeof text - 1);
}

}  // namespace cli

int main(int argc, char** argv)
{
    using namespace cli;
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    const std::string name = argv[1];
    // Tested before the list is searched, so a command registered as "help" could not be reached.
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return 0;
    }
    if (name == "--version") {
        std::printf("kestro-cli %s\n", KESTRO_VERSION);
        return 0;
    }
    // New MSGIDs are numbered through the serial file of the Kestro home, shared with the
    // program; a home that does not exist is not made here.
    if (const std::string home = ftn::KestroHomeDir(); !home.empty() && ftn::DirectoryExists(home))
        ftn::SetMsgIdSerialFile(home + ftn::kMsgIdSerialName);
    const TCommand* command = nullptr;
    // The walk does not stop at a match, so of two commands with the same name the later
    // registered one runs.
    for (const TCommandRegistrar* c = Commands(); c; c = c->Next)
        if (name == c->Command.Name) command = &c->Command;
    if (!command) {
        std::fprintf(stderr, "kestro-cli: unknown command %s\n", name.c_str());
        PrintUsage(stderr);
        return 2;
    }
    try {
        TArgs args;
        for (int i = 2; i < argc; ++i) {
            const std::string a = argv[i];
            // A bare "--" and words with a single dash, such as "-5", are positional.
            if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
                const bool flag = command->Flags.Has(a);
                if (!flag && !command->Options.Has(a) && !kCommonOptions.Has(a))
                    throw EUsage("unknown option " + a);
                if (flag) {
                    // A placeholder, so that a flag is present with a non-empty value.
                    args.Options[a].push_back("1");
                } else {
                    if (i + 1 >= argc) throw EUsage("option " + a + " needs a value");
                    // The next argument is taken whatever it looks like: "--user-name --ibmpc"
                    // stores "--ibmpc" as the name.
                    args.Options[a].push_back(argv[++i]);
                }
            } else {
                args.Positional.push_back(a);
            }
        }
        return command->Run(args);
    } catch (const EUsage& e) {
        std::fprintf(stderr, "kestro-cli: %s\nUsage: kestro-cli %s %s\n  %s\n",
                     TermText(e.what()).c_str(), command->Name, command->Usage, kCommonUsage);
        return 2;
    } catch (const std::exception& e) {
        // Output already buffered goes out first, so the error appears after it when both streams
        // share a terminal.
        std::fflush(stdout);
        // An error may quote a file's text (a configuration line, a kludge of a base).
        std::fprintf(stderr, "kestro-cli: %s\n", TermText(e.what()).c_str());
        return 1;
    }
}
