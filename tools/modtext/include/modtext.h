// modtext.h - the text form of an ORV or AHX module (docs/module-text.md),
// and a strict reader of module files.
//
// parse() and print() convert between the text and modwriter::Module;
// read() turns file bytes into a Module and is the exact inverse of
// modwriter::write: it refuses every file the writer would not produce
// byte for byte (bits the loaders ignore set, a names block elsewhere than
// behind the last instrument, bytes after the names, ...), so that
// read -> print -> parse -> write reproduces the file.
#pragma once

#include "modwriter.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace modtext
{

// What parse() refuses beyond mistakes in the text: with Playable also
// every value the replayer's loaders refuse (more than 1000 positions or
// none, more than 64 rows per track or 64 instruments, stereo above 4).
enum class Check { Format, Playable };

// Text -> module. On failure returns false and sets error to
// "line N: <what is wrong>"; module is then unspecified.
bool parse(std::string_view text, modwriter::Module &module, std::string &error, Check check = Check::Format);

// Module -> text in the canonical layout; parse() gives the module back.
std::string print(const modwriter::Module &module);

// File bytes -> module. On failure returns false and sets error to a short
// sentence naming the offending part and its byte offset.
bool read(std::span<const uint8_t> bytes, modwriter::Module &module, std::string &error);

} // namespace modtext
