// CrashMail II's configuration file (crashmail.prefs): the sysop, the AKAs and the NETMAIL,
// AREA and LOCALAREA definitions with their DESCRIPTION and GROUP lines. Words are read as
// CrashMail reads them (a backslash takes the next character as it is, also a quote or a blank)
// and paths and descriptions are cut to CrashMail's 79 bytes. Passthrough areas (no base type),
// the DEFAULT template areas and UNCONFIRMED areas are left out. A line that cannot be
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

// Where the configuration is looked for when none is named: $CMCONFIGFILE, else the first of
// /etc/ftn/crashmail.prefs and crashmail.prefs in the working folder (CrashMail's own default)
// that exists; "" when none does.
std::string CrashMailCfgDefaultPath();

}  // namespace ftn
