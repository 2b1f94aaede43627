// The husky tools' fidoconfig, read as their own parser reads it: the preprocessor (continued
// lines, include, set and [VAR], if/ifdef/ifndef/elseif/else/endif, commentChar), the area lines
// with their options, the EchoAreaDefaults and the AreaGroup defaults, passthrough areas, the
// system's addresses, the sysop and the echo toss log. A line that cannot be understood is a
// warning, never an error.
#pragma once

#include <functional>
#include <string>

#include "TosserConfig.h"

namespace ftn {

struct TFidoConfigOptions {
    // The module name the configuration sees as [module]; the husky tools set it to the name of
    // the program reading the file.
    std::string Module = "kestro";
    // Reads an included file; false when it cannot be read. The default reads regular files
    // only (a device or a pipe named by an include would never end or would block).
    std::function<bool(const std::string& path, std::string& data)> ReadFile;
    // Looks up an environment variable by its exact name; the default asks the process
    // environment.
    std::function<bool(const std::string& name, std::string& value)> GetEnv;
    // The folder a relative include name is looked for in first, as the husky tools do; empty
    // takes the process's working folder.
    std::string WorkDir;
};

// Parses the text of a fidoconfig named `fileName` (for the warnings, and as the folder where a
// relative include name not found in the working folder is looked for next). Never raises for
// the file's content.
TTosserConfig ParseFidoConfig(const std::string& text, const std::string& fileName,
                              const TFidoConfigOptions& options = {});

// Reads and parses the file; raises EAreaListError "Cannot open %s" when it cannot be read.
TTosserConfig ReadFidoConfig(const std::string& fileName, const TFidoConfigOptions& options = {});

// Where the husky tools find their configuration when none is named: $FIDOCONFIG, else the
// first of /etc/fido/config and /usr/local/etc/fido/config that exists; "" when none does.
std::string FidoConfigDefaultPath();

}  // namespace ftn
