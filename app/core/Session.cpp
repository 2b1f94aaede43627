/*
 * Swaps the stores of a profile in and out of the session and makes the spelling checker on
 * demand. OpenProfile leaves an existing checker alone, so CloseProfile has to run between two
 * profiles for Spelling to take up the word list of the new folder.
 */
#include "Session.h"

#include "AreaList.h"
#include "FTIni.h"
#include "IniFile.h"
#include "KestroCfg.h"
#include "NodeList.h"
#include "SpellCheck.h"

namespace kestro {

TSession::TSession() : NodeList(std::make_unique<ftn::TNodeList>()) {}

// Defaulted here, where the included headers complete the types that the class declaration only
// names and unique_ptr has to delete.
TSession::~TSession() = default;

void TSession::OpenProfile(const std::string& profileName, const std::string& profileDir,
                           const std::string& settingsFile)
{
    auto configuration = std::make_unique<TConfiguration>(profileDir + "kestro.ini");
    auto areas = std::make_unique<ftn::TAreaList>();
    auto settings = std::make_unique<ftn::TFTIniFile>(settingsFile);
    auto areaDefs = std::make_unique<ftn::TIniFile>(profileDir + "AreaDef.ini");
    configuration->Load();
    if (!Context) Context = std::make_unique<TExtCfg>();
    ProfileName = profileName;
    ProfileDir = profileDir;
    Configuration = std::move(configuration);
    Areas = std::move(areas);
    Settings = std::move(settings);
    AreaDefs = std::move(areaDefs);
}

void TSession::CloseProfile()
{
    spelling_.reset();
    Settings.reset();
    Configuration.reset();
    Areas.reset();
    AreaDefs.reset();
}

TSpellChecker& TSession::Spelling()
{
    // Before a first OpenProfile the folder is empty, and so is the path: the checker then has no
    // personal list.
    if (!spelling_)
        spelling_ = std::make_unique<TSpellChecker>(
            ProfileDir.empty() ? std::string() : ProfileDir + "Spelling.dic");
    return *spelling_;
}

}  // namespace kestro
