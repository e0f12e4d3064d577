/*
 * Runs kyrel's converter and measures files with outside readers, handing back plain counts,
 * points, colours and normals for tests to compare. The public functions pick a reader by file
 * extension: command-line tools go through one capped shell helper and their printed output is
 * parsed, while assimp, Open CASCADE, tinyobjloader and Coin are called in the process. Each Coin
 * reading takes a referenced root, walks it, and then releases it; the geometry and colour
 * readings do so with callbacks that write through an untyped data pointer, whose real type must
 * match the callback. A refused file comes back as an empty list or a false read flag, so callers
 * must check for that themselves.
 */
#include "convert_fixture.h"

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/VRMLnodes/SoVRMLNormal.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodekits/SoNodeKit.h>
#include <Inventor/VRMLnodes/SoVRMLText.h>
#include <Inventor/nodes/SoAsciiText.h>
#include <Inventor/nodes/SoCone.h>
#include <Inventor/nodes/SoCylinder.h>
#include <Inventor/nodes/SoMaterialBinding.h>
#include <Inventor/nodes/SoNormal.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoText3.h>

#include <BRep_Tool.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

namespace convertest {
namespace {

// The conversion tests run kyrel many times: in their own process where
// they can.
[[maybe_unused]] const bool kKyrelInThisProcess = exporttest::runKyrelInThisProcess();

// Outside tools run under a memory cap and a time limit.
exporttest::CommandRun shell(const std::string& command) {
  // The ulimit unit is KiB, so the cap is about 4 GB of address space; the limit is 120 seconds. A
  // tool stopped by either ends with a non-zero status, which callers treat like a refused file.
  // The timeout covers one simple command, so don't pass a pipeline or a list.
  return exporttest::runCommand("ulimit -v 4000000; timeout 120 " + command);
}

// Nothing inside the path is escaped, so it must not contain a single quote.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Looks through a compressed file's suffix: "part.WRL.gz" first gives ".gz", then the stem
// "part.WRL" gives ".WRL", which is returned as ".wrl".
std::string lowerExtension(const std::string& path) {
  std::filesystem::path p(path);
  std::string ext = p.extension().string();
  if (ext == ".gz") ext = p.stem().extension().string();
  // The cast matters because std::tolower is undefined for negative values, which a plain char can
  // hold.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Appends, so several read errors from one file add up in the same string. The data pointer must
// be the std::string registered in coinRead.
void coinErrorsAreKept(const SoError* error, void* data) {
  *static_cast<std::string*>(data) += error->getDebugString().getString();
}

// Called before each reading; the early return also keeps the exit handler from being registered
// twice.
void startCoin() {
  if (SoDB::isInitialized()) return;
  SoDB::init();
  SoNodeKit::init();
  // Coin keeps what its start-up made until it is finished.
  std::atexit([] { SoDB::finish(); });
}

// Half the length of the cross product of two edges: corners (0,0,0), (1,0,0) and (0,1,0) give
// (0,0,1), so the area is 0.5. The corner order doesn't matter.
double triangleArea(const SbVec3f& a, const SbVec3f& b, const SbVec3f& c) {
  return double((b - a).cross(c - a).length()) / 2;
}

void onTriangle(void* data, SoCallbackAction*, const SoPrimitiveVertex* a, const SoPrimitiveVertex* b,
                const SoPrimitiveVertex* c) {
  auto* f = static_cast<Figures*>(data);
  // A triangle with two corners at one place is a segment, as assimp's
  // degenerate check has it.
  const SbVec3f &p = a->getPoint(), &q = b->getPoint(), &r = c->getPoint();
  // The comparison is exact. Three different corners on one line still count as a triangle, adding
  // next to nothing to the area.
  if (p == q || q == r || r == p) return;
  ++f->triangles;
  f->area += triangleArea(a->getPoint(), b->getPoint(), c->getPoint());
  for (const SoPrimitiveVertex* v : {a, b, c}) f->points.push_back({v->getPoint()[0], v->getPoint()[1], v->getPoint()[2]});
}

// onTriangle of the corners placed by the transformations above them.
void onPlacedTriangle(void* data, SoCallbackAction* action, const SoPrimitiveVertex* a, const SoPrimitiveVertex* b,
                      const SoPrimitiveVertex* c) {
  // The callback's vertices are const, so copies are moved instead. Only their points are
  // transformed, which is enough because onTriangle reads nothing else.
  SoPrimitiveVertex placed[3] = {*a, *b, *c};
  for (SoPrimitiveVertex& v : placed) {
    SbVec3f p;
    action->getModelMatrix().multVecMatrix(v.getPoint(), p);
    v.setPoint(p);
  }
  onTriangle(data, action, &placed[0], &placed[1], &placed[2]);
}

void onSegment(void* data, SoCallbackAction*, const SoPrimitiveVertex*, const SoPrimitiveVertex*) {
  ++static_cast<Figures*>(data)->segments;
}

// Whole hundredths let colours be compared with ==, despite small float differences between
// formats: 0.8 and 0.8004 both become 80.
std::array<int, 3> hundredths(const float* rgb) {
  return {int(std::lround(rgb[0] * 100)), int(std::lround(rgb[1] * 100)), int(std::lround(rgb[2] * 100))};
}

// A linear search instead of a set, because the list must keep the order of first use.
void addColour(std::vector<std::array<int, 3>>* colours, const std::array<int, 3>& c) {
  if (std::find(colours->begin(), colours->end(), c) == colours->end()) colours->push_back(c);
}

// Takes the material of the first corner alone to stand for the whole triangle, so colours that
// vary between corners are not all seen.
void onColouredTriangle(void* data, SoCallbackAction* action, const SoPrimitiveVertex* a, const SoPrimitiveVertex*,
                        const SoPrimitiveVertex*) {
  SbColor ambient, diffuse, specular, emissive;
  float shininess, transparency;
  action->getMaterial(ambient, diffuse, specular, emissive, shininess, transparency, a->getMaterialIndex());
  addColour(static_cast<std::vector<std::array<int, 3>>*>(data), hundredths(diffuse.getValue()));
}

// The root Coin reads from the file, referenced; null (messages in says)
// when it refuses it.
SoSeparator* coinRead(const std::string& path, std::string* says) {
  startCoin();
  // The handler is global to Coin and holds a pointer to the caller's string, so it is removed
  // again below before that string can go out of scope.
  SoReadError::setHandlerCallback(coinErrorsAreKept, says);
  SoInput in;
  // TRUE tells Coin not to report a file it can't open, so in that case the result is null and the
  // messages may be empty.
  SoSeparator* root = in.openFile(path.c_str(), TRUE) ? SoDB::readAll(&in) : nullptr;
  SoReadError::setHandlerCallback(nullptr, nullptr);
  // Without this reference, the first action applied to the root would drop its count back to zero
  // and delete it. The caller owns the reference and must unref.
  if (root) root->ref();
  return root;
}

bool holds(SoNode* root, SoType type) {
  SoSearchAction search;
  search.setType(type);
  search.setInterest(SoSearchAction::FIRST);
  search.apply(root);
  // The path belongs to the search action and goes away with it, so only whether one was found is
  // returned.
  return search.getPath() != nullptr;
}

// Every node of the graph once: children, and the nodes VRML 2.0 keeps in
// its node fields.
void forEachNode(SoNode* node, std::set<SoNode*>* seen, const std::function<void(SoNode*)>& visit) {
  // The seen set does two jobs: a node shared through USE is visited once, and a node reachable
  // both as a child and through a field isn't repeated. Null covers empty node fields.
  if (!node || !seen->insert(node).second) return;
  visit(node);
  if (SoChildList* children = node->getChildren())
    for (int i = 0; i < children->getLength(); ++i) forEachNode((*children)[i], seen, visit);
  SoFieldList fields;
  node->getFields(fields);
  for (int i = 0; i < fields.getLength(); ++i) {
    SoField* field = fields[i];
    if (field->isOfType(SoSFNode::getClassTypeId())) {
      forEachNode(static_cast<SoSFNode*>(field)->getValue(), seen, visit);
    } else if (field->isOfType(SoMFNode::getClassTypeId())) {
      auto* list = static_cast<SoMFNode*>(field);
      for (int k = 0; k < list->getNum(); ++k) forEachNode((*list)[k], seen, visit);
    }
  }
}

// Shapes whose triangles the importer makes at its own resolution (Coin's
// built-in sphere, cone and cylinder) or from the machine's fonts (text).
bool tessellatedByTheImporter(SoNode* root) {
  for (SoType type : {SoSphere::getClassTypeId(), SoCone::getClassTypeId(), SoCylinder::getClassTypeId(),
                      SoText3::getClassTypeId(), SoAsciiText::getClassTypeId(), SoVRMLText::getClassTypeId()})
    if (holds(root, type)) return true;
  return false;
}

// The type check makes the cast valid and lets a caller offer any node: one that isn't a Node adds
// nothing. The field type is deduced from the member pointer, so the Inventor and VRML normal
// nodes share this code.
template <class Node, class Field>
void addVectors(SoNode* node, Field Node::*field, std::vector<std::array<double, 3>>* out) {
  if (!node->isOfType(Node::getClassTypeId())) return;
  const auto& values = static_cast<const Node*>(node)->*field;
  for (int k = 0; k < values.getNum(); ++k) out->push_back({values[k][0], values[k][1], values[k][2]});
}

// Each corner is added without looking for duplicates, so a point shared by four triangles appears
// four times.
void addWorldPoints(void* data, SoCallbackAction* action, std::initializer_list<const SoPrimitiveVertex*> corners) {
  for (const SoPrimitiveVertex* v : corners) {
    SbVec3f p;
    action->getModelMatrix().multVecMatrix(v->getPoint(), p);
    static_cast<std::vector<Point>*>(data)->push_back({p[0], p[1], p[2]});
  }
}

void onWorldTriangle(void* data, SoCallbackAction* action, const SoPrimitiveVertex* a, const SoPrimitiveVertex* b,
                     const SoPrimitiveVertex* c) {
  addWorldPoints(data, action, {a, b, c});
}

void onWorldSegment(void* data, SoCallbackAction* action, const SoPrimitiveVertex* a, const SoPrimitiveVertex* b) {
  addWorldPoints(data, action, {a, b});
}

std::vector<Point> assimpPoints(const std::string& path) {
  std::vector<Point> points;
  Assimp::Importer importer;
  // Pre-transforming bakes the node transforms into the vertices, so the meshes can be read
  // directly without walking the node tree. A refused file gives a null scene, which the loop
  // condition turns into an empty list.
  const aiScene* scene = importer.ReadFile(path, aiProcess_PreTransformVertices);
  for (unsigned m = 0; scene && m < scene->mNumMeshes; ++m)
    for (unsigned v = 0; v < scene->mMeshes[m]->mNumVertices; ++v) {
      const aiVector3D& p = scene->mMeshes[m]->mVertices[v];
      points.push_back({p.x, p.y, p.z});
    }
  return points;
}

std::vector<Point> coinPoints(const std::string& path) {
  std::vector<Point> points;
  std::string says;
  SoSeparator* root = coinRead(path, &says);
  if (!root) return points;
  SoCallbackAction action;
  action.addTriangleCallback(SoShape::getClassTypeId(), onWorldTriangle, &points);
  action.addLineSegmentCallback(SoShape::getClassTypeId(), onWorldSegment, &points);
  action.apply(root);
  root->unref();
  return points;
}

// The model space's lines, 3D faces and polylines (a polyface mesh's
// vertices, not its face records).
constexpr const char* kEzdxfPoints = R"(import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
for e in doc.modelspace():
    kind = e.dxftype()
    if kind == "LINE": points = [e.dxf.start, e.dxf.end]
    elif kind == "3DFACE": points = e.wcs_vertices()
    elif kind == "POLYLINE": points = [v.dxf.location for v in e.vertices if not v.is_face_record]
    else: points = []
    for p in points: print("%.17g %.17g %.17g" % (p.x, p.y, p.z)))";

std::vector<Point> ezdxfPoints(const std::string& path) {
  std::vector<Point> points;
  // The script is passed inside single quotes, so its text must use double quotes only.
  const auto run = shell("/usr/bin/python3 -c '" + std::string(kEzdxfPoints) + "' " + quoted(path));
  if (run.status != 0) return points;
  std::istringstream lines(run.out);
  // Takes whole triples and stops at the first that doesn't parse. The script prints 17
  // significant digits, enough to bring a double back unchanged.
  for (Point p; lines >> p[0] >> p[1] >> p[2];) points.push_back(p);
  return points;
}

std::vector<Point> occtPoints(const std::string& path) {
  std::vector<Point> points;
  IGESControl_Reader reader;
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return points;
  reader.TransferRoots();
  // The map keeps each distinct vertex once, however many edges share it, and counts from 1.
  // Separate vertices that lie at the same place remain separate entries.
  TopTools_IndexedMapOfShape vertices;
  TopExp::MapShapes(reader.OneShape(), TopAbs_VERTEX, vertices);
  for (int i = 1; i <= vertices.Extent(); ++i) {
    const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertices(i)));
    points.push_back({p.X(), p.Y(), p.Z()});
  }
  return points;
}

}  // namespace

exporttest::KyrelRun convert(const exporttest::TempDir& dir, const std::string& args) {
  // The plug-in directory macro must be a string literal, since it is joined to its neighbours at
  // compile time. The args are appended as they stand, such as "--yes in_mesh.obj mesh.stl".
  return exporttest::kyrelCommand(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' " + args);
}

exporttest::KyrelRun convertProgram(const exporttest::TempDir& dir, const std::string& args) {
  return exporttest::kyrelProgram(dir, "convert --quiet --plugins '" KYREL_PLUGIN_DIR "' " + args);
}

void writeBytes(const std::string& path, const std::string& bytes) {
  // Binary mode keeps line ends as given. The temporary stream closes at the end of the statement,
  // so the file is flushed before a conversion started next reads it.
  std::ofstream(path, std::ios::binary) << bytes;
}

::testing::AssertionResult unitNormals(const std::string& path) {
  // Stops at the first normal whose length is off by more than 1e-5; a zero normal is off by 1. A
  // file with no normals passes, so a test that needs some must check writtenNormals too.
  for (const auto& n : writtenNormals(path)) {
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (std::fabs(length - 1) > 1e-5)
      return ::testing::AssertionFailure() << path << ": normal " << n[0] << " " << n[1] << " " << n[2];
  }
  return ::testing::AssertionSuccess();
}

Figures assimpFigures(const std::string& path) {
  Figures f;
  const auto run = shell("assimp info " + quoted(path) + " -fd -tri -sbpt");
  f.read = run.status == 0;
  if (!f.read) {
    f.says = run.out;
    return f;
  }
  // "    0 (name): [vertices / bones / faces | type]"
  static const std::regex mesh(R"(\[\d+ / \d+ / (\d+) \| (\w+)\])");
  // A line holding "[36 / 0 / 12 | triangle]" adds 12 triangles. Counts are summed over the
  // meshes, and types other than triangle and line, such as point, are left out.
  for (std::sregex_iterator it(run.out.begin(), run.out.end(), mesh), end; it != end; ++it) {
    const long faces = std::stol((*it)[1]);
    if ((*it)[2] == "triangle") f.triangles += faces;
    if ((*it)[2] == "line") f.segments += faces;
  }
  return f;
}

Figures coinFigures(const std::string& path, bool placed) {
  Figures f;
  SoSeparator* root = coinRead(path, &f.says);
  if (!root) return f;
  f.read = true;
  // Coin generates an indexed face set bound per vertex without a material
  // index from a null list: the colours are no figure here, so one binding
  // overrides the file's.
  SoSeparator* top = new SoSeparator;
  top->ref();
  auto* binding = new SoMaterialBinding;
  binding->value = SoMaterialBinding::OVERALL;
  binding->setOverride(TRUE);
  // The binding must come before the root, because Coin carries state from earlier children to
  // later ones.
  top->addChild(binding);
  top->addChild(root);
  SoCallbackAction action;
  action.addTriangleCallback(SoShape::getClassTypeId(), placed ? onPlacedTriangle : onTriangle, &f);
  action.addLineSegmentCallback(SoShape::getClassTypeId(), onSegment, &f);
  action.apply(top);
  f.primitives = tessellatedByTheImporter(root);
  // Releases the wrapper and its hold on the root; the reference from coinRead keeps the root
  // alive until the next line.
  top->unref();
  root->unref();
  return f;
}

std::vector<std::array<int, 3>> faceColours(const std::string& path) {
  std::vector<std::array<int, 3>> colours;
  if (lowerExtension(path) == ".obj") {
    tinyobj::ObjReaderConfig config;
    // Left as polygons, each face in the file has one material id.
    config.triangulate = false;
    tinyobj::ObjReader reader;
    if (!reader.ParseFromFile(path, config)) return colours;
    const std::vector<tinyobj::material_t>& materials = reader.GetMaterials();
    for (const tinyobj::shape_t& shape : reader.GetShapes())
      for (int id : shape.mesh.material_ids) {
        // A face without a usable material becomes (-100, -100, -100), which no real colour gives,
        // so it shows up as its own entry.
        const float none[3] = {-1, -1, -1};
        addColour(&colours, hundredths(id >= 0 && size_t(id) < materials.size() ? materials[size_t(id)].diffuse : none));
      }
    return colours;
  }
  std::string says;
  SoSeparator* root = coinRead(path, &says);
  if (!root) return colours;
  SoCallbackAction action;
  action.addTriangleCallback(SoShape::getClassTypeId(), onColouredTriangle, &colours);
  action.apply(root);
  root->unref();
  return colours;
}

Figures outsideFigures(const std::string& path) {
  const std::string ext = lowerExtension(path);
  if (ext == ".stl" || ext == ".obj") return assimpFigures(path);
  // Any other extension goes to Coin, including a compressed ".wrl.gz", which lowerExtension has
  // already reduced to ".wrl".
  return coinFigures(path);
}

std::vector<Point> outsidePoints(const std::string& path) {
  const std::string ext = lowerExtension(path);
  if (ext == ".stl" || ext == ".obj") return assimpPoints(path);
  if (ext == ".dxf") return ezdxfPoints(path);
  if (ext == ".igs") return occtPoints(path);
  return coinPoints(path);
}

Admesh admeshFigures(const std::string& path) {
  Admesh a;
  const auto run = shell("admesh " + quoted(path));
  a.read = run.status == 0;
  a.says = run.out;
  static const std::regex facets(R"(Number of facets\s*:\s*(\d+))");
  std::smatch m;
  // If the line is absent, facets stays 0. The output is kept in says on success as well as on
  // refusal.
  if (std::regex_search(run.out, m, facets)) a.facets = std::stol(m[1]);
  return a;
}

std::vector<std::array<double, 3>> writtenNormals(const std::string& path) {
  std::vector<std::array<double, 3>> normals;
  const std::string ext = lowerExtension(path);
  if (ext == ".stl" || ext == ".obj") {
    const char* key = ext == ".stl" ? "facet normal" : "vn";
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find(key);
      // STL indents its facet lines, so the key may stand anywhere in them; in OBJ it must open
      // the line, or a name containing "vn" would be taken for a normal.
      if (at == std::string::npos || (ext == ".obj" && at != 0)) continue;
      std::istringstream words(line.substr(at + std::string(key).size()));
      // Starts at zero, so numbers missing from the line leave zeros instead of garbage.
      std::array<double, 3> n{};
      words >> n[0] >> n[1] >> n[2];
      normals.push_back(n);
    }
    return normals;
  }
  std::string says;
  SoSeparator* root = coinRead(path, &says);
  if (!root) return normals;
  std::set<SoNode*> seen;
  // Each node is offered to both calls, and at most the one matching its type adds vectors. The
  // shared set means a normal node used twice is read once.
  forEachNode(root, &seen, [&](SoNode* node) {
    addVectors(node, &SoNormal::vector, &normals);
    addVectors(node, &SoVRMLNormal::vector, &normals);
  });
  root->unref();
  return normals;
}

}  // namespace convertest
