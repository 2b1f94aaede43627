// The demo home: a ready profile with a tosser configuration and message bases, built from the
// description in data/demo/messages.txt, so that a newcomer sees real areas at once.
#pragma once

#include <QString>

namespace kestro {

// Builds the demo into `home` (with a trailing "/") unless the home already holds a profile
// list. Areas of a format the library cannot write are left out. Raises ftn::Exception when the
// description is missing or a file cannot be written.
void BuildDemoHome(const QString& home);

}  // namespace kestro
