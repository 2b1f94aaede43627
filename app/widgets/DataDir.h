// Where the program finds the files it ships (templates, help pages, demo sources).
#pragma once

#include <QString>

namespace kestro {

// $KESTRO_DATA_DIR, else the folder next to the program, else the source tree's data folder;
// with a trailing "/".
QString DataDir();

}  // namespace kestro
