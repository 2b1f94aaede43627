/*
 * Wraps Enchant: the constructor opens a broker, dictionaries are requested from it by tag and
 * cached, and the destructor frees them before the broker. SetLanguage picks the current
 * dictionary; Check then asks the ignored words, that dictionary and the personal list in turn.
 * Without a broker or a dictionary nothing fails: Check accepts the word and Suggest returns an
 * empty list.
 */
#include "SpellCheck.h"

#include <enchant.h>

#include <algorithm>
#include <cstdlib>

namespace kestro {

TSpellChecker::TSpellChecker(std::string personalWordList) : broker_(enchant_broker_init())
{
    if (broker_ && !personalWordList.empty())
        personal_ = enchant_broker_request_pwl_dict(broker_, personalWordList.c_str());
}

TSpellChecker::~TSpellChecker()
{
    if (!broker_) return;
    // The cache also holds null for tags without a dictionary, and those have nothing to free.
    for (auto& [tag, dict] : dicts_)
        if (dict) enchant_broker_free_dict(broker_, dict);
    if (personal_) enchant_broker_free_dict(broker_, personal_);
    enchant_broker_free(broker_);
}

std::vector<std::string> TSpellChecker::Languages() const
{
    std::vector<std::string> tags;
    if (!broker_) return tags;
    enchant_broker_list_dicts(
        broker_,
        [](const char* tag, const char*, const char*, const char*, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(tag);
        },
        &tags);
    std::sort(tags.begin(), tags.end());
    // unique drops only neighbouring duplicates, so it relies on the sort before it.
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    return tags;
}

bool TSpellChecker::HasLanguage(const std::string& tag) const
{
    return broker_ && !tag.empty() && enchant_broker_dict_exists(broker_, tag.c_str()) != 0;
}

std::string TSpellChecker::LanguageOfLocale(const std::string& locale) const
{
    const std::string name = locale.substr(0, locale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return {};
    if (HasLanguage(name)) return name;
    const std::string lang = name.substr(0, name.find('_'));
    // "de_AT@euro" is tried as "de_AT", then as "de"; a name without a region, such as "eo", is
    // not asked for twice.
    return lang != name && HasLanguage(lang) ? lang : std::string();
}

EnchantDict* TSpellChecker::Dictionary(const std::string& tag)
{
    const auto found = dicts_.find(tag);
    if (found != dicts_.end()) return found->second;
    EnchantDict* dict =
        HasLanguage(tag) ? enchant_broker_request_dict(broker_, tag.c_str()) : nullptr;
    // A null result is stored too, so a missing language is looked up once; a dictionary installed
    // later goes unnoticed by this checker.
    dicts_.emplace(tag, dict);
    return dict;
}

bool TSpellChecker::SetLanguage(const std::string& tag)
{
    // The tag is kept even when no dictionary is found, so Language() can name a language while
    // Active() is false.
    language_ = tag;
    dict_ = nullptr;
    if (tag.empty() || tag == kSpellNone) return true;
    dict_ = Dictionary(tag);
    return dict_ != nullptr;
}

bool TSpellChecker::Check(const std::string& word)
{
    if (!dict_ || word.empty()) return true;
    if (ignored_.count(word)) return true;
    // Enchant returns 0 for a known word, a positive value for an unknown one and a negative one
    // for an error, so an error counts as not found.
    if (enchant_dict_check(dict_, word.data(), ssize_t(word.size())) == 0) return true;
    return personal_ && enchant_dict_check(personal_, word.data(), ssize_t(word.size())) == 0;
}

std::vector<std::string> TSpellChecker::Suggest(const std::string& word, size_t max)
{
    std::vector<std::string> out;
    if (!dict_ || word.empty()) return out;
    size_t count = 0;
    char** list = enchant_dict_suggest(dict_, word.data(), ssize_t(word.size()), &count);
    if (!list) return out;
    for (size_t i = 0; i < count && out.size() < max; ++i) out.emplace_back(list[i]);
    // The list belongs to Enchant; its strings were copied above, before it is released here.
    enchant_dict_free_string_list(dict_, list);
    return out;
}

void TSpellChecker::Add(const std::string& word)
{
    if (word.empty()) return;
    if (personal_)
        enchant_dict_add(personal_, word.data(), ssize_t(word.size()));
    else
        ignored_.insert(word);
}

void TSpellChecker::Ignore(const std::string& word)
{
    if (!word.empty()) ignored_.insert(word);
}

std::string ChooseSpellLanguage(const std::string& areaSetting, const std::string& profileSetting,
                                const TSpellChecker& checker, const std::string& locale)
{
    // "None" is a setting like another, so an area can turn checking off although its profile
    // names a language. Whether a dictionary exists is left to SetLanguage.
    if (!areaSetting.empty()) return areaSetting;
    if (!profileSetting.empty()) return profileSetting;
    const std::string own = checker.LanguageOfLocale(locale);
    return own.empty() ? std::string(kSpellNone) : own;
}

std::string LocaleFromEnvironment()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty string counts as unset and the next one is tried.
        if (value && *value) return value;
    }
    return {};
}

}  // namespace kestro
