// CrashMail II's configuration file (crashmail.prefs): the sysop, the AKAs and the NETMAIL,
// AREA and LOCALAREA definitions with their DESCRIPTION and GROUP lines. A line that cannot be
// understood is a warning, never an error.
#pragma once

#include <string>

#include "TosserConfig.h"

namespace ftn {

// Parses the text of a CrashMail configuration named `fileName` (for the warnings). Never raises
// for the file's content.
TTosserConfig ParseCrashMailCfg(const std::string& text, const std::string& fileName);

// Reads and parses the file; raises EAreaListError "Cannot open %s" when it cannot be read.
TTosserConfig ReadCrashMailCfg(const std::string& fileName);

}  // namespace ftn
