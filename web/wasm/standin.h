// TEMPORARY stand-in for the core's translation with pieces (relsql::translate(input, terminal,
// pieces) in driver/translation.h), until the core has it: it runs the real translation and
// derives the pieces and their input spans from the output and a token walk of the input.
// Delete this file and standin.cpp once the core provides the real one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace relsql::standin {

enum class PieceKind : unsigned char { query, division_error, error, comment, notice, trailer };

struct Piece {
  PieceKind kind;
  std::size_t begin, end;
  std::size_t input_begin, input_end;
};

struct Outcome {
  std::string output;
  int status = 0;
  std::string error;
  std::vector<Piece> pieces;
};

Outcome translate(std::string_view input);

}  // namespace relsql::standin
