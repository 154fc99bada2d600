#pragma once
// The built-in music "BYTEHARBOURTUNES": a 4-channel MOD file made at build
// time by tools/modgen and compiled into the program.
#include <cstddef>

namespace sound {

extern const unsigned char BUILTINMOD[];
extern const std::size_t BUILTINMODSIZE;

} // namespace sound
