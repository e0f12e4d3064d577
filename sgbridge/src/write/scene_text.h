// The scene text: one growing buffer, the indentation, and the pieces every
// node is made of (node openings and closings, field lines, number rows).
#pragma once

#include <cstddef>
#include <cstdint>

struct ArrayList;

// The capacity of a new text buffer (it doubles as often as a scene needs),
// and the room kept free before every piece (more when a piece is longer).
constexpr size_t kTextCapacity = 64 * 1024;
constexpr size_t kTextHeadroom = 1000;
// From this capacity on the buffer grows by remapping its pages instead of
// copying them.
constexpr size_t kTextMapped = size_t(4) << 20;

struct SceneText {
  char* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  bool mapped = false;  // past kTextMapped: pages of its own (SgMapBlock)
  bool failed = false;  // the buffer could not grow: the text is incomplete
  bool writable = false;  // a scene is open; a returned text never changes
};
extern SceneText gText;
extern int gIndent;  // depth of indentation in tabs

// Allocates an empty buffer of the standard capacity (freeing the old one).
bool StartText();
void FreeText();

// Appends text as it stands (never a format).
void Put(const char* text);
void Put(const char* text, size_t length);
// Appends formatted text (numbers in the C locale while a TextScope lives).
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PutIndent();

// "name {" (or "["), one level deeper.
void OpenNode(const char* name, char brace = '{');
// One level up, "}" (or "]").
void CloseNode(char brace = '}');
// The indent, the field text, a line end.
void FieldLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A node holding one field line.
void FieldNode(const char* name, const char* field);

// Rows of `width` floats, one item per row (items may be wider).
void FloatRows(ArrayList* list, int width);
// "name [" rows of `width` floats "]".
void FloatList(const char* name, ArrayList* list, int width);
// Integer lists in the "% 4ld, " layout, 10 a row, the closing "]" on the
// last row.
void IndexList(const char* name, ArrayList* list);
// numVertices of polygons: "% 3d, " values, 10 a row.
void PolygonSizeList(const char* name, ArrayList* list);
// Knots: "% 7g, " values (as many digits as read back as the float), 5 a
// row, from one set of the list.
void KnotList(const char* name, ArrayList* list, int64_t set);

// The C locale is in force for the calling thread while this lives.
class TextScope {
 public:
  TextScope();
  ~TextScope();
  TextScope(const TextScope&) = delete;
  TextScope& operator=(const TextScope&) = delete;

 private:
  void* saved_;
};
