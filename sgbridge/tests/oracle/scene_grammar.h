// Scenes made from the grammar Coin reads, one per seed, the same scene for
// the same seed: the node and engine types Coin registers (asked of its type
// system), their fields, field connections, DEF/USE, PROTO and EXTERNPROTO
// (naming only files written beside the scene), ROUTEs, interpolator
// chains, Inventor, VRML 1 and VRML 2 text, gzip text and Coin's own binary,
// names and strings holding printf directives, and sizes on both sides of
// every limit the scene check states.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace oracle {

// A file written beside the scene (an external prototype's library).
struct SideFile {
  std::string name;
  std::string bytes;
};

// Which side of a stated limit a scene stands on.
enum class LimitSide { None, Within, Over };

struct Scene {
  std::string form;      // the generator's form, as the seed chose it
  std::string fileName;  // name of the scene file in its folder
  std::string bytes;     // the file's bytes (text, gzip text; binary is made from text by Coin)
  bool toBinary = false; // Coin is to read the text and write it as its binary
  bool gzip = false;     // the text is gzipped once spelled
  std::vector<SideFile> sideFiles;
  LimitSide side = LimitSide::None;
  std::string limit;     // the stated limit the scene stands beside
  std::vector<std::string> marks;  // what the scene holds that a known fault needs
  // Whether the scene stands on a road a known fault takes: a disagreement
  // there is tagged with it.
  bool marked(const std::string& mark) const;
};

// Sizes: Small keeps every scene to a few kilobytes and well under a second
// of Coin (the CI set); Full takes the limits themselves (4,096-link
// chains, 32 KiB strings, nesting past 1024, records of hundreds of MiB).
enum class Scale { Small, Full };

// A twin of a seed's scene: every choice the same, some written otherwise.
// plainBlanks writes vertical tabs and form feeds as spaces (to tell a
// disagreement of those two blank classes); affineMatrices writes each
// matrix's last column 0 0 0 1, a projective matrix as an import that does
// not divide by w reads it (a planted fault the oracle must catch).
struct Twin {
  bool plainBlanks = false;
  bool affineMatrices = false;
};

// The node and engine types are asked of Coin, which must be initialised.
// Each scene is written in a spelling its seed picks (blanks of every
// class Coin takes, comments, CRLF, commas, as the form allows; its name
// follows '~' in the form), and in bytes Coin reads alike or reads to an
// end of its own (a UTF-8 mark, header variants, NUL bytes, comments ended
// by a lone CR or by the file's end, blanks left out beside braces).
Scene generate(uint64_t seed, Scale scale, Twin twin = {});

// The forms the generator chooses among, by name, for --form.
const std::vector<std::string>& formNames();
Scene generateForm(const std::string& form, uint64_t seed, Scale scale, Twin twin = {});

}  // namespace oracle
