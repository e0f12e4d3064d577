// The Virtools exporter: the layer's calls in order with their values, the
// dump walked back and checked against the scene (meshes, vertices, faces,
// materials, 3D objects, groups, light and camera at the view), the names
// that run on over exports, and every failure of the layer or the start
// ending in alert 5635 with the old file kept and the layer ended.
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export_fixture.h"
#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/lights.h"
#include "geokern/memory.h"
#include "geokern/window.h"
#include "kyrelck/ck.h"
#include "kyrelhost/host.h"
#include "kyrelplugin/entry.h"
#include "nmox/nmox_writer.h"
#include "shapes.h"
#include "testkit.h"
#include "toolhost/toolhost.h"

namespace {

using exporttest::TempDir;

// ---- The dump, walked back ------------------------------------------------------------

struct DumpObject {
  // walkDump takes a reference to id 0 as no object and does not look it up, so the default 0
  // never stands for a defined one.
  int id = 0;
  std::string kind, name;
  std::map<std::string, std::vector<std::string>> props;  // key -> words of its (last) line
  std::vector<std::vector<float>> vertices;
  std::vector<std::vector<int>> faces;  // a, b, c, material id

  // Gives word i of the key's line as a number. A missing key or too few words gives -1e30, which
  // no value expected here equals, so the comparison fails with a message instead of an exception.
  // A word that is no number makes std::stof throw.
  float num(const std::string& key, size_t i = 0) const {
    const auto it = props.find(key);
    return it != props.end() && i < it->second.size() ? std::stof(it->second[i]) : -1e30f;
  }
  // A key that is absent gives an empty list, so matchesScene counts a group without a "members"
  // line as a group of 0 members.
  std::vector<int> ids(const std::string& key) const {
    std::vector<int> out;
    if (const auto it = props.find(key); it != props.end())
      for (const std::string& w : it->second) out.push_back(std::stoi(w));
    return out;
  }
};

struct Dump {
  std::vector<DumpObject> objects;
  // One entry per "list" line in file order, an empty list included, because the place tells what
  // it holds: matchesScene reads 3D objects at 0, lights at 1, cameras at 2 and groups at 3.
  std::vector<std::vector<int>> lists;
  // The pointer goes into the objects vector, so it holds only while the Dump lives and its
  // objects are not added to. The same goes for ofKind and named.
  const DumpObject* byId(int id) const {
    for (const DumpObject& o : objects)
      if (o.id == id) return &o;
    return nullptr;
  }
  std::vector<const DumpObject*> ofKind(const std::string& kind) const {
    std::vector<const DumpObject*> out;
    for (const DumpObject& o : objects)
      if (o.kind == kind) out.push_back(&o);
    return out;
  }
  // Gives the first object of that name in the file. Names need not be unique: two materials of 12
  // faces are both "Material12", so materials are looked up by id or kind instead.
  const DumpObject* named(const std::string& name) const {
    for (const DumpObject& o : objects)
      if (o.name == name) return &o;
    return nullptr;
  }
};

// Splits at white space without regard to quotes, so a quoted name with a blank in it becomes
// several words; walkDump therefore cuts names out of the raw line. A blank line gives no words.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Reads the dump; fails on a bad header, an unknown line, a count that
// does not match its lines, a reference to an object not defined before
// it, or a missing "end".
::testing::AssertionResult walkDump(const std::string& text, Dump& dump) {
  std::istringstream in(text);
  std::string line;
  // Holds line by reference, so the message quotes the line being read when the check fails, not
  // the one at this point.
  auto fail = [&](const std::string& why) { return ::testing::AssertionFailure() << why << " at: " << line; };
  if (!std::getline(in, line) || line != kyrelck::kDumpMagic) return fail("bad magic");
  if (!std::getline(in, line) || line != "write-mode 0") return fail("bad write mode");
  if (!std::getline(in, line) || line != "save-flags ffffffff") return fail("bad save flags");
  // Filled in reading order, which is what makes a forward reference show up. Looking up an
  // unknown id adds it as false, which changes no later answer.
  std::map<int, bool> defined;
  bool ended = false;
  while (std::getline(in, line)) {
    if (ended) return fail("text after end");
    std::vector<std::string> w = words(line);
    if (w.empty()) return fail("empty line");
    // A copy, not a reference: the erase below moves the words down, and from then on w[0] is the
    // first value after the key.
    const std::string key = w[0];
    w.erase(w.begin());
    if (key == "object") {
      const size_t quote = line.find('"');
      if (w.size() < 3 || quote == std::string::npos || line.back() != '"') return fail("bad object line");
      DumpObject o;
      o.id = std::stoi(w[0]);
      o.kind = w[1];
      // The name lies between the first quote and the closing one at the end of the line. For
      // object 7 mesh "m" the quote is at 14 and the size is 17, so the length is 17 - 14 - 2 = 1.
      o.name = line.substr(quote + 1, line.size() - quote - 2);
      if (defined[o.id]) return fail("object defined twice");
      defined[o.id] = true;
      dump.objects.push_back(o);
    } else if (key == "list") {
      std::vector<int> ids;
      // Starts at 1 because the first word after the key is not one of the ids.
      for (size_t i = 1; i < w.size(); ++i) ids.push_back(std::stoi(w[i]));
      dump.lists.push_back(ids);
    } else if (key == "end") {
      ended = true;
    } else if (dump.objects.empty()) {
      return fail("property before any object");
    } else {
      // Property lines carry no id of their own; they belong to the object line last read.
      DumpObject& o = dump.objects.back();
      if (key == "v") {
        if (w.size() != 3) return fail("bad vertex");
        o.vertices.push_back({std::stof(w[0]), std::stof(w[1]), std::stof(w[2])});
      } else if (key == "f") {
        if (w.size() != 4) return fail("bad face");
        o.faces.push_back({std::stoi(w[0]), std::stoi(w[1]), std::stoi(w[2]), std::stoi(w[3])});
      } else {
        // A repeated key overwrites the earlier line. Only "v" and "f" lines are gathered one by
        // one.
        o.props[key] = w;
      }
      // Keys whose words are object ids. In an "f" line the first three words are vertex indices,
      // so the check starts at the fourth, the material; in the others it starts at the first
      // word. Id 0 passes as no object.
      const bool reference = key == "mesh" || key == "target" || key == "members" || key == "f";
      if (reference)
        for (size_t i = key == "f" ? 3 : 0; i < w.size(); ++i)
          if (const int id = std::stoi(w[i]); id != 0 && !defined[id])
            return fail("reference to an object not yet defined");
    }
  }
  if (!ended) return ::testing::AssertionFailure() << "no end line";
  // Waits for the end of the text, when all "v" and "f" lines have been given to their meshes.
  // Only then can the stated counts and the corner range 0 to vertices - 1 be judged.
  for (const DumpObject& o : dump.objects) {
    if (o.kind != "mesh") continue;
    if (int(o.vertices.size()) != int(o.num("vertices")) || int(o.faces.size()) != int(o.num("faces")))
      return ::testing::AssertionFailure() << o.name << ": counts do not match their lines";
    for (const auto& f : o.faces)
      for (int k = 0; k < 3; ++k)
        if (f[size_t(k)] < 0 || f[size_t(k)] >= int(o.vertices.size()))
          return ::testing::AssertionFailure() << o.name << ": face corner out of range";
  }
  return ::testing::AssertionSuccess();
}

// ---- The scene as the exporter should hand it over -----------------------------------

struct ExpectedMesh {
  int vertices = 0, faces = 0;
};

// What the scene should give, worked out from the geometry and the export mesh generator without
// calling the writer, so that matchesScene compares two separate walks of the same scene.
struct ExpectedScene {
  std::vector<ExpectedMesh> meshes;  // in the order they are made
  std::vector<int> groupMembers;     // member count of each group, in order of completion
};

// Either bit is enough. Callers sort out groups and curves first, so the order of their tests
// decides what happens to an object that carries several bits.
bool meshable(const GEN3D* obj) { return obj->status & (kKindShape | kStatusNurbs); }

// Adds what one object should give. It uses the writer's own request bits, since other bits could
// split points or facets differently and the counts would no longer agree. The ASSERT leaves only
// this function; the caller goes on and the failure is recorded.
void expectMesh(GEN3D* obj, ExpectedScene& scene) {
  EXPORT_MESH* mesh = Generate_New(obj, nmox::kMeshFlags, nullptr);
  ASSERT_NE(mesh, nullptr);
  ExpectedMesh e;
  e.vertices = mesh->pointCount;
  // Each facet is stored as its corner count followed by that many indices, so the step is count +
  // 1. With 3 0 1 2 2 1 2 the walk stops at 0 and 4 and counts one face, as the second facet has
  // only two corners.
  for (int at = 0; at < mesh->facetLen; at += mesh->facets[at] + 1) e.faces += mesh->facets[at] >= 3;
  scene.meshes.push_back(e);
  Generate_Close(mesh);
}

// Walks the children depth first and adds the group's own count last, so an inner group stands
// before its parent. For an outer group of (inner group of cube and circle, spot, box) the meshes
// are cube, circle, box and the counts are 2 for the inner, then 2 for the outer.
void expectGroup(GEN3D* group, ExpectedScene& scene) {
  int members = 0;
  for (GEN3D* c = static_cast<GROUP3D*>(group)->child; c; c = c->next) {
    if (c->status & kKindGroup) {
      expectGroup(c, scene);
      // A nested group is one member of its parent, however many objects it holds itself.
      ++members;
    } else if ((c->status & kKindCurve) || meshable(c)) {
      // A curve inside a group does become a mesh, unlike one at the top level, which
      // expectedScene passes over. Lights and cameras match neither branch and are not counted.
      expectMesh(c, scene);
      ++members;
    }
  }
  scene.groupMembers.push_back(members);
}

ExpectedScene expectedScene(ARRAY shapes) {
  ExpectedScene scene;
  for (int i = 0, n = arraySize(shapes); i < n; ++i) {
    GEN3D* obj = static_cast<GEN3D*>(shapes[i]);
    // Must come before the meshable test, so that a curve is dropped at the top level whatever
    // other bits it carries.
    if (obj->status & kKindCurve) continue;
    if (obj->status & kKindGroup) expectGroup(obj, scene);
    else if (meshable(obj)) expectMesh(obj, scene);
  }
  return scene;
}

// The number at the end of a name ("KyrelNemo12" is 12).
int serial(const std::string& name) {
  // Steps back from the end over the digits: "KyrelNemo12" has 11 characters, the loop stops at 9
  // and the rest is "12". A name that ends in no digit leaves an empty string, on which std::stoi
  // throws.
  size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
  return std::stoi(name.substr(digits));
}

// The dump's meshes in the order they were made (by their serial numbers).
std::vector<const DumpObject*> meshesInOrder(const Dump& dump) {
  std::vector<const DumpObject*> meshes = dump.ofKind("mesh");
  // Compares the numbers, not the text: as text "KyrelNemo10" would come before "KyrelNemo9". The
  // order of the objects in the file is not relied on.
  std::sort(meshes.begin(), meshes.end(), [](auto* a, auto* b) { return serial(a->name) < serial(b->name); });
  return meshes;
}

// Meshes, vertices, faces, materials, 3D objects, groups and the four
// saved lists against the scene.
::testing::AssertionResult matchesScene(const Dump& dump, const ExpectedScene& scene) {
  const std::vector<const DumpObject*> meshes = meshesInOrder(dump);
  if (meshes.size() != scene.meshes.size())
    return ::testing::AssertionFailure() << meshes.size() << " meshes for " << scene.meshes.size() << " expected";
  size_t materialsUsed = 0;
  for (size_t i = 0; i < meshes.size(); ++i) {
    const DumpObject& m = *meshes[i];
    // Serials must follow without a gap, but the first may be any number, since the counter
    // carries on from earlier exports in the same process.
    if (i > 0 && serial(m.name) != serial(meshes[i - 1]->name) + 1)
      return ::testing::AssertionFailure() << m.name << " does not follow " << meshes[i - 1]->name;
    if (int(m.vertices.size()) != scene.meshes[i].vertices || int(m.faces.size()) != scene.meshes[i].faces)
      return ::testing::AssertionFailure() << m.name << ": " << m.vertices.size() << " vertices, " << m.faces.size()
                                           << " faces; expected " << scene.meshes[i].vertices << ", "
                                           << scene.meshes[i].faces;
    // A mesh of points alone, such as a circle from a group, has no face to name a material, so
    // neither a material nor normals are asked of it.
    if (m.faces.empty()) continue;
    ++materialsUsed;
    const DumpObject* material = dump.byId(m.faces[0][3]);
    // The material is named after the number of faces of its mesh: a cube of 12 triangles gives
    // "Material12".
    if (!material || material->name != "Material" + std::to_string(m.faces.size()))
      return ::testing::AssertionFailure() << m.name << ": material not named after its face count";
    for (const auto& f : m.faces)
      if (f[3] != material->id) return ::testing::AssertionFailure() << m.name << ": faces of another material";
    if (m.props.at("normals")[0] != "built") return ::testing::AssertionFailure() << m.name << ": no normals";
  }
  // One material per mesh with faces, even where the names are equal. More would mean a material
  // no mesh uses; fewer, that two meshes share one.
  if (dump.ofKind("material").size() != materialsUsed) return ::testing::AssertionFailure() << "stray materials";
  if (dump.lists.size() != 4) return ::testing::AssertionFailure() << dump.lists.size() << " lists saved";
  // Meshes have no list of their own among the four; they are reached through the 3D objects,
  // which stand in the order of the meshes and bear the same names.
  const std::vector<int>& objects = dump.lists[0];
  if (objects.size() != meshes.size()) return ::testing::AssertionFailure() << "one 3D object per mesh expected";
  for (size_t i = 0; i < objects.size(); ++i) {
    const DumpObject* o = dump.byId(objects[i]);
    if (!o || o->kind != "3d-object" || o->name != meshes[i]->name || o->ids("mesh") != std::vector<int>{meshes[i]->id})
      return ::testing::AssertionFailure() << "3D object " << i << " does not carry mesh " << meshes[i]->name;
  }
  // The sizes are tested before the element is read, so a list that is empty or too long is
  // reported rather than indexed.
  if (dump.lists[1].size() != 1 || dump.byId(dump.lists[1][0])->name != "KyrelLight" || dump.lists[2].size() != 1 ||
      dump.byId(dump.lists[2][0])->name != "KyrelCamera")
    return ::testing::AssertionFailure() << "light or camera list wrong";
  std::vector<int> members;
  for (int id : dump.lists[3]) {
    const DumpObject* g = dump.byId(id);
    if (!g || g->kind != "group") return ::testing::AssertionFailure() << "group list holds a non-group";
    members.push_back(int(g->ids("members").size()));
  }
  // Compares order as well as counts: both sides list a group when its children are done, the
  // inner ones first.
  if (members != scene.groupMembers)
    return ::testing::AssertionFailure() << "group members differ from the scene's groups";
  return ::testing::AssertionSuccess();
}

// ---- Fixture ------------------------------------------------------------------------------

// The file transform of the plug-in's declaration: -X, Y, Z.
POINT3D toFile(POINT3D p) { return POINT3D{-p.x, p.y, p.z}; }

// Common ground of the exporter tests: the plug-in, a temporary folder and a window of its own for
// each test. The layer's recording, its armed failure and the render parameters are not members
// but state of the process, so SetUp and TearDown have to reset them.
class NmoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = exporttest::pluginTool("nmox");
    // A fatal failure in SetUp keeps the test body from running, so no test works with a tool of
    // 0. TearDown still runs.
    ASSERT_NE(tool_, 0);
    kyrelck::ckFailCall(nullptr);
  }
  // Runs after a failed assertion too, so a test that returns early does not leave recording, an
  // armed failure or render parameters to the next one.
  void TearDown() override {
    kyrelck::ckRecordCalls(false);
    kyrelck::ckFailCall(nullptr);
    kyrelhost::clearRenderParams();
  }
  // The default colour is deliberately kept apart from black in effect: a black object comes out
  // light grey, as the material table below shows, while 10, 20, 30 is passed on as a colour.
  GEN3D* add(GEN3D* obj, const char* name = "obj", uint8_t r = 10, uint8_t g = 20, uint8_t b = 30) {
    return exporttest::addNamed(window_.get(), obj, name, r, g, b);
  }
  kyrelhost::RunReport run(std::initializer_list<const GEN3D*> objects, const std::string& path) {
    return exporttest::runExport(tool_, path, exporttest::shapesCommand(objects));
  }
  // Exports the objects and walks the dump; what the export said of them
  // to *said when given.
  Dump exportDump(std::initializer_list<const GEN3D*> objects, std::string* said = nullptr) {
    const std::string path = dir_.path("out.nmo");
    // Clears the last error first, so that *said holds only what this run reported and not the
    // message of an earlier one.
    errSetStrError("");
    const kyrelhost::RunReport report = run(objects, path);
    if (said) *said = report.lastError;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // After a failure the dump may be partial, and callers that use at() on it then throw.
    EXPECT_TRUE(report.alerts.empty()) << report.lastError;
    EXPECT_TRUE(report.returned);
    Dump dump;
    EXPECT_TRUE(walkDump(exporttest::readFile(path), dump));
    return dump;
  }
  VIEW3D currentView() const {
    VIEW3D view;
    // Zeroed so that a field the call leaves alone reads as 0 and not as whatever was on the
    // stack.
    std::memset(static_cast<void*>(&view), 0, sizeof view);
    _TRUN_Get_current_view(&view);
    return view;
  }
  int tool_ = 0;
  TempDir dir_;
  testkit::WindowScope window_;
};

// Operation names of the log with runs of one name folded ("name xN").
std::vector<std::string> foldedOperations(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  std::string last;
  int run = 0;
  // Writes out the run gathered so far. With run still 0, before the first line, it writes
  // nothing; the call after the loop is needed for the last run, which no change of name closes.
  auto flush = [&] {
    if (run) out.push_back(run == 1 ? last : last + " x" + std::to_string(run));
  };
  for (const std::string& line : log) {
    const std::string op = line.substr(0, line.find(' '));
    if (op == last) {
      ++run;
      continue;
    }
    flush();
    last = op;
    run = 1;
  }
  flush();
  return out;
}

// The lines of the log that begin with prefix, by index.
std::vector<size_t> linesOf(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<size_t> at;
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].compare(0, prefix.size(), prefix) == 0) at.push_back(i);
  return at;
}

// The first line beginning with prefix; the log's size when there is none.
size_t firstOf(const std::vector<std::string>& log, const std::string& prefix) {
  // A missing line counts as coming after everything. EXPECT_LT(a, firstOf(...)) therefore passes
  // when the second line is absent, and a test that needs the line must also compare its index
  // with log.size().
  const std::vector<size_t> at = linesOf(log, prefix);
  return at.empty() ? log.size() : at.front();
}

bool logHas(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The rules the layer's calls must keep, not one frozen sequence: the layer
// started before anything is made and ended last, every array and file made
// is deleted, the mesh filled (one position per point, one face and one
// material per facet of the cube's export mesh) before its 3D object takes
// it, light and camera made before the save, and the save started, given
// its four lists and ended in that order.
TEST_F(NmoTest, OneCubeMakesTheLayerCallsInOrderWithTheirValues) {
  GEN3D* cube = add(testkit::unitCube(), "Cube");
  // Made with the writer's request bits to learn how many points and facets the calls should
  // number, before recording starts.
  EXPORT_MESH* expected = Generate_New(cube, nmox::kMeshFlags, nullptr);
  ASSERT_NE(expected, nullptr);
  const size_t points = size_t(expected->pointCount), facets = size_t(expected->facetCount);
  Generate_Close(expected);
  kyrelck::ckRecordCalls(true);
  const Dump dump = exportDump({cube});
  const std::vector<std::string> log = kyrelck::ckCallLog();
  ASSERT_FALSE(log.empty());

  const size_t init = firstOf(log, "CKInit ");
  // The prefix "Create" takes in arrays, meshes, materials and files alike, so this one line puts
  // the start of the layer before the first thing made.
  EXPECT_LT(init, firstOf(log, "Create"));
  EXPECT_EQ(log.back(), "CKEnd");
  EXPECT_EQ(linesOf(log, "CKEnd").size(), 1u);
  EXPECT_EQ(linesOf(log, "CreateCKObjectArray").size(), linesOf(log, "DeleteCKObjectArray").size());
  EXPECT_EQ(linesOf(log, "CreateCKFile").size(), 1u);
  EXPECT_EQ(linesOf(log, "DeleteCKFile").size(), 1u);

  const std::vector<size_t> meshes = linesOf(log, "CreateCKMesh ");
  ASSERT_EQ(meshes.size(), 1u);
  // The creating call logs the bare name, while calls on the finished object log it in quotes,
  // hence the two forms.
  const std::string meshName = log[meshes[0]].substr(std::string("CreateCKMesh ").size());
  const std::string quoted = "\"" + meshName + "\"";
  EXPECT_EQ(linesOf(log, "CKMesh::SetVertexPosition " + quoted).size(), points);
  EXPECT_EQ(linesOf(log, "CKMesh::SetFaceVertexIndex " + quoted).size(), facets);
  EXPECT_EQ(linesOf(log, "CKMesh::SetFaceMaterial " + quoted).size(), facets);
  const std::vector<size_t> filled = linesOf(log, "CKMesh::");
  // The 3D object and the mesh share one name, so it appears twice: first the object called, then
  // the mesh handed to it.
  const size_t takesMesh = firstOf(log, "CK3dEntity::SetCurrentMesh " + quoted + " " + quoted + " 1");
  ASSERT_LT(takesMesh, log.size());
  // Takes the very last call on the mesh, so nothing may still be added to it once its 3D object
  // is made.
  EXPECT_LT(filled.back(), firstOf(log, "CreateCK3dObject "));
  EXPECT_LT(firstOf(log, "CreateCK3dObject "), takesMesh);

  const size_t start = firstOf(log, "CKFile::StartSave " + dir_.path("out.nmo") + " ffffffff");
  const std::vector<size_t> saves = linesOf(log, "CKFile::SaveObjects ");
  const size_t end = firstOf(log, "CKFile::EndSave");
  ASSERT_EQ(saves.size(), 4u);
  EXPECT_LT(firstOf(log, "CreateCKTargetLight "), start);
  EXPECT_LT(firstOf(log, "CreateCKTargetCamera "), start);
  EXPECT_LT(start, saves.front());
  EXPECT_LT(saves.back(), end);
  EXPECT_LT(end, firstOf(log, "DeleteCKFile"));
  // Makes sure EndSave was called at all: the comparison of saves.back() with end would also pass
  // if the line were missing.
  EXPECT_LT(end, log.size());

  const std::string material = "Material" + std::to_string(facets);
  // Each line is looked for anywhere in the log, as the order has been checked above. "SaveObjects
  // 1" fits the lists of the object, the light and the camera; "SaveObjects 0" is the group list,
  // which is saved even though this scene has no group.
  for (const std::string& line :
       {std::string("CKErrorToString 0"), std::string("CKInit null 0 3"), std::string("CKSetFileWriteMode 0"),
        "CreateCKMaterial " + material, "CKMaterial::SetShadeMode \"" + material + "\" 2",
        std::string("CKLight::SetType \"KyrelLight\" 2"), std::string("CKLight::SetHotSpot \"KyrelLight\" 3.14"),
        std::string("CKLight::SetColor \"KyrelLight\" 180 180 180"),
        std::string("CKLight::SetRange \"KyrelLight\" 4000"), std::string("CKLight::Active \"KyrelLight\" 1"),
        std::string("CKCamera::SetFrontPlane \"KyrelCamera\" 2"), std::string("CKCamera::SetFov \"KyrelCamera\" 0.5"),
        std::string("CKFile::SaveObjects 1 ffffffff"), std::string("CKFile::SaveObjects 0 ffffffff")})
    EXPECT_TRUE(logHas(log, line)) << line;

  // Points through the file transform, facets as their first three corners
  // reversed.
  EXPORT_MESH* mesh = Generate_New(cube, nmox::kMeshFlags, nullptr);
  ASSERT_NE(mesh, nullptr);
  const DumpObject& m = *dump.ofKind("mesh").at(0);
  ASSERT_EQ(int(m.vertices.size()), mesh->pointCount);
  for (int i = 0; i < mesh->pointCount; ++i) {
    const POINT3D p = toFile(mesh->points[i]);
    // Compared exactly, so the dump has to write floats with enough digits to read back as the
    // same value.
    EXPECT_EQ(m.vertices[size_t(i)], (std::vector<float>{p.x, p.y, p.z})) << i;
  }
  ASSERT_EQ(int(m.faces.size()), mesh->facetCount);
  for (int i = 0, at = 0; i < mesh->facetCount; at += mesh->facets[at] + 1, ++i) {
    // Holds because kMeshFlags asks for triangles; the step of the loop relies on the stored count
    // all the same.
    ASSERT_EQ(mesh->facets[at], 3);
    const int32_t* f = mesh->facets + at;
    // f[0] is the corner count and f[1] to f[3] the corners. Negating x mirrors the mesh and turns
    // each face over; giving the corners in reverse turns it back. The material is that of face 0
    // for every face.
    EXPECT_EQ(m.faces[size_t(i)], (std::vector<int>{f[3], f[2], f[1], m.faces[0][3]})) << i;
  }
  Generate_Close(mesh);
}

TEST_F(NmoTest, SampleSceneMatchesTheSceneWithLightAndCameraAtTheView) {
  exporttest::SampleWindow sample;
  const std::string path = dir_.path("scene.nmo");
  const kyrelhost::RunReport report = exporttest::runExport(tool_, path);
  ASSERT_TRUE(report.alerts.empty()) << report.lastError;
  Dump dump;
  ASSERT_TRUE(walkDump(exporttest::readFile(path), dump));
  // Built after the export from the same window's scene, so both walks see the same objects.
  const ExpectedScene scene = expectedScene(winGetScene(1));
  // The sphere, the box, the grid and the circle; the group's light and
  // camera give no mesh.
  ASSERT_EQ(scene.meshes.size(), 4u);
  EXPECT_TRUE(matchesScene(dump, scene));

  const VIEW3D view = currentView();
  // The up direction goes through the same change of sign in x as the two points.
  const POINT3D eye = toFile(view.eye), target = toFile(view.target), up = toFile(view.up);
  for (const char* name : {"KyrelLight", "KyrelCamera"}) {
    const DumpObject* o = dump.named(name);
    ASSERT_NE(o, nullptr) << name;
    const std::vector<float> at = {o->num("position", 0), o->num("position", 1), o->num("position", 2)};
    EXPECT_EQ(at, (std::vector<float>{eye.x, eye.y, eye.z})) << name;
    // The nine numbers stand in the order eye, up, target, not eye, target, up.
    const std::vector<float> orientation = {eye.x, eye.y, eye.z, up.x, up.y, up.z, target.x, target.y, target.z};
    for (size_t i = 0; i < orientation.size(); ++i) EXPECT_EQ(o->num("orientation", i), orientation[i]) << name;
    const DumpObject* aim = dump.byId(int(o->num("target")));
    ASSERT_NE(aim, nullptr) << name;
    EXPECT_EQ(aim->name, std::string(name) + "Target");
    EXPECT_EQ(aim->num("position", 0), target.x);
    EXPECT_EQ(aim->num("position", 2), target.z);
  }
  const DumpObject* camera = dump.named("KyrelCamera");
  // Takes the view as the window holds it, not the points changed for the file, because the
  // scene's boxes are in window coordinates too.
  const double extent = nmox::sceneExtent(view.eye, view.target);
  EXPECT_EQ(camera->num("back-plane"), float(2 * extent));
  EXPECT_EQ(camera->num("fov"), 0.5f);
  EXPECT_EQ(dump.named("KyrelLight")->num("range"), 4000.0f);
}

TEST_F(NmoTest, SceneExtentSpansVisibleSceneDecorEyeAndTarget) {
  // Sets the box by hand so that the extent follows from round numbers and not from the shape. The
  // values run minimum, maximum for x, then y, then z.
  auto boxed = [](GEN3D* obj, BOX box) {
    obj->classBox = box;
    return obj;
  };
  add(boxed(testkit::unitCube(), {0, 1, 0, 1, 0, 1}));
  // Hidden, so its box must not count; if it did, the extent below would be at least 2000 instead
  // of 10.
  add(boxed(testkit::unitCube(), {-1000, 1000, -1000, 1000, -1000, 1000}))->status &= ~kStatusVisible;
  const POINT3D eye{0, 0, 10}, target{0, 0, 0};
  // One range over all three axes together, not a diagonal: the largest value is the eye's z of
  // 10, the smallest is 0.
  EXPECT_EQ(nmox::sceneExtent(eye, target), 10.0);
  GEN3D* decor = boxed(testkit::unitCube(), {-5, 0, 0, 1, 0, 1});
  GEN3D* decorList[] = {decor};
  // The window only borrows this local array. Pointer and count are reset before the test ends, as
  // the array is gone after that.
  window_->decor = decorList;
  window_->decorCount = 1;
  // The decor's x minimum of -5 widens the range to 10 - (-5) = 15.
  EXPECT_EQ(nmox::sceneExtent(eye, target), 15.0);
  decor->status &= ~kStatusVisible;
  EXPECT_EQ(nmox::sceneExtent(eye, target), 10.0);
  window_->decor = nullptr;
  window_->decorCount = 0;
  Free_GEN3D(decor);
  // A box reaching past the float range counts up to it.
  add(boxed(testkit::unitCube(), {-FLT_MAX, FLT_MAX, 0, 1, 0, 1}));
  // The difference must be taken in double: FLT_MAX - (-FLT_MAX) is finite there but overflows to
  // infinity in float.
  EXPECT_EQ(nmox::sceneExtent(eye, target), 2.0 * FLT_MAX);
}

// Two shapes in a group: one group of two meshes, two 3D objects, materials
// of the same name for the same face count, the light at the eye though
// the scene has none, and names that go on counting in the next export.
TEST_F(NmoTest, GroupOfTwoShapesAndNamesThatRunOn) {
  GEN3D* group = add(testkit::groupOf({testkit::unitCube(), testkit::unitCube()}), "Pair");
  const Dump first = exportDump({group});
  const std::vector<const DumpObject*> meshes = meshesInOrder(first);
  ASSERT_EQ(meshes.size(), 2u);
  ASSERT_EQ(first.ofKind("group").size(), 1u);
  const DumpObject& g = *first.ofKind("group")[0];
  EXPECT_EQ(g.ids("members"), (std::vector<int>{meshes[0]->id, meshes[1]->id}));
  EXPECT_EQ(first.lists.at(0).size(), 2u);
  const std::vector<const DumpObject*> materials = first.ofKind("material");
  ASSERT_EQ(materials.size(), 2u);
  // Six square sides cut into two triangles each make 12 faces.
  EXPECT_EQ(materials[0]->name, "Material12");
  EXPECT_EQ(materials[1]->name, "Material12");
  const POINT3D eye = toFile(currentView().eye);
  EXPECT_EQ(first.named("KyrelLight")->num("position", 0), eye.x);
  EXPECT_EQ(first.named("KyrelLight")->num("position", 2), eye.z);

  const Dump second = exportDump({group});
  const std::vector<const DumpObject*> again = meshesInOrder(second);
  ASSERT_EQ(again.size(), 2u);
  // The same group again, yet its meshes go on from the last serial: if the first export ended at
  // 4, this one starts at 5. The group counter runs on separately in the same way.
  EXPECT_EQ(serial(again[0]->name), serial(meshes[1]->name) + 1);
  EXPECT_EQ(serial(second.ofKind("group").at(0)->name), serial(g.name) + 1);
}

TEST_F(NmoTest, NestedGroupsHangBelowTheirParentAndCurvesInGroupsAreMeshes) {
  // Covers the cases of a walk in one scene: a curve in an inner group, a light beside it in the
  // outer group, and a curve at the top level.
  GEN3D* inner = testkit::groupOf({testkit::unitCube(), testkit::circle(6, 5)});
  GEN3D* outer = add(testkit::groupOf({inner, New_SPOT3D(1), testkit::openBox()}), "Outer");
  GEN3D* loose = add(testkit::polyline(4), "Loose");
  std::string said;
  const Dump dump = exportDump({outer, loose}, &said);
  // The loose polyline is the one left out, the circle the one kept as points. The light in the
  // group is not mentioned.
  EXPECT_EQ(said,
            "1 curve left out and 1 in a group kept as its points alone: the Virtools format holds only shapes "
            "(meshes and surfaces)");
  // The expected scene needs the list that was exported, in the same order, since only these two
  // objects were handed over.
  ARRAY exported = arrayAddEntry(arrayAddEntry(nullptr, outer), loose);
  EXPECT_TRUE(matchesScene(dump, expectedScene(exported)));
  Free(exported);
  const std::vector<const DumpObject*> groups = dump.ofKind("group");
  ASSERT_EQ(groups.size(), 2u);
  ASSERT_EQ(dump.lists.at(3).size(), 2u);
  // The list follows the order of completion, so the inner group stands first, while the serials
  // follow the order of making, which gives the outer one the lower number.
  const DumpObject* innerGroup = dump.byId(dump.lists[3][0]);
  const DumpObject* outerGroup = dump.byId(dump.lists[3][1]);
  EXPECT_EQ(serial(outerGroup->name) + 1, serial(innerGroup->name)) << "the parent is made first";
  EXPECT_EQ(outerGroup->ids("members").at(0), innerGroup->id);
  const std::vector<const DumpObject*> meshes = meshesInOrder(dump);
  ASSERT_EQ(meshes.size(), 3u);
  EXPECT_EQ(meshes[1]->faces.size(), 0u) << "the circle: points, no faces";
}

// One material case: the object's colour, whether render parameters are set for it, and the values
// the dump should then hold.
struct MaterialRow {
  const char* name;
  uint8_t rgb[3];
  bool params;
  float power, ambient, diffuse[3];
};

// Colours are divided by 255: 51, 102, 255 give 0.2, 0.4, 1. In the last row the render parameters
// win over the black object colour, so it does not turn light grey; ambient 25.5 becomes 0.1,
// diffuse 127.5 becomes 0.5, and the power of 40 is not scaled.
const MaterialRow kMaterials[] = {
    {"ObjectColour", {51, 102, 255}, false, 0.2f, 0.2f, {51 / 255.0f, 102 / 255.0f, 1}},
    {"BlackIsLightGrey", {0, 0, 0}, false, 0.2f, 0.2f, {0.8f, 0.8f, 0.8f}},
    {"RenderParameters", {0, 0, 0}, true, 40, 25.5f / 255, {1, 0.5f, 0}},
};

class NmoMaterialTest : public NmoTest, public ::testing::WithParamInterface<MaterialRow> {};

TEST_P(NmoMaterialTest, ColoursOfTheMaterial) {
  const MaterialRow& row = GetParam();
  GEN3D* cube = add(testkit::unitCube(), "Cube", row.rgb[0], row.rgb[1], row.rgb[2]);
  if (row.params) {
    RENDU_PARAMS p{};
    for (float& c : p.ambient) c = 25.5f;
    p.diffuse[0] = 255;
    p.diffuse[1] = 127.5f;
    p.specularCoef = 40;
    // Tied to the object by its id, so the object must be added first. TearDown clears the
    // parameters again.
    kyrelhost::setRenderParams(cube->id, p);
  }
  const Dump dump = exportDump({cube});
  const DumpObject& m = *dump.ofKind("material").at(0);
  // The float comparison allows for rounding in the division by 255; the fixed values at the end
  // are compared exactly.
  EXPECT_FLOAT_EQ(m.num("power"), row.power);
  for (size_t c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(m.num("ambient", c), row.ambient) << c;
    EXPECT_FLOAT_EQ(m.num("diffuse", c), row.diffuse[c]) << c;
  }
  EXPECT_EQ(m.num("diffuse", 3), 1.0f);
  EXPECT_EQ(m.num("shade-mode"), 2.0f);
}

INSTANTIATE_TEST_SUITE_P(Materials, NmoMaterialTest, ::testing::ValuesIn(kMaterials),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Failures --------------------------------------------------------------------------------

TEST_F(NmoTest, FailedStartShowsTheBoxRaisesTheAlertAndExportsNothing) {
  GEN3D* cube = add(testkit::unitCube());
  kyrelck::ckRecordCalls(true);
  kyrelck::ckFailCall("CKInit");
  ::testing::internal::CaptureStderr();
  const kyrelhost::RunReport report = run({cube}, dir_.path("out.nmo"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  EXPECT_TRUE(report.returned);
  EXPECT_EQ(report.openResult, 0);
  EXPECT_NE(err.find("Kyrel2Nemo: Problèmes initialisation CK \n\n verifier que les DLLs vx3D_D3D"),
            std::string::npos)
      << err;
  EXPECT_TRUE(dir_.names().empty());
  // The whole sequence is checked here: after a failed start no list is made and CKEnd is not
  // called, as there is no started layer to end.
  EXPECT_EQ(foldedOperations(kyrelck::ckCallLog()),
            (std::vector<std::string>{"CKParseRenderDll", "GetRenderEngineCount", "CKErrorToString", "CKInit",
                                      "MessageBoxA", "CKErrorToString"}));
}

// What stands at the output path: the dump goes only over a new path or a
// regular file (through a link, keeping its mode), and everything else is
// refused with its reason, left as it was.
struct HostileOutputRow {
  const char* name;
  std::string file;
  // A plain function pointer, so the lambdas in the table can capture nothing and get all they
  // need from the path.
  bool (*make)(const std::string& path);  // false: cannot be made here
  const char* refusal;                    // null: written
  mode_t mode;                            // of the written file, when written
};

bool makeFile(const std::string& path, mode_t mode) {
  // The stream is a temporary and closes at the end of the statement, before the mode is set.
  // chmod is used because it is not subject to the umask, unlike the mode of a newly made file.
  std::ofstream(path) << "old";
  return chmod(path.c_str(), mode) == 0;
}

// The last two rows sit on either side of the limit: NAME_MAX - 4 letters and ".nmo" fill a name
// exactly, one letter more is refused. Rows with mode 0 have no mode checked.
const HostileOutputRow kHostileOutputs[] = {
    {"Fifo", "out.nmo", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }, "not a regular file", 0},
    {"Socket", "out.nmo",
     [](const std::string& p) {
       const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       // The path must leave room for its closing zero in sun_path. A temporary folder with a long
       // path gives false here, and the test is skipped.
       if (fd < 0 || p.size() >= sizeof address.sun_path) return false;
       std::memcpy(address.sun_path, p.c_str(), p.size());
       // bind makes the socket's entry in the file system, and that entry stays after the
       // descriptor is closed.
       const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
       close(fd);
       return bound;
     },
     "not a regular file", 0},
    {"Device", "out.nmo", [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
     "not a regular file", 0},
    {"LinkToADevice", "out.nmo", [](const std::string& p) { return symlink("/dev/null", p.c_str()) == 0; },
     "not a regular file", 0},
    {"Directory", "out.nmo", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }, "Is a directory", 0},
    {"PrivateFileKeepsItsMode", "out.nmo", [](const std::string& p) { return makeFile(p, 0600); }, nullptr, 0600},
    {"LinkedFileIsWrittenThroughTheLink", "out.nmo",
     [](const std::string& p) { return makeFile(p + ".real", 0640) && symlink((p + ".real").c_str(), p.c_str()) == 0; },
     nullptr, 0640},
    {"LongestName", std::string(NAME_MAX - 4, 'n') + ".nmo", [](const std::string&) { return true; }, nullptr, 0},
    {"NameTooLong", std::string(NAME_MAX - 3, 'n') + ".nmo", [](const std::string&) { return true; },
     "File name too long", 0},
};

class NmoHostileOutputTest : public NmoTest, public ::testing::WithParamInterface<HostileOutputRow> {};

TEST_P(NmoHostileOutputTest, WritesOrRefusesWithTheReason) {
  const HostileOutputRow& row = GetParam();
  const std::string path = dir_.path(row.file);
  // Some kinds need rights the user may not have, such as mknod for a device; those cases are
  // skipped, not failed.
  if (!row.make(path)) GTEST_SKIP() << "cannot make it here";
  struct stat before{};
  // lstat looks at a link itself and not at what it points to. When nothing can be found at the
  // path, before stays all zero.
  lstat(path.c_str(), &before);
  GEN3D* cube = add(testkit::unitCube());
  const kyrelhost::RunReport report = run({cube}, path);
  if (row.refusal) {
    ASSERT_EQ(report.alerts.size(), 1u);
    EXPECT_NE(report.lastError.find(row.refusal), std::string::npos) << report.lastError;
    struct stat after{};
    // A name that is too long cannot be looked up either, so lstat fails and after stays zero like
    // before. In the other cases st_mode includes the kind of file, so a pipe replaced by a
    // regular file would show.
    EXPECT_EQ(lstat(path.c_str(), &after), row.name == std::string("NameTooLong") ? -1 : 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    return;
  }
  EXPECT_TRUE(report.alerts.empty()) << report.lastError;
  Dump dump;
  EXPECT_TRUE(walkDump(exporttest::readFile(path), dump));
  struct stat written{};
  // stat follows a link, so for the linked row this is the mode of the real file.
  ASSERT_EQ(stat(path.c_str(), &written), 0);
  if (row.mode) {
    // The mask drops the bits for the kind of file and leaves the permissions with the set-id and
    // sticky bits.
    EXPECT_EQ(written.st_mode & 07777, row.mode);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, NmoHostileOutputTest, ::testing::ValuesIn(kHostileOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

// A write the file system cuts short (the file size limit) keeps the old
// file and says why.
TEST_F(NmoTest, ShortWriteKeepsTheOldFileAndSaysWhy) {
  const std::string path = dir_.path("out.nmo");
  std::ofstream(path) << "old";
  GEN3D* cube = add(testkit::unitCube());
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default a write past the limit ends the process with SIGXFSZ. With the signal ignored the
  // write fails with "File too large", which is the message looked for below.
  const sighandler_t signalSaved = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so the process may raise it again afterwards. The old file is
  // written before this.
  small.rlim_cur = 16;
  setrlimit(RLIMIT_FSIZE, &small);
  const kyrelhost::RunReport report = run({cube}, path);
  // Put back right after the run and before any assertion, since a failed ASSERT returns at once
  // and would leave the limit on for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, signalSaved);
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_NE(report.lastError.find("File too large"), std::string::npos) << report.lastError;
  EXPECT_EQ(exporttest::readFile(path), "old");
  // The old file is the only entry, so no half-written helper file is left beside it either.
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"out.nmo"});
}

TEST_F(NmoTest, MissingSaveLeavesTheLayerUntouched) {
  kyrelck::ckRecordCalls(true);
  // Gives the shapes but no path to save to. The arguments are checked before the layer is
  // started, so the log stays empty and there is nothing to end.
  const kyrelhost::RunReport report = kyrelhost::runPlugin(tool_, "shapes=[]");
  EXPECT_EQ(report.openResult, kOpenMissingArgument);
  EXPECT_FALSE(report.returned);
  EXPECT_TRUE(kyrelck::ckCallLog().empty());
}

TEST_F(NmoTest, WithoutWindowTheMissingSceneIsAlertedAndTheLayerEnded) {
  WINDOW3D* saved = gWindow;
  gWindow = nullptr;
  kyrelck::ckRecordCalls(true);
  const kyrelhost::RunReport report = exporttest::runExport(tool_, dir_.path("out.nmo"));
  // Restored before the first assertion, as a failed ASSERT would otherwise leave the process
  // without a window.
  gWindow = saved;
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  EXPECT_TRUE(report.returned);
  EXPECT_TRUE(dir_.names().empty());
  // The layer is already started when the missing scene is noticed, so this way out has to end it
  // as well.
  EXPECT_EQ(kyrelck::ckCallLog().back(), "CKEnd");
}

// A layer call that fails, at any point of the export: alert 5635, the
// file at the path kept, the layer ended so that the next export works.
struct LayerFailureRow {
  const char* name;
  const char* operation;
  // Which call of the operation fails, counted from 1.
  int occurrence;
};

// The numbers fit an export of one group of two shapes. The second mesh, member or 3D object fails
// after a first has succeeded; the second CreateCK3dEntity is the camera's target, after the
// light's; the fourth SaveObjects is the group list.
const LayerFailureRow kLayerFailures[] = {
    {"ObjectList", "CreateCKObjectArray", 3},
    {"Mesh", "CreateCKMesh", 2},
    {"VertexCount", "CKMesh::SetVertexCount", 1},
    {"FaceCount", "CKMesh::SetFaceCount", 1},
    {"Material", "CreateCKMaterial", 1},
    {"Group", "CreateCKGroup", 1},
    {"GroupMember", "CKGroup::AddObject", 2},
    {"MeshListInsert", "CKObjectArray::InsertRear", 1},
    {"Object", "CreateCK3dObject", 2},
    {"Light", "CreateCKTargetLight", 1},
    {"CameraTarget", "CreateCK3dEntity", 2},
    {"Camera", "CreateCKTargetCamera", 1},
    {"File", "CreateCKFile", 1},
    {"StartSave", "CKFile::StartSave", 1},
    {"GroupListSave", "CKFile::SaveObjects", 4},
    {"EndSave", "CKFile::EndSave", 1},
};

class NmoLayerFailureTest : public NmoTest, public ::testing::WithParamInterface<LayerFailureRow> {};

TEST_P(NmoLayerFailureTest, AlertsKeepsTheFileAndEndsTheLayer) {
  GEN3D* group = add(testkit::groupOf({testkit::unitCube(), testkit::openBox()}), "Pair");
  const std::string path = dir_.path("out.nmo");
  std::ofstream(path) << "old";
  kyrelck::ckRecordCalls(true);
  kyrelck::ckFailCall(GetParam().operation, GetParam().occurrence);
  const kyrelhost::RunReport report = run({group}, path);
  ASSERT_EQ(report.alerts.size(), 1u);
  EXPECT_EQ(report.alerts[0].message, kMsgExportFailed);
  EXPECT_FALSE(report.lastError.empty());
  EXPECT_TRUE(report.returned);
  EXPECT_EQ(exporttest::readFile(path), "old");
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"out.nmo"});
  EXPECT_EQ(kyrelck::ckCallLog().back(), "CKEnd");
  // Exports again without disarming the failure, so the armed failure must strike one occurrence
  // and no later one. Both meshes coming out shows that nothing of the broken run stands in the
  // way.
  EXPECT_EQ(exportDump({group}).ofKind("mesh").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Calls, NmoLayerFailureTest, ::testing::ValuesIn(kLayerFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Every allocation fails once the writer has started (the layer started and
// its lists made by then): armed by the progress display the writer opens.
void failFromNowInitWait(int, int, int, int) { geokernTestFailAllocFrom(1); }

// Out of memory in the writer: the fatal error unwinds the run, and the
// lists are deleted and the layer ended all the same, so the next export
// works.
TEST_F(NmoTest, FatalErrorInTheWriterStillEndsTheLayer) {
  GEN3D* cube = add(testkit::unitCube());
  const std::string path = dir_.path("out.nmo");
  const KRUN_InitWait saved = _KRUN_InitWait;
  // The writer calls this hook when it opens its progress display, so memory runs out from there
  // on and not already while the layer is being started.
  _KRUN_InitWait = failFromNowInitWait;
  kyrelck::ckRecordCalls(true);
  const kyrelhost::RunReport report = run({cube}, path);
  _KRUN_InitWait = saved;
  // 0 lets allocations succeed again. It comes before the log is copied and the second export is
  // run.
  geokernTestFailAllocFrom(0);
  EXPECT_EQ(report.outcome, kyrelhost::ToolOutcome::FatalError);
  const std::vector<std::string> log = kyrelck::ckCallLog();
  ASSERT_FALSE(log.empty());
  // Creations and deletions must balance even though the fatal error leaves the writer without a
  // normal return.
  EXPECT_EQ(linesOf(log, "DeleteCKObjectArray").size(), linesOf(log, "CreateCKObjectArray").size());
  EXPECT_EQ(log.back(), "CKEnd");
  EXPECT_TRUE(dir_.names().empty());
  EXPECT_EQ(exportDump({cube}).ofKind("mesh").size(), 1u);
}

// Facets of fewer than three corners have no face to give; a larger one
// gives its first three corners.
TEST(NmoMeshTest, FacetsOfFewerThanThreeCornersAreLeftOut) {
  // This test has no fixture, so it ends whatever state the layer may be in, starts it afresh, and
  // switches recording off and ends the layer itself at the close.
  kyrelck::CKEnd();
  ASSERT_EQ(kyrelck::CKInit(nullptr, 0, 3), kyrelck::kCkOk);
  POINT3D points[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Four facets, each led by its count: 0 1 2, then 1 2, then 3 alone, then 3 2 1 0. That makes 4
  // + 3 + 2 + 5 = 14 numbers, the facetLen set below.
  int32_t facets[] = {3, 0, 1, 2, 2, 1, 2, 1, 3, 4, 3, 2, 1, 0};
  EXPORT_MESH source{};
  source.points = points;
  source.pointCount = 4;
  source.facets = facets;
  source.facetCount = 4;
  source.facetLen = int32_t(std::size(facets));
  kyrelck::CKMesh* mesh = kyrelck::CreateCKMesh("m");
  kyrelck::ckRecordCalls(true);
  ASSERT_TRUE(nmox::fillMesh(mesh, source));
  EXPECT_EQ(mesh->GetFaceCount(), 2);
  const std::vector<std::string>& log = kyrelck::ckCallLog();
  EXPECT_TRUE(logHas(log, "CKMesh::SetFaceVertexIndex \"m\" 0 2 1 0"));
  // The four-cornered facet is the fourth in the source but gets face index 1, since the skipped
  // facets take no number. Its first corners 3 2 1 come out as 1 2 3.
  EXPECT_TRUE(logHas(log, "CKMesh::SetFaceVertexIndex \"m\" 1 1 2 3"));
  kyrelck::ckRecordCalls(false);
  kyrelck::CKEnd();
}

// ---- End to end ------------------------------------------------------------------------------

// A fresh process: the first export names its meshes from KyrelNemo0; the
// whole dump equals the golden file.
TEST(NmoKyrelTest, KyrelExportWritesTheSampleSceneDump) {
  TempDir dir;
  // Run as a process of its own because the name counters belong to the module: within this test
  // program earlier exports would already have moved them on, and the text could not equal a fixed
  // file.
  const exporttest::KyrelRun run = exporttest::kyrelExport(dir, "--quiet --tool nmox scene.nmo");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "scene.nmo\n");  // listed as the user named it
  EXPECT_EQ(dir.names(), std::vector<std::string>{"scene.nmo"});
  const std::string text = exporttest::readFile(dir.path("scene.nmo"));
  Dump dump;
  ASSERT_TRUE(walkDump(text, dump));
  EXPECT_NE(dump.named("KyrelNemo0"), nullptr);
  EXPECT_NE(dump.named("KyrelGroup0"), nullptr);
  EXPECT_TRUE(exporttest::matchesGolden(text, KYREL_GOLDEN_DIR "/sample.nmo"));
}

}  // namespace

namespace {

// Every sample scene through `kyrel export`: a dump the walker reads whole.
class NmoSampleTest : public ::testing::TestWithParam<std::string> {};

// Checks only the form of each dump, that is the header, counts, order of references and the end
// line. Whether the contents fit the scene is checked by the NmoTest cases above.
TEST_P(NmoSampleTest, WritesAWholeDump) {
  TempDir dir;
  for (const std::string& file : exporttest::exportSample(dir, GetParam(), "s.nmo", {exporttest::kCurvesRefused})) {
    Dump dump;
    EXPECT_TRUE(walkDump(exporttest::readFile(file), dump)) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, NmoSampleTest, ::testing::ValuesIn(exporttest::sampleNames()),
                         exporttest::sampleParamName);

}  // namespace
