// The JSON text kestro-cli prints: strings quoted and escaped so that the output is always valid
// UTF-8, appended to one buffer so that a line of many fields is built without temporaries.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// Appends `s` quoted and escaped to `out`. Bytes that are no UTF-8 (raw bytes of a base or a
// configuration in another code page) are escaped one by one as \u00XX, as are the control
// characters without a short escape and DEL. With `bytes`, every byte of 0x80 and above is
// escaped so, also where a run of them happens to be UTF-8: the text is bytes of an unknown
// code page, and a reader gets each of them back as the character of the same number.
void AppendJsonString(std::string& out, std::string_view s, bool bytes = false);

// The same as a text of its own.
std::string JsonString(std::string_view s, bool bytes = false);

// `s` as a terminal shows it without obeying it: the control characters of outside text (a
// message's header and lines, a configuration line) become visible, ESC as "^[", the others as
// "\xNN" (BEL "\x07", BS "\x08", CR "\x0d", DEL "\x7f", a lone byte 0x80 to 0x9F "\x9b"),
// the C1 controls written as UTF-8 as "\u009b"; a tab and a line end stay. So a message cannot
// clear the terminal, set its title or write the clipboard.
std::string TermText(std::string_view s);

// The same, appended to `out`.
void AppendTermText(std::string& out, std::string_view s);

}  // namespace cli
