// The spelling checker of the editor: the system's dictionaries through Enchant, a personal word
// list per profile and the words ignored for the rest of the run. One checker serves every
// editor of the program; it is used on the window thread only.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

typedef struct str_enchant_broker EnchantBroker;
typedef struct str_enchant_dict EnchantDict;

namespace kestro {

// The value of a language setting that turns checking off.
inline constexpr const char* kSpellNone = "None";

class TSpellChecker {
public:
    // `personalWordList` is the file of the profile's own words (created by the first "Add");
    // empty for none.
    explicit TSpellChecker(std::string personalWordList = {});
    ~TSpellChecker();
    TSpellChecker(const TSpellChecker&) = delete;
    TSpellChecker& operator=(const TSpellChecker&) = delete;

    // The language tags of the installed dictionaries ("en_US", "ru_RU", ...), sorted.
    std::vector<std::string> Languages() const;
    bool HasLanguage(const std::string& tag) const;
    // The language of a locale name ("ru_RU.UTF-8" -> "ru_RU", else "ru") when a dictionary for
    // it is installed; empty otherwise.
    std::string LanguageOfLocale(const std::string& locale) const;

    // Chooses the language words are checked in. Empty or "None" turns checking off (true);
    // false when no dictionary for the tag is installed (checking is then off too).
    bool SetLanguage(const std::string& tag);
    const std::string& Language() const { return language_; }
    bool Active() const { return dict_ != nullptr; }

    // True when the word (UTF-8) is spelt right, added to the personal list or ignored, and
    // always while checking is off.
    bool Check(const std::string& word);
    // Up to `max` suggestions for a word, best first.
    std::vector<std::string> Suggest(const std::string& word, size_t max = 8);
    // Puts a word into the personal word list (kept by Enchant in its file at once).
    void Add(const std::string& word);
    // Takes a word as right for the rest of the run, in every language.
    void Ignore(const std::string& word);

private:
    EnchantDict* Dictionary(const std::string& tag);

    EnchantBroker* broker_ = nullptr;
    std::map<std::string, EnchantDict*> dicts_;
    EnchantDict* dict_ = nullptr;
    EnchantDict* personal_ = nullptr;
    std::string language_;
    std::set<std::string> ignored_;
};

// The language a message of an area is checked in: the area's own setting ("SpellLanguage" of
// its "AreaDef.ini" section), else the profile's, else the language of the user's locale when a
// dictionary for it is installed, else "None".
std::string ChooseSpellLanguage(const std::string& areaSetting, const std::string& profileSetting,
                                const TSpellChecker& checker, const std::string& locale);
// The user's locale name as the environment gives it: LC_ALL, else LC_MESSAGES, else LANG.
std::string LocaleFromEnvironment();

}  // namespace kestro
