// Chunk writers of the binary geometry stream held by the OBJ plug-in:
// triangle lists and colour chunks.
#include "obj/obj_chunks.h"

#include "kyrelplugin/chunk_output.h"
#include "toolhost/toolhost.h"

bool writeTriangleList(FILE* file, const int* triangles, int n) {
  return Reverse_fwrite(file, triangles, unsigned(n) * 3, 4);
}

bool writeColourChunk(FILE* file, GEN3D* object) {
  float colour[3];
  RENDU_PARAMS params{};
  if (_TRUN_rendu_get_basic_params && _TRUN_rendu_get_basic_params(object, &params)) {
    for (int i = 0; i < 3; ++i) colour[i] = params.diffuse[i] / 255.0f;
  } else {
    const bool black = object->rgb[0] == 0 && object->rgb[1] == 0 && object->rgb[2] == 0;
    for (int i = 0; i < 3; ++i) colour[i] = black ? 0.8f : object->rgb[i] / 255.0f;
  }
  unsigned char bytes[4] = {0, 0, 0, 255};
  for (int i = 0; i < 3; ++i) {
    const float v = colour[i] * 255.0f;
    bytes[i] = static_cast<unsigned char>(v <= 0 ? 0 : v >= 255 ? 255 : int(v));
  }
  return Reverse_fwrite(file, "COLR", 4, 1) && Reverse_fwrite(file, bytes, 4, 1);
}
