// The frame of kestro-cli: command registration, argument parsing, shared options and output.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "AreaBase.h"
#include "AreaList.h"
#include "JsonText.h"
#include "MsgBase.h"

namespace cli {

// A wrong command line: the text is printed with the command's usage and the exit status is 2.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TArgs {
public:
    std::vector<std::string> Positional;
    std::map<std::string, std::vector<std::string>> Options;  // "--name" -> values

    bool Has(const std::string& name) const { return Options.count(name) != 0; }
    // The last value of an option, or `fallback`.
    std::string Get(const std::string& name, const std::string& fallback = "") const;
    // The value of a required option; raises EUsage when missing.
    std::string Require(const std::string& name) const;
    const std::vector<std::string>& All(const std::string& name) const;
    // Raises EUsage unless the number of positional arguments is within [min, max].
    void ExpectPositional(size_t min, size_t max) const;
};

// A short list of option names, held as constant data: the commands are described without a
// string or a list being built when the program starts.
class TNames {
public:
    static constexpr size_t kCapacity = 24;
    constexpr TNames(std::initializer_list<const char*> names)
    {
        for (const char* n : names) {
            if (size_ == kCapacity) throw std::logic_error("more option names than TNames holds");
            items_[size_++] = n;
        }
    }
    bool Has(std::string_view name) const
    {
        for (size_t i = 0; i < size_; ++i)
            if (name == items_[i]) return true;
        return false;
    }

private:
    const char* items_[kCapacity] = {};
    size_t size_ = 0;
};

struct TCommand {
    const char* Name;
    const char* Usage;  // the argument part of the usage line
    TNames Flags;       // options that take no value
    TNames Options;     // options that take a value, besides the common ones
    int (*Run)(const TArgs& args);
};

// Registers a command at program start; each command file holds one static registrar, which
// only links itself behind the ones registered before it.
struct TCommandRegistrar {
    explicit TCommandRegistrar(const TCommand& command);
    const TCommand Command;
    const TCommandRegistrar* Next = nullptr;
};
// The first registered command; the others follow by Next, in the order they registered.
const TCommandRegistrar* Commands();

// The options every command takes: --default-addr, --codepage, --ibmpc, --user-no, --user-name,
// --area-style.
extern const char* const kCommonUsage;
extern const TNames kCommonOptions;
// What the common options name for a base set up with kestro::SetUpBase (or, placed by the
// library, kestro::ApplyBaseSettings); the options left out are the defaults of a new base.
// Checks every common option, --area-style too (whose kind goes with the place: see
// AreaStyleOption); raises EUsage and the errors of ParseAddress.
kestro::TBaseSettings BaseSettings(const TArgs& args);
// The --area-style given, else `fallback`.
ftn::TAreaStyle AreaStyleOption(const TArgs& args, ftn::TAreaStyle fallback);
// The set of that name (see TCodePage::Find), given with `option`; raises EUsage when it is
// empty or unknown.
const ftn::TCodePage& ParseCodePageName(const std::string& text, const char* option);
ftn::TMsgBaseStyle ParseStyle(const std::string& text);
ftn::TAreaStyle ParseAreaStyle(const std::string& text);
const char* StyleName(ftn::TMsgBaseStyle style);
const char* AreaStyleName(ftn::TAreaStyle style);
int ParseNumber(const std::string& text, const char* what);
// An address given on the command line. Raises ftn::EAddrError "Invalid address %s" for a text
// that is no address or has a number outside 0..32767 (the range the bases store), and EUsage
// for an empty text of the option `what`.
// A short form is completed from `defaultAddr` (may be null).
ftn::TFidoAddr ParseAddress(const std::string& text, const char* what,
                            const ftn::TFidoAddr* defaultAddr);
// The address --default-addr gives (complete), nullopt without the option. Raises EUsage for an
// incomplete one and the errors of ParseAddress.
std::optional<ftn::TFidoAddr> DefaultAddress(const TArgs& args);
// The code page named by --codepage: nullptr for "none", the default without the option and
// for "auto" (then each message's CHRS kludge chooses); raises EUsage for an empty or unknown
// name.
const ftn::TCodePage* ParseCodePage(const TArgs& args);

// The area list of the configuration that --cfg-type and --cfg name (--cfg may be left out for
// fidoconfig, which is then found as the husky tools find it), read with --codepage for the
// descriptions; the reader's warnings go to stderr.
void LoadAreaList(const TArgs& args, ftn::TAreaList& areas);

// "YYYY-MM-DD hh:mm:ss", empty for no date.
std::string DateText(ftn::TDateTime value);

}  // namespace cli
