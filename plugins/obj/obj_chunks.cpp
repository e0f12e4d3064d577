// Chunk writers of the binary geometry stream held by the OBJ plug-in:
// triangle lists, colour chunks and texture blocks.
#include "obj/obj_chunks.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "geokern/window.h"
#include "kyrelplugin/chunk_output.h"
#include "kyrelplugin/object_colour.h"
#include "kyrelrender/colormap.h"
#include "kyrelrender/image.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/material.h"
#include "obj/obj_texture.h"
#include "toolhost/toolhost.h"

// Writes 3 words per triangle and no count of its own: n = 2 gives 6 words, 24 bytes. n must not
// be negative, since it is converted to unsigned before the product.
bool writeTriangleList(FILE* file, const int* triangles, int n) {
  return Reverse_fwrite(file, triangles, unsigned(n) * 3, 4);
}

// The render parameters' diffuse colour wins when the hook is set and succeeds; otherwise the
// object's own bytes are used, or a fixed grey when it has no colour. Both paths leave reals on a
// 0 to 1 scale for the conversion below.
bool writeColourChunk(FILE* file, GEN3D* object) {
  float colour[3];
  RENDU_PARAMS params{};
  if (_TRUN_rendu_get_basic_params && _TRUN_rendu_get_basic_params(object, &params)) {
    for (int i = 0; i < 3; ++i) colour[i] = params.diffuse[i] / 255.0f;
  } else {
    const bool none = kyrelplugin::hasNoColour(object);
    for (int i = 0; i < 3; ++i) colour[i] = none ? kyrelplugin::kNoColourGrey : object->rgb[i] / 255.0f;
  }
  // The fourth byte stays 255; the loop fills only the first three.
  unsigned char bytes[4] = {0, 0, 0, 255};
  for (int i = 0; i < 3; ++i) {
    const float v = colour[i] * 255.0f;
    // Clamped before the cast, because a real outside the byte's range has no defined conversion.
    // The fraction is dropped: 0.5 gives 127.5, stored as 127.
    bytes[i] = static_cast<unsigned char>(v <= 0 ? 0 : v >= 255 ? 255 : int(v));
  }
  // Items of size 1 keep their order in the file; only wider items are byte-reversed.
  return Reverse_fwrite(file, "COLR", 4, 1) && Reverse_fwrite(file, bytes, 4, 1);
}

namespace {

// Tags, big-endian words and IEEE singles, in order; the first short write
// fails the rest.
class ChunkWriter {
 public:
  explicit ChunkWriter(FILE* file) : file_(file) {}
  // The test of ok_ comes first, so after a failure nothing more reaches the file.
  void tag(const char* name) { ok_ = ok_ && Reverse_fwrite(file_, name, 4, 1); }
  void word(int32_t value) { ok_ = ok_ && Reverse_fwrite(file_, &value, 1, 4); }
  void reals(const float* values, unsigned n) { ok_ = ok_ && Reverse_fwrite(file_, values, n, 4); }
  void real(float value) { reals(&value, 1); }
  void jpeg(std::string_view bytes) { ok_ = ok_ && writeEmbeddedJpeg(file_, bytes) == 1; }
  bool ok() const { return ok_; }

 private:
  FILE* file_;
  bool ok_ = true;
};

// A real truncated toward zero to a word; 0 for a value that is not a
// number, the nearest bound for one beyond the words.
int32_t truncatedWord(float value) {
  // Must come first: a NaN fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  // As a float this constant rounds to 2147483648, so the largest value that passes on is
  // 2147483520, which fits a word.
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return int32_t(value);
}

// The mapping's projection, its three axes, its uv scale and angle, and
// the repeats, as the blocks write them.
struct MappingWords {
  int32_t projection = 0;
  float axes[9] = {};
  float uvScale[2] = {};
  float uvAngle = 0;
  float repeat[2] = {};

  explicit MappingWords(rt_mapping* m) {
    // The arguments are pairs of attribute and address closed by RT_END, so each address must
    // point to the type its attribute fills.
    rt_mapping_interface(m, RT_GET | RT_MAPPING_PROJECTION, &projection, RT_GET | RT_MAPPING_AXIS_U, axes,
                         RT_GET | RT_MAPPING_AXIS_V, axes + 3, RT_GET | RT_MAPPING_AXIS_W, axes + 6,
                         RT_GET | RT_MAPPING_UV_SCALE, uvScale, RT_GET | RT_MAPPING_UV_ANGLE, &uvAngle,
                         RT_GET | RT_MAPPING_REPEAT_U, repeat, RT_GET | RT_MAPPING_REPEAT_V, repeat + 1, RT_END);
  }
};

// "TX2D": projection, axes, the texture's type, its frequency times 10 and
// its four shaping reals, uv scale and angle, then the colour map's
// entries (red, green, blue, position, alpha, mode).
void writeProceduralBlock(ChunkWriter& out, const MappingWords& m, rt_texture2d* texture) {
  int32_t type = 0;
  float frequency = 0, shape[4] = {};
  rt_texture2d_interface(texture, RT_GET | RT_TEXTURE2D_TYPE, &type, RT_GET | RT_TEXTURE2D_FREQUENCY, &frequency,
                         RT_GET | RT_TEXTURE2D_TURBULENCE, shape, RT_GET | RT_TEXTURE2D_OCTAVES, shape + 1,
                         RT_GET | RT_TEXTURE2D_BIAS, shape + 2, RT_GET | RT_TEXTURE2D_GAIN, shape + 3, RT_END);
  // readProcedural takes these fields in the same order, so a change here needs the same change
  // there.
  out.tag("TX2D");
  out.word(m.projection);
  out.reals(m.axes, 9);
  out.word(type);
  // The reader multiplies by 0.1 again: 2.5 is stored as 25.
  out.real(frequency * 10);
  out.reals(shape, 4);
  out.reals(m.uvScale, 2);
  out.real(m.uvAngle);
  rt_colormap* colours = rt_texture2d_get_colormap(texture);
  // Without a colour map the count is 0 and the block ends after that word.
  const int count = colours ? rt_colormap_count(colours) : 0;
  out.word(count);
  for (int i = 0; i < count; ++i) {
    rt_colormap_entry e{};
    int mode = 0;
    rt_colormap_get_entry(colours, i, &e, &mode);
    // Five reals and the mode make 24 bytes, the kColourEntryBytes the reader counts per entry.
    const float entry[5] = {e.red, e.green, e.blue, e.position, e.alpha};
    out.reals(entry, 5);
    out.word(mode);
  }
}

}  // namespace

// Returns 1 once a procedural block is written, which ends the walk, -1 on a failed write and 0
// otherwise, even when MAPP blocks were written.
int writeTextureChunks(FILE* file, GEN3D* object) {
  rt_material* material = objx::objectRenderMaterial(object);
  if (!material) return 0;
  ChunkWriter out(file);
  // Layers are numbered from 1.
  for (int i = 1, n = rt_count_layers(material); i <= n; ++i) {
    rt_layer* layer = rt_get_layer(material, i);
    rt_mapping* mapping = rt_layer_get_mapping(layer);
    if (!mapping) continue;
    const MappingWords words(mapping);
    if (rt_texture2d* texture = rt_mapping_get_texture2d(mapping)) {
      writeProceduralBlock(out, words, texture);
      return out.ok() ? 1 : -1;
    }
    char name[RT_NAME_SIZE] = "";
    rt_mapping_interface(mapping, RT_GET | RT_MAPPING_IMAGE_NAME, name, RT_END);
    rt_image* image = rt_find_image(gWindow->renderContext, name);
    // A missing image ends the whole walk, whereas a layer without a mapping is merely passed
    // over.
    if (!image) return 0;
    int loaded = 0, width = 0, height = 0, type = 0;
    unsigned char* pixels = nullptr;
    // Loading is requested before the size and pixels are queried; the test after the query
    // decides whether there is an image to write.
    rt_image_interface(image, RT_IMAGE_LOAD, &loaded, RT_END);
    rt_image_interface(image, RT_GET | RT_IMAGE_WIDTH, &width, RT_GET | RT_IMAGE_HEIGHT, &height,
                       RT_GET | RT_IMAGE_PIXEL_TYPE, &type, RT_GET | RT_IMAGE_PIXELS, &pixels, RT_END);
    if (width <= 0 || height <= 0 || !pixels) return 0;
    int components = 0;
    const std::vector<unsigned char> data = objx::texturePixels(*image, pixels, true, &components);
    std::string jpeg;
    // Compression precedes the tag, so a failure skips this layer without leaving a partial block
    // in the stream.
    if (!jpegCompress(data.data(), width, height, components, 100.0f, &jpeg)) continue;
    int32_t channel = 0, blend = 0;
    rt_texture_interface(layer, RT_GET | RT_LAYER_CHANNEL, &channel, RT_GET | RT_LAYER_BLEND, &blend, RT_END);
    out.tag("MAPP");
    out.word(width);
    out.word(height);
    out.word(components);
    out.word(words.projection);
    out.reals(words.axes, 9);
    out.reals(words.uvScale, 2);
    out.real(words.uvAngle);
    out.word(channel);
    out.word(blend);
    // The mapping holds its repeats as reals, but the block stores whole words: 2.75 becomes 2.
    out.word(truncatedWord(words.repeat[0]));
    out.word(truncatedWord(words.repeat[1]));
    out.jpeg(jpeg);
    if (!out.ok()) return -1;
  }
  return out.ok() ? 0 : -1;
}
