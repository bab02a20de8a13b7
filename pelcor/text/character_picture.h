#pragma once

#include <cstdint>
#include <vector>

namespace pelcor::text {

// The character drawn with a system font (found through fontconfig) as one
// ESC * 33 column image: 24 dots tall, one character cell of `cellWidth`
// dots wide or two for a wide (East Asian) character, so that it takes a
// character's place in the line. Empty when no installed font has it.
std::vector<std::uint8_t> CharacterPicture(char32_t character, int cellWidth);

// Whether the character takes two cells, as East Asian wide and full-width
// characters do.
bool IsWideCharacter(char32_t character);

}  // namespace pelcor::text
