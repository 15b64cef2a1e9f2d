// The catalogue of every module file of the game, loaded once at start so the read
// messages and the backlog can be sized and a backlog entry can find its module.
#pragma once

#include <string_view>
#include <vector>

#include "script/script_module.h"

class TScriptSystem;

// Every module of the archive (index order; named by the entry name cut before its last
// "."), then every loose module file of the folder (byte order of the names; named by the
// file name cut before its first "."). Loose files count only when they are regular files
// whose names end in "." and the extension in any letter case and do not begin with ".".
// A module that cannot be read is left out. A damaged one is reported through the script
// system's error channel and asked about as damaged game data (TScriptSystem::ParseAsking);
// left out when the handler gives up. An archive opened anew while a module is asked about
// (the player may have put back another file) is read again from its first entry.
std::vector<TScriptFile> LoadModuleCatalogue(const TScriptSystem& messages,
                                             std::string_view archive, std::string_view folder,
                                             std::string_view extension);
