// The scene text emitter: the header, product and part openings, and every
// sub-part written by its type, with bindings chosen from the counts of what
// the caller gave.  Bindings and layouts follow the reader's rules for the
// 2.0 and 2.1 forms; see writer.h for what callers may rely on.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "kyrelplatform/float_text.h"
#include "write/report.h"
#include "write/scene_text.h"
#include "write/setlist.h"
#include "sgbridge/writer.h"
#include "write/writer_state.h"

namespace {

constexpr int kProfileIndexesPerRow = 10;

// Sizes, matrices, light and camera values: six decimals ("%f", a matrix
// entry "%+f") where they keep the float, as many more as it takes where
// they would not, so that a small scale or size comes through whole.
constexpr bool kPlus = true;
kyrelplatform::FixedText Fixed(float v, bool plus = false) {
  return kyrelplatform::FixedText(v, 6, kyrelplatform::Real::kFloat, plus);
}

bool (*gClock)(struct tm*) = nullptr;

bool localNow(struct tm* out) {
  const time_t now = time(nullptr);
  return localtime_r(&now, out) != nullptr;
}

int64_t items(const ArrayList* list) { return CountArrayItems(list); }

const float* firstItem(ArrayList* list) {
  if (!list || !MakeGlobalList(list, 1) || list->items == 0) return nullptr;
  return reinterpret_cast<const float*>(list->array);
}

// Entries of an index list other than -1.
int64_t countDefined(ArrayList* list) {
  int64_t n = 0;
  if (!list) return n;
  ForEachSet(list, [&](const unsigned char* items, int64_t count) {
    const int* v = reinterpret_cast<const int*>(items);
    for (int64_t i = 0; i < count; ++i) n += v[i] != -1;
  });
  return n;
}

void colorNode(ArrayList* colors) {
  if (gOptions.baseColor) {
    OpenNode("BaseColor");
    FloatList("rgb", colors, 3);
  } else {
    // No emissive glow here: under a black diffuse colour it would be all
    // a reader sees, and a stated black would come back tinted.
    OpenNode("Material");
    FieldLine("ambientColor  .2  .2  .2");
    FieldLine("specularColor .55 .55 .6");
    FieldLine("shininess     .4");
    FloatList("diffuseColor", colors, 3);
  }
  CloseNode();
}

void pointNode(const char* node, ArrayList* list, int width) {
  OpenNode(node);
  FloatList("point", list, width);
  CloseNode();
}

void bindingNode(const char* node, const char* binding) {
  const std::string field = std::string("value ") + binding;
  FieldNode(node, field.c_str());
}

// The VertexProperty of the 2.1 form.  Texture coordinates there are bound
// per vertex by the reader itself: it knows no binding field for them.
void vertexProperty(WrSubPart* sp, const char* materialBinding, const char* normalBinding) {
  OpenNode("vertexProperty VertexProperty");
  if (sp->colors) FieldLine("materialBinding %s", materialBinding);
  if (sp->normals) {
    FloatList("normal", sp->normals, 3);
    FieldLine("normalBinding %s", normalBinding);
  }
  if (sp->texCoords) FloatList("texCoord", sp->texCoords, 2);
  if (sp->vertices) FloatList("vertex", sp->vertices, 3);
  CloseNode();
}

// The separate nodes of the 2.0 form, before the shape.
void separateNodes(WrSubPart* sp, const char* materialBinding, const char* normalBinding) {
  if (sp->colors) {
    colorNode(sp->colors);
    bindingNode("MaterialBinding", materialBinding);
  }
  if (sp->normals) {
    OpenNode("Normal");
    FloatList("vector", sp->normals, 3);
    CloseNode();
    bindingNode("NormalBinding", normalBinding);
  }
  if (sp->texCoords) {
    pointNode("TextureCoordinate2", sp->texCoords, 2);
    if (items(sp->texCoords) >= items(sp->vertices)) FieldNode("TextureCoordinateBinding", "value PER_VERTEX");
  }
}

void writePolygons(WrSubPart* sp) {
  const int64_t v = items(sp->vertices), c = items(sp->colors), n = items(sp->normals);
  const int64_t s = CountArraySets(sp->vertices);
  const char* mb = c >= v ? "PER_VERTEX" : (s <= c && s >= 2) ? "PER_FACE" : "OVERALL";
  const char* nb = n >= v ? "PER_VERTEX" : n >= s ? "PER_FACE" : "OVERALL";
  if (gOptions.header == HeaderForm::kInventor21) {
    if (sp->colors) colorNode(sp->colors);
    OpenNode("FaceSet");
    vertexProperty(sp, mb, nb);
    if (sp->vertices) PolygonSizeList("numVertices", sp->vertices);
    CloseNode();
    return;
  }
  separateNodes(sp, mb, nb);
  if (sp->vertices) {
    pointNode("Coordinate3", sp->vertices, 3);
    OpenNode("FaceSet");
    PolygonSizeList("numVertices", sp->vertices);
    CloseNode();
  }
}

const char* setNodeName(int type) {
  switch (type) {
    case WR_FACESET: return "FaceSet";
    case WR_LINESET: return "LineSet";
    case WR_POINTSET: return "PointSet";
    default: return "TriangleStripSet";
  }
}

// The faces (lines, points, triangles) a set sub-part describes.
int64_t setFaces(WrSubPart* sp) {
  if (sp->type != WR_TRIANGLESTRIPSET) return items(sp->sets);
  if (!sp->sets || !MakeGlobalList(sp->sets, 1)) return 0;
  const int* sizes = reinterpret_cast<const int*>(sp->sets->array);
  int64_t triangles = 0;
  for (int64_t i = 0; i < sp->sets->items; ++i)
    if (sizes[i] > 2) triangles += sizes[i] - 2;
  return triangles;
}

void setSizes(WrSubPart* sp) {
  if (sp->type == WR_POINTSET) return;
  if (sp->sets) IndexList("numVertices", sp->sets);
  else MakeGlobalList(nullptr, 1);  // reports the missing sizes
}

void writeSet(WrSubPart* sp) {
  const int64_t v = items(sp->vertices), c = items(sp->colors), n = items(sp->normals);
  const int64_t f = setFaces(sp);
  const char* mb = c == f ? (f > 1 ? "PER_FACE" : "OVERALL") : c >= v ? "PER_VERTEX" : "OVERALL";
  const char* nb = n >= v ? "PER_VERTEX" : n >= f ? "PER_FACE" : "OVERALL";
  const char* node = setNodeName(sp->type);
  if (gOptions.header == HeaderForm::kInventor21) {
    if (sp->colors) colorNode(sp->colors);
    OpenNode(node);
    vertexProperty(sp, mb, nb);
    if (sp->vertices) setSizes(sp);
    CloseNode();
    return;
  }
  separateNodes(sp, mb, nb);
  if (sp->vertices) {
    pointNode("Coordinate3", sp->vertices, 3);
    OpenNode(node);
    setSizes(sp);
    CloseNode();
  }
}

void writeIndexed(WrSubPart* sp) {
  if (!sp->coordIndex) {
    ReportError(kErrNoDefinition, "wrWritePart", "CoordIndex", 0);
    return;
  }
  int64_t vi = 0, fi = 0;
  int last = -1;
  ForEachSet(sp->coordIndex, [&](const unsigned char* items, int64_t count) {
    const int* index = reinterpret_cast<const int*>(items);
    for (int64_t i = 0; i < count; ++i) (index[i] == -1 ? fi : vi) += 1;
    last = index[count - 1];
  });
  if (last != -1) ++fi;
  if (sp->colors) {
    const int64_t c = sp->materialIndex ? countDefined(sp->materialIndex) : items(sp->colors);
    colorNode(sp->colors);
    const char* value = sp->materialIndex ? (c == fi ? "value   PER_FACE_INDEXED" : c >= vi ? "value   PER_VERTEX_INDEXED" : "value OVERALL")
                                          : (c == fi ? (fi > 1 ? "value PER_FACE" : "value OVERALL") : c >= vi ? "value PER_VERTEX" : "value OVERALL");
    FieldNode("MaterialBinding", value);
  }
  if (sp->normals) {
    const int64_t n = sp->normalIndex ? countDefined(sp->normalIndex) : items(sp->normals);
    OpenNode("Normal");
    FloatList("vector", sp->normals, 3);
    CloseNode();
    const char* value = sp->normalIndex ? (n == fi ? "value PER_FACE_INDEXED" : n >= vi ? "value PER_VERTEX_INDEXED" : "value OVERALL")
                                        : (n == fi ? "value PER_FACE" : n >= vi ? "value PER_VERTEX" : "value OVERALL");
    FieldNode("NormalBinding", value);
  }
  if (sp->texCoords) {
    const int64_t t = sp->textureCoordIndex ? countDefined(sp->textureCoordIndex) : items(sp->texCoords);
    pointNode("TextureCoordinate2", sp->texCoords, 2);
    if (t >= vi)
      FieldNode("TextureCoordinateBinding", sp->textureCoordIndex ? "value PER_VERTEX_INDEXED" : "value PER_VERTEX");
  }
  if (!sp->vertices) return;
  pointNode("Coordinate3", sp->vertices, 3);
  OpenNode(sp->type == WR_INDEXEDFACESET ? "IndexedFaceSet" : "IndexedLineSet");
  IndexList("coordIndex", sp->coordIndex);
  if (items(sp->normalIndex)) IndexList("normalIndex", sp->normalIndex);
  if (items(sp->textureCoordIndex)) IndexList("textureCoordIndex", sp->textureCoordIndex);
  if (items(sp->materialIndex)) IndexList("materialIndex", sp->materialIndex);
  CloseNode();
}

void writePrimitive(WrSubPart* sp) {
  static const char* const kPartNames[] = {"ALL", "SIDES", "BOTTOM", "TOP"};
  WriteMatrixTransform(sp->matrix);
  if (sp->colors) colorNode(sp->colors);
  if (sp->type == WR_SPHERE) {
    OpenNode("Sphere");
    FieldLine("radius %s", Fixed(sp->radius).c_str());
  } else {
    OpenNode(sp->type == WR_CONE ? "Cone" : "Cylinder");
    FieldLine("parts %s", kPartNames[sp->parts]);
    FieldLine("%s %s", sp->type == WR_CONE ? "bottomRadius" : "radius", Fixed(sp->radius).c_str());
    FieldLine("height %s", Fixed(sp->height).c_str());
  }
  CloseNode();
}

void nurbsColors(WrSubPart* sp) {
  if (!sp->colors) return;
  colorNode(sp->colors);
  FieldNode("MaterialBinding", "value   OVERALL");
}

void controlPoints(ArrayList* points) {
  if (!points || !MakeGlobalList(points, 1)) return;
  bool rational = false;
  if (points->itemSize == 4 * static_cast<int64_t>(sizeof(float))) {
    const float* p = reinterpret_cast<const float*>(points->array);
    for (int64_t i = 0; i < points->items && !rational; ++i) rational = p[i * 4 + 3] != 1.0f;
  }
  if (rational) pointNode("Coordinate4", points, 4);
  else pointNode("Coordinate3", points, 3);
}

void writeCurve(WrSubPart* sp) {
  nurbsColors(sp);
  controlPoints(sp->vertices);
  OpenNode("NurbsCurve");
  FieldLine("numControlPoints %lld", static_cast<long long>(sp->controlPointCount));
  if (sp->knots) KnotList("knotVector", sp->knots, 0);
  CloseNode();
}

void profileIndex(int64_t first, int count) {
  PutIndent();
  Put("index [");
  for (int j = 0; j < count; ++j) {
    char number[24];
    char* end = std::to_chars(number, number + sizeof number, first + j).ptr;
    *end++ = ',';
    *end++ = ' ';
    Put(number, static_cast<size_t>(end - number));
    if (j % kProfileIndexesPerRow == kProfileIndexesPerRow - 1) {
      Put("\n");
      PutIndent();
    }
  }
  Put("]\n");
}

void writeProfiles(WrSubPart* sp) {
  if (sp->profilePoints && MakeGlobalList(sp->profilePoints, 1)) {
    const float* p = reinterpret_cast<const float*>(sp->profilePoints->array);
    bool rational = false;
    for (int64_t i = 0; i < sp->profilePoints->items && !rational; ++i) rational = p[i * 3 + 2] != 1.0f;
    pointNode(rational ? "ProfileCoordinate3" : "ProfileCoordinate2", sp->profilePoints, rational ? 3 : 2);
  }
  int* linkageCounts = nullptr;
  void** linkages = nullptr;
  const int64_t profiles = sp->profileLinkages ? GetGlobalList(sp->profileLinkages, 1, &linkageCounts, &linkages) : 0;
  int* pointCounts = nullptr;
  if (profiles && !GetGlobalList(sp->profilePoints, 0, &pointCounts, nullptr)) return;
  int64_t running = 0;
  for (int64_t i = 0; i < profiles; ++i) {
    OpenNode("NurbsProfile");
    const int linkage = *static_cast<const int*>(linkages[i]);
    if (linkage == WR_START_NEW) FieldLine("linkage START_NEW");
    else if (linkage == WR_ADD_TO_CURRENT) FieldLine("linkage ADD_TO_CURRENT");
    else ReportError(kErrWrongValue, "WriteSubPart", "Profile Linkage", 0);
    profileIndex(running, pointCounts[i]);
    running += pointCounts[i];
    KnotList("knotVector", sp->profileKnots, i);
    CloseNode();
  }
}

void writeSurface(WrSubPart* sp) {
  nurbsColors(sp);
  controlPoints(sp->vertices);
  writeProfiles(sp);
  OpenNode("NurbsSurface");
  FieldLine("numUControlPoints %d", sp->numUControlPoints);
  FieldLine("numVControlPoints %d", sp->numVControlPoints);
  if (sp->uKnots) KnotList("uKnotVector", sp->uKnots, 0);
  if (sp->vKnots) KnotList("vKnotVector", sp->vKnots, 0);
  CloseNode();
}

// Text of a tag inside its comment: control characters (a line feed would
// end the comment and turn the rest into scene text) become spaces; inside
// the quotes, quotes and backslashes are escaped.
void appendClean(std::string& out, const char* text, bool quoted) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x20 || *p == 0x7f) out += ' ';
    else if (quoted && (*p == '"' || *p == '\\')) (out += '\\') += static_cast<char>(*p);
    else out += static_cast<char>(*p);
  }
}

// The texture image of a sub-part, its name quoted.
void writeTexture(const WrSubPart* sp) {
  std::string quoted = "filename \"";
  appendClean(quoted, sp->textureFile, true);
  quoted += '"';
  OpenNode("Texture2");
  FieldLine("%s", quoted.c_str());
  if (sp->textureClampS) FieldLine("wrapS CLAMP");
  if (sp->textureClampT) FieldLine("wrapT CLAMP");
  CloseNode();
}

// Every tag becomes one comment line: '# name: "value"', or the name as it
// stands when it starts with '#'.
void writeTags(WrSubPart* sp) {
  char** names = nullptr;
  char** values = nullptr;
  const int64_t tags = MakeGlobalList(sp->tagNames, 1);
  if (!tags || !MakeGlobalList(sp->tagValues, 1)) return;
  names = reinterpret_cast<char**>(sp->tagNames->array);
  values = reinterpret_cast<char**>(sp->tagValues->array);
  for (int64_t i = 0; i < sp->tagNames->items && i < sp->tagValues->items; ++i) {
    std::string line = names[i][0] == '#' ? "" : "# ";
    if (names[i][0]) {
      appendClean(line, names[i], false);
      line += ": ";
    }
    line += '"';
    appendClean(line, values[i], true);
    line += "\"\n";
    Put(line.data(), line.size());
  }
}

// ---- Faces under a clockwise ordering ------------------------------------------------
//
// The shape-hints modes 4 and 6 state a clockwise vertex ordering, under
// which Coin fronts a face where its corners turn clockwise, while the
// writer's callers give every face counter-clockwise about its front.  So
// that a face shows the front its caller gave it, each is written turned
// round there: its corners reversed, and with them what runs with the
// corners (a colour, normal or texture coordinate a corner, an index list
// bound per corner); what is bound per face stays with its face.

bool clockwiseMode() { return gOptions.shapeHints == 4 || gOptions.shapeHints == 6; }

// The shape hints of the mode, or with a counter-clockwise ordering.
void writeShapeHints(bool counterClockwise) {
  static const char* const kShapeType[] = {"SOLID", "SOLID", "UNKNOWN_SHAPE_TYPE", "UNKNOWN_SHAPE_TYPE",
                                           "UNKNOWN_SHAPE_TYPE"};
  static const char* const kOrdering[] = {"COUNTERCLOCKWISE", "CLOCKWISE", "COUNTERCLOCKWISE", "CLOCKWISE",
                                          "COUNTERCLOCKWISE"};
  const int mode = gOptions.shapeHints - 3;  // modes 3 to 7
  OpenNode("ShapeHints");
  FieldLine("shapeType      %s", kShapeType[mode]);
  FieldLine("vertexOrdering %s", counterClockwise ? "COUNTERCLOCKWISE" : kOrdering[mode]);
  CloseNode();
}

// A run of items of a list: a face's corners but its first, which Coin
// fans the face from (the face keeps its triangles, each turned), or a
// strip's corners or triangles.
struct Run {
  int64_t from, count;
};

// Reverses each run of a list's items in place (the list joined first);
// a list that cannot be joined or is shorter than a run is left alone.
void reverseRuns(ArrayList* list, const std::vector<Run>& runs) {
  if (!list || CountArrayItems(list) == 0 || !MakeGlobalList(list, 1)) return;
  unsigned char* items = list->array;
  const int64_t size = list->itemSize;
  for (const Run& r : runs) {
    if (r.from + r.count > list->items) return;
    for (int64_t a = r.from, b = r.from + r.count - 1; a < b; ++a, --b)
      std::swap_ranges(items + a * size, items + (a + 1) * size, items + b * size);
  }
}

// The faces of a list of set sizes (a face set's, a polygon list's
// polygons): each size's items one after the other.
std::vector<Run> sizeRuns(const int* sizes, int64_t n) {
  std::vector<Run> runs;
  int64_t at = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (sizes[i] > 1) runs.push_back({at + 1, sizes[i] - 1});
    at += std::max(sizes[i], 0);
  }
  return runs;
}

// The faces of an index list: the runs between its -1 entries, in
// positions of the list (positions) or counting its corners alone.
std::vector<Run> indexRuns(ArrayList* list, bool positions) {
  std::vector<Run> runs;
  if (!list || CountArrayItems(list) == 0 || !MakeGlobalList(list, 1)) return runs;
  const int* index = reinterpret_cast<const int*>(list->array);
  int64_t start = 0, corners = 0, inFace = 0;
  for (int64_t i = 0; i <= list->items; ++i) {
    if (i == list->items || index[i] == -1) {
      if (inFace > 1) runs.push_back({(positions ? start : corners - inFace) + 1, inFace - 1});
      start = i + 1, inFace = 0;
    } else {
      ++corners, ++inFace;
    }
  }
  return runs;
}

// Turns every face of the sub-part round (before any triangulation, which
// keeps a face's winding in its triangles).  A strip of an even number of
// corners, which no order of the same corners turns, and the surfaces
// Coin generates itself (cones, cylinders, spheres, NURBS surfaces) are
// written as given.
void turnFaces(WrSubPart* sp) {
  const int64_t v = items(sp->vertices);
  const auto perCorner = [&](ArrayList* list) { return list && items(list) >= v; };
  // The 2.1 form binds a set's colours in its vertex property, which Coin
  // heeds only for colours of the property's own: Coin shows the colour
  // node's first colour over the whole set, and the list stays as given.
  ArrayList* colours = gOptions.header == HeaderForm::kInventor21 ? nullptr : sp->colors;
  std::vector<Run> corners;
  switch (sp->type) {
    case WR_POLYGONS: {
      int* counts = nullptr;
      const int64_t n = GetGlobalList(sp->vertices, 1, &counts, nullptr);
      if (n > 0) corners = sizeRuns(counts, n);
      break;
    }
    case WR_TRIANGLES:
      for (int64_t at = 0; at + 3 <= v; at += 3) corners.push_back({at + 1, 2});
      break;
    case WR_FACESET:
    case WR_TRIANGLESTRIPSET: {
      if (!sp->sets || !MakeGlobalList(sp->sets, 1)) return;
      const int* sizes = reinterpret_cast<const int*>(sp->sets->array);
      const int64_t f = setFaces(sp);
      std::vector<Run> triangles;
      if (sp->type == WR_FACESET) {
        corners = sizeRuns(sizes, sp->sets->items);
      } else {
        // A strip of an odd number of corners read backwards holds the
        // same triangles, each turned, in the reverse order.
        int64_t at = 0, triangle = 0;
        for (int64_t i = 0; i < sp->sets->items; ++i) {
          if (sizes[i] > 2 && sizes[i] % 2 == 1) {
            corners.push_back({at, sizes[i]});
            triangles.push_back({triangle, sizes[i] - 2});
          }
          at += std::max(sizes[i], 0);
          if (sizes[i] > 2) triangle += sizes[i] - 2;
        }
      }
      // Bound as writeSet binds them: a colour a face where there are as
      // many as faces, a normal a face where fewer than the corners.
      const int64_t c = items(colours);
      if (sp->type == WR_TRIANGLESTRIPSET) {
        if (c == f && f > 1) reverseRuns(colours, triangles);
        if (items(sp->normals) < v && items(sp->normals) >= f) reverseRuns(sp->normals, triangles);
      }
      if (c != f && perCorner(colours)) reverseRuns(colours, corners);
      if (perCorner(sp->normals)) reverseRuns(sp->normals, corners);
      if (perCorner(sp->texCoords)) reverseRuns(sp->texCoords, corners);
      reverseRuns(sp->vertices, corners);
      return;
    }
    case WR_INDEXEDFACESET: {
      const std::vector<Run> faces = indexRuns(sp->coordIndex, false);
      if (faces.empty()) return;
      // The corners and faces as writeIndexed counts them for its bindings.
      const int64_t all = CountArrayItems(sp->coordIndex);
      const int* index = reinterpret_cast<const int*>(sp->coordIndex->array);
      const int64_t vi = countDefined(sp->coordIndex);
      const int64_t fi = all - vi + (index[all - 1] != -1 ? 1 : 0);
      // An index list bound per corner parallels the coordinate index;
      // values bound per corner without one follow the corners in order.
      const auto turnBound = [&](ArrayList* list, ArrayList* values) {
        if (list) {
          const int64_t n = countDefined(list);
          if (n != fi && n >= vi) reverseRuns(list, indexRuns(list, true));
        } else if (items(values) != fi && items(values) >= vi) {
          reverseRuns(values, faces);
        }
      };
      turnBound(sp->materialIndex, sp->colors);
      turnBound(sp->normalIndex, sp->normals);
      turnBound(sp->textureCoordIndex, sp->texCoords);
      reverseRuns(sp->coordIndex, indexRuns(sp->coordIndex, true));
      return;
    }
    default: return;
  }
  // Polygons and triangles: whatever holds an item a corner runs with them.
  for (ArrayList* list : {colours, sp->normals, sp->texCoords})
    if (perCorner(list)) reverseRuns(list, corners);
  reverseRuns(sp->vertices, corners);
}

void writeByType(WrSubPart* sp) {
  if (clockwiseMode()) turnFaces(sp);
  switch (sp->type) {
    case WR_TRIANGLES:
      // Separate triangles are written only as strips; with texture
      // coordinates, which strips do not carry, nothing is written.
      if (!sp->texCoords && TriangulateSubPart(sp)) writeSet(sp);
      break;
    case WR_POLYGONS:
      if (gOptions.triangulation && CountArraySets(sp->vertices) == 1 && TriangulateSubPart(sp)) writeSet(sp);
      else writePolygons(sp);
      break;
    case WR_NURBSSURFACE:
      // A surface faces along its u x v under a counter-clockwise
      // ordering: under a clockwise mode it is written, surface or
      // triangles, between hints of a counter-clockwise ordering, as a
      // counter-clockwise mode writes it, and the mode's hints after it.
      if (clockwiseMode()) writeShapeHints(true);
      if (gOptions.triangulation && TriangulateSubPart(sp)) writeSet(sp);
      else writeSurface(sp);
      if (clockwiseMode()) writeShapeHints(false);
      break;
    case WR_FACESET:
    case WR_LINESET:
    case WR_POINTSET:
    case WR_TRIANGLESTRIPSET: writeSet(sp); break;
    case WR_INDEXEDFACESET:
    case WR_INDEXEDLINESET: writeIndexed(sp); break;
    case WR_CONE:
    case WR_CYLINDER:
    case WR_SPHERE: writePrimitive(sp); break;
    case WR_NURBSCURVE: writeCurve(sp); break;
    default: break;
  }
}

bool mergeableType(int type) {
  return (type >= WR_POLYGONS && type <= WR_TRIANGLES) || type == WR_INDEXEDFACESET || type == WR_INDEXEDLINESET;
}

// A Separator (node, a DEF's included) counted among the text's (outside
// wrapper kits).
void openSeparator(const char* node = "Separator") {
  if (gWriter.kitDepth == 0) ++gWriter.beside.separators;
  OpenNode(node);
}

// Coin reads an identifier that starts with a letter back unchanged; one
// that starts with a digit it may change, so that one stays a DEF.
bool readsBackUnchanged(const std::string& id) {
  const unsigned char c = static_cast<unsigned char>(id[0]);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Opens the Separator (or wrapper kit) of a product or part; answers
// whether its name was written as a DEF.
bool openNamed(const char* name, bool shared, bool wrapperKit) {
  const std::string id = MakeIdentifier(name);
  if (wrapperKit) {
    OpenNode(("DEF " + id + " WrapperKit").c_str());
    OpenNode("contents Separator");
    ++gWriter.kitDepth;
    return true;
  }
  if (shared || gWriter.kitDepth > 0 || !readsBackUnchanged(id)) {
    openSeparator(("DEF " + id + " Separator").c_str());
    return true;
  }
  gWriter.beside.names.emplace_back(gWriter.beside.separators, id);
  openSeparator();
  return false;
}

void closeNamed(bool wrapperKit) {
  CloseNode();
  if (wrapperKit) {
    CloseNode();
    --gWriter.kitDepth;
  }
}

}  // namespace

void SetHeaderClock(bool (*clock)(struct tm*)) { gClock = clock; }

void WriteHeader() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  Put(gOptions.header == HeaderForm::kInventor20 ? "#Inventor V2.0 ascii\n" : "#Inventor V2.1 ascii\n");
  Put("#@(#)HVQ Translator Interface 0.72 created ");
  struct tm t = {};
  if (!(gClock ? gClock : localNow)(&t)) t = {};
  // The standard library's asctime form, line end included.
  Print("%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[(t.tm_wday % 7 + 7) % 7], kMonths[(t.tm_mon % 12 + 12) % 12],
        t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 1900 + t.tm_year);
  Put("\n\n");
}

std::string MakeIdentifier(const char* name) {
  std::string id;
  const auto alnum = [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  if (!name || !alnum(static_cast<unsigned char>(name[0]))) id = "ID_";
  if (name) {
    // Cut between letters: never before a UTF-8 continuation byte (the
    // scene writer stands apart from the kernel and its ioTextCut).
    size_t length = strnlen(name, kMaxIdentifierName + 1);
    if (length > kMaxIdentifierName)
      for (length = kMaxIdentifierName; length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80;)
        --length;
    id.append(name, length);
  }
  for (size_t i = 1; i < id.size(); ++i)
    if (!alnum(static_cast<unsigned char>(id[i]))) id[i] = '_';
  return id;
}

void WriteProductOpening(WrProduct& product) {
  openNamed(product.name, false, product.wrapperKit);
  writeShapeHints(false);
  OpenNode("Material");
  FieldLine("ambientColor  .2  .2  .2");
  FieldLine("diffuseColor  .55 .55 .6");
  FieldLine("specularColor .55 .55 .6");
  FieldLine("emissiveColor .05 .07 .07");
  FieldLine("shininess     .4");
  CloseNode();
  FieldNode("MaterialBinding", "value   OVERALL");
}

void WriteProductClosing(const WrProduct& product) { closeNamed(product.wrapperKit); }

void WritePartOpening(WrPart& part) { part.defined = openNamed(part.name, part.shared, part.wrapperKit); }

void WritePartClosing(const WrPart& part) { closeNamed(part.wrapperKit); }

void WriteMatrixTransform(const float m[16]) {
  OpenNode("MatrixTransform");
  for (int row = 0; row < 4; ++row) {
    PutIndent();
    Put(row == 0 ? "matrix\t" : "\t\t");
    for (int column = 0; column < 4; ++column) {
      if (column > 0) Put(" ");
      Put(Fixed(m[row * 4 + column], kPlus).c_str());
    }
    Put("\n");
  }
  CloseNode();
}

void WriteLight(int kind, float intensity, const float v[3]) {
  OpenNode(kind == WR_DIRECTIONALLIGHT ? "DirectionalLight" : "PointLight");
  FieldLine("intensity %s", Fixed(intensity).c_str());
  FieldLine("color 1.000000 1.000000 1.000000");
  FieldLine("%s %s %s %s", kind == WR_DIRECTIONALLIGHT ? "direction" : "location", Fixed(v[0]).c_str(),
            Fixed(v[1]).c_str(), Fixed(v[2]).c_str());
  CloseNode();
}

void WriteCamera(int kind, const float position[3], const float axis[3], float a, float b) {
  OpenNode(kind == WR_PERSPECTIVECAMERA ? "PerspectiveCamera" : "OrthographicCamera");
  FieldLine("position %s %s %s", Fixed(position[0]).c_str(), Fixed(position[1]).c_str(), Fixed(position[2]).c_str());
  FieldLine("orientation %s %s %s 1.0", Fixed(axis[0]).c_str(), Fixed(axis[1]).c_str(), Fixed(axis[2]).c_str());
  FieldLine("aspectRatio %s", Fixed(a / b).c_str());
  FieldLine("%s %s", kind == WR_PERSPECTIVECAMERA ? "heightAngle" : "height", Fixed(a).c_str());
  CloseNode();
}

void OptimizeColors(TreeNode* partNode) {
  WrPart* part = partNode->part;
  for (TreeNode* child = partNode->firstChild; child; child = child->link == partNode ? nullptr : child->link) {
    WrSubPart* sp = child->subPart;
    if (!sp || !mergeableType(sp->type) || !sp->colors) continue;
    const bool indexed = sp->type == WR_INDEXEDFACESET || sp->type == WR_INDEXEDLINESET;
    const int64_t count = indexed && sp->materialIndex ? countDefined(sp->materialIndex) : items(sp->colors);
    if (count != 1) continue;
    bool taken = false;
    if (!part->colors) {
      part->colors = sp->colors;
      sp->colors = nullptr;
      taken = true;
    } else {
      const float* shared = firstItem(part->colors);
      const float* own = firstItem(sp->colors);
      if (shared && own && shared[0] == own[0] && shared[1] == own[1] && shared[2] == own[2]) {
        DestroyArrayList(sp->colors);
        sp->colors = nullptr;
        taken = true;
      }
    }
    if (taken && indexed && sp->materialIndex) {
      DestroyArrayList(sp->materialIndex);
      sp->materialIndex = nullptr;
    }
  }
}

void WriteSubPart(TreeNode* node) {
  if (node->part) {
    if (node->part->colors) {
      colorNode(node->part->colors);
      FieldNode("MaterialBinding", "value OVERALL");
    }
    return;
  }
  WrSubPart* sp = node->subPart;
  if (!(sp->type & kSubPartBit)) return;
  if (sp->type == WR_TAGS) {
    writeTags(sp);
    return;
  }
  openSeparator();
  if (sp->textureFile) writeTexture(sp);
  writeByType(sp);
  CloseNode();
}
