// The profile the search benchmarks index, written through the library from a seed: a number of
// messages spread over a number of areas (a third of the areas in each base format, their sizes
// uneven as real areas are), half the areas in English-like Latin text and half in Russian-like
// Cyrillic text. The words come from a vocabulary of real frequent words and a long tail of
// made-up ones, drawn by rank with Zipf's law, so that some words are in most messages and
// most words in few. Messages carry quotes, a tearline, an origin, SEEN-BY and PATH lines; the
// Cyrillic areas are stored in CP866 (some messages in UTF-8), the Latin ones in LATIN-1 with
// accented words.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "BenchSet.h"
#include "CodePage.h"
#include "FileIO.h"
#include "FtnUtil.h"
#include "MsgBase.h"

namespace benchset {

// The words of one language by rank: the frequent real words first, then the made-up tail.
class TVocabulary {
public:
    TVocabulary(bool cyrillic, size_t size, unsigned seed)
    {
        static const char* const kLatin[] = {
            "the",     "and",      "to",       "of",      "a",        "in",        "is",
            "it",      "you",      "that",     "for",     "on",       "with",      "this",
            "have",    "not",      "but",      "be",      "are",      "was",       "my",
            "if",      "at",       "or",       "what",    "can",      "so",        "from",
            "they",    "there",    "all",      "just",    "one",      "about",     "would",
            "do",      "we",       "your",     "will",    "some",     "like",      "no",
            "message", "mail",     "node",     "point",   "echo",     "area",      "netmail",
            "tosser",  "mailer",   "nodelist", "sysop",   "modem",    "packet",    "linux",
            "system",  "program",  "version",  "problem", "config",   "network",   "people",
            "time",    "question", "answer",   "really",  "think",    "know",      "because",
            "should",  "could",    "where",    "which",   "when",     "here",      "thanks",
            "regards", "hello",    "friday",   "weekend", "computer", "software",  "keyboard",
            "screen",  "binkd",    "squish",   "jam",     "fidonet",  "internet",  "server",
            "kernel",  "upgrade",  "backup",   "disk",    "error",    "reboot",    "café",
            "naïve",   "résumé",   "über",     "façade",  "jalapeño", "coöperate", "déjà"};
        static const char* const kCyrillic[] = {
            "и",        "в",         "не",         "на",      "что",      "я",       "с",
            "он",       "как",       "это",        "по",      "но",       "а",       "из",
            "то",       "за",        "все",        "так",     "же",       "от",      "бы",
            "ты",       "мы",        "вы",         "у",       "к",        "до",      "если",
            "уже",      "или",       "нет",        "да",      "только",   "когда",   "есть",
            "его",      "письмо",    "сообщение",  "нода",    "поинт",    "эха",     "арея",
            "нетмейл",  "тоссер",    "мейлер",     "нодлист", "сисоп",    "модем",   "пакет",
            "линукс",   "система",   "программа",  "версия",  "проблема", "конфиг",  "сеть",
            "люди",     "время",     "вопрос",     "ответ",   "думаю",    "знаю",    "потому",
            "можно",    "нужно",     "где",        "здесь",   "спасибо",  "привет",  "пятница",
            "выходные", "компьютер", "клавиатура", "экран",   "сервер",   "ядро",    "бэкап",
            "диск",     "ошибка",    "ёлка",       "ещё",     "всё",      "фидо",    "москва",
            "питер",    "модератор", "правила",    "флейм",   "оффтопик", "подписка"};
        const char* const* real = cyrillic ? kCyrillic : kLatin;
        const size_t realCount = cyrillic ? std::size(kCyrillic) : std::size(kLatin);
        for (size_t i = 0; i < realCount && Words.size() < size; ++i) Words.push_back(real[i]);
        static const char* const kLatinSyl[] = {"ka", "lo", "mi",  "ten", "ver", "str", "on",
                                                "an", "ri", "pel", "dor", "qu",  "sa",  "tri",
                                                "be", "ul", "ex",  "zo",  "mar", "in"};
        static const char* const kCyrSyl[] = {"ка", "ло", "ми",  "тен", "вер", "стр", "он",
                                              "ан", "ри", "пел", "дор", "шу",  "са",  "три",
                                              "бе", "ул", "ёж",  "зо",  "мар", "ин"};
        const char* const* syl = cyrillic ? kCyrSyl : kLatinSyl;
        std::mt19937 random(seed);
        std::vector<std::string> seen(Words.begin(), Words.end());
        std::sort(seen.begin(), seen.end());
        while (Words.size() < size) {
            std::string w;
            const int parts = std::uniform_int_distribution<int>(2, 4)(random);
            for (int p = 0; p < parts; ++p)
                w += syl[std::uniform_int_distribution<int>(0, 19)(random)];
            const auto at = std::lower_bound(seen.begin(), seen.end(), w);
            if (at != seen.end() && *at == w) continue;
            seen.insert(at, w);
            Words.push_back(w);
        }
        // Zipf's law: the word of rank r (from 1) is drawn with weight 1 / r.
        double sum = 0;
        for (size_t r = 1; r <= Words.size(); ++r) {
            sum += 1.0 / static_cast<double>(r);
            Cumulative.push_back(sum);
        }
    }

    const std::string& Draw(std::mt19937& random) const
    {
        const double u = std::uniform_real_distribution<double>(0, Cumulative.back())(random);
        const size_t at = static_cast<size_t>(
            std::lower_bound(Cumulative.begin(), Cumulative.end(), u) - Cumulative.begin());
        return Words[std::min(at, Words.size() - 1)];
    }

    std::vector<std::string> Words;
    std::vector<double> Cumulative;
};

struct TSearchSetArea {
    std::string Tag;
    std::string Path;
    const TFormat* Format;
    bool Cyrillic;
    int Msgs;
};

struct TSearchSet {
    std::string Cfg;  // the AREAS.BBS naming every area
    std::vector<TSearchSetArea> Areas;
    std::vector<std::string> LatinNames, CyrillicNames;
};

inline const TVocabulary& Vocabulary(bool cyrillic)
{
    static const TVocabulary latin(false, 30000, 11), cyr(true, 30000, 12);
    return cyrillic ? cyr : latin;
}

// The areas of the set of `msgs` messages in `areas` areas below `dir` (their sizes follow from
// the seed), and the names the messages are written by.
inline TSearchSet SearchSetLayout(const std::string& dir, int msgs, int areas, unsigned seed)
{
    TSearchSet set;
    set.Cfg = dir + "/areas.bbs";
    set.LatinNames = {"John Smith", "Mary Jones", "Peter Brown", "Linda Miller", "Sysop",
                      "All",        "Kurt Weber", "Anne Martin", "Paul Fischer", "Joe Hill",
                      "Eva Novak",  "Tom Baker",  "Rita Moreau", "Hugo Lang",    "Ian Wood"};
    set.CyrillicNames = {"Иван Петров",  "Анна Смирнова", "Олег Сидоров", "Ольга Козлова",
                         "Сергей Попов", "Ivan Petrov",   "Sergey Popov", "Alexey Volkov",
                         "Всем",         "All",           "Юрий Орлов",   "Мария Ёлкина"};
    std::mt19937 random(seed);
    std::vector<double> weights;
    std::lognormal_distribution<double> spread(0.0, 1.0);
    double total = 0;
    for (int a = 0; a < areas; ++a) total += weights.emplace_back(spread(random));
    int given = 0;
    static const char* const kLatinTopics[] = {"TECH",  "LINUX", "MODEM", "CHAT",
                                               "HUMOR", "SYSOP", "RADIO", "BOOKS"};
    static const char* const kCyrTopics[] = {"TECH",  "LINUX", "MODEM", "CHAT",
                                             "HUMOR", "SYSOP", "RADIO", "BOOKS"};
    for (int a = 0; a < areas; ++a) {
        const TFormat& format = Formats()[static_cast<size_t>(a) % 3];
        const bool cyr = (a / 3) % 2 == 1;
        int n = a + 1 == areas
                    ? msgs - given
                    : static_cast<int>(std::lround(weights[static_cast<size_t>(a)] / total * msgs));
        n = std::max(0, std::min(n, msgs - given));
        given += n;
        const std::string tag = std::string(cyr ? "RU." : "INT.") +
                                (cyr ? kCyrTopics : kLatinTopics)[a % 8] + "." + std::to_string(a);
        set.Areas.push_back(
            {tag, dir + "/" + format.Name + "/a" + std::to_string(a), &format, cyr, n});
    }
    return set;
}

// One message body of the area's language: paragraphs of drawn words, a quote now and then,
// tearline, origin, SEEN-BY and PATH lines.
inline std::vector<std::string> SearchSetBody(std::mt19937& random, bool cyr,
                                              const std::string& from)
{
    const TVocabulary& v = Vocabulary(cyr);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::vector<std::string> lines;
    if (pick(0, 2) == 0) {
        for (int q = pick(1, 4); q > 0; --q) {
            std::string line = " XX> ";
            for (int w = pick(4, 10); w > 0; --w) line += v.Draw(random) + " ";
            lines.push_back(line);
        }
        lines.push_back("");
    }
    for (int paragraph = pick(1, 4); paragraph > 0; --paragraph) {
        for (int l = pick(1, 5); l > 0; --l) {
            std::string line;
            for (int w = pick(6, 11); w > 0; --w) {
                if (!line.empty()) line += ' ';
                line += v.Draw(random);
            }
            lines.push_back(line + (pick(0, 3) == 0 ? "." : ""));
        }
        lines.push_back("");
    }
    lines.push_back(from.substr(0, from.find(' ')));
    lines.push_back("");
    lines.push_back("--- GoldED+/LNX 1.1.5");
    lines.push_back(" * Origin: " + std::string(cyr ? "Станция" : "Station") + " (2:5020/" +
                    std::to_string(pick(1, 9999)) + ")");
    lines.push_back("SEEN-BY: 5020/1 52 100 " + std::to_string(pick(1000, 9999)));
    lines.push_back("\x01PATH: 5020/1 52");
    return lines;
}

// Writes the set (unless its AREAS.BBS is there) and returns its layout. Raises the library's
// errors.
inline TSearchSet MakeSearchSet(const std::string& dir, int msgs, int areas, unsigned seed)
{
    TSearchSet set = SearchSetLayout(dir, msgs, areas, seed);
    if (ftn::FileExists(set.Cfg)) return set;
    const ftn::TCodePage* latin1 = ftn::TCodePage::Find("LATIN-1");
    std::string areasBbs;
    std::mt19937 random(seed * 7919u + 1);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const int64_t first = 1104537600;  // 2005-01-01
    const int64_t last = 1767225600;   // 2026-01-01
    for (const TSearchSetArea& area : set.Areas) {
        std::filesystem::create_directories(ftn::ExtractFileDir(area.Path));
        if (area.Format->Style == ftn::msOpus) std::filesystem::create_directories(area.Path);
        const std::vector<std::string>& names = area.Cyrillic ? set.CyrillicNames : set.LatinNames;
        const TVocabulary& v = Vocabulary(area.Cyrillic);
        ftn::TMsgBase base;
        base.SetStyle(area.Format->Style);
        base.SetPathName(area.Path);
        base.SetUserName(kUser);
        base.SetAreaStyle(ftn::asEcho);
        if (!area.Cyrillic && latin1) base.SetCodePage(*latin1);
        base.Open();
        const int64_t start = first + pick(0, 3650) * int64_t{86400};
        for (int m = 0; m < area.Msgs; ++m) {
            base.SetWriteUtf8(area.Cyrillic && pick(0, 4) == 0);
            ftn::TMailMsg* msg = base.NewMsg();
            msg->FromName = names[static_cast<size_t>(pick(0, static_cast<int>(names.size()) - 1))];
            msg->ToName = names[static_cast<size_t>(pick(0, static_cast<int>(names.size()) - 1))];
            std::string subject = pick(0, 1) ? "Re: " : "";
            for (int w = pick(1, 4); w > 0; --w) subject += v.Draw(random) + (w > 1 ? " " : "");
            msg->Subject = subject;
            msg->GetFromAddr() = ftn::TFidoAddr::CreateFromString(
                "2:5020/" + std::to_string(pick(1, 9999)), nullptr);
            const int64_t when =
                start + (last - start) * m / std::max(1, area.Msgs) + pick(0, 3600);
            msg->SetDateWritten(ftn::UnixToDateTime(when));
            msg->GetLines() = SearchSetBody(random, area.Cyrillic, msg->FromName);
            base.WriteMsg();
        }
        base.Close();
        areasBbs += area.Format->Prefix + area.Path + " " + area.Tag + "\n";
    }
    ftn::WriteFileAtomic(set.Cfg, areasBbs);
    return set;
}

// The bytes of every message text of the set as the index holds it is what the index is held
// to; the benchmark asks the index for it.

}  // namespace benchset
