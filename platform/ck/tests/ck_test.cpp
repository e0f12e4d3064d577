// The scene-object layer: the context's life, the values and order the call
// log records, refused indices, the dump's content, and saves that fail
// without touching the file already at the path.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kyrelck/ck.h"

namespace {

using namespace kyrelck;
namespace fs = std::filesystem;

// These tests drive the calls of kyrelck/ck.h and check their results, the recorded call log and
// the exact bytes of saved files. CkTest gives each of its tests a newly started context, a
// temporary directory and a save helper that runs the file calls in their required order. Two
// parameterized suites build on it, one with a table of refused mesh calls and one with a table of
// save steps made to fail. The context, the log switch and the injected failure outlive a test
// object, so the fixture resets them before and after.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh context and an empty directory for each test; the call log on.
class CkTest : public ::testing::Test {
 protected:
  // A pending injected failure has to be cleared before CKInit, or one set for "CKInit" would stop
  // the fixture here. The result of CKEnd is ignored because there may be no context to end.
  // Recording goes on last, which keeps the set-up calls out of the log that a test compares.
  void SetUp() override {
    CKEnd();
    ckFailCall(nullptr);
    ASSERT_EQ(CKInit(GetDesktopWindow(), 0, 3), kCkOk);
    std::string pattern = (fs::temp_directory_path() / "kyrel-ck-XXXXXX").string();
    // mkdtemp overwrites the X characters in the string's own buffer, so pattern holds the real
    // directory name only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ckRecordCalls(true);
  }
  void TearDown() override {
    ckRecordCalls(false);
    ckFailCall(nullptr);
    // A test may already have ended the context itself, so the result is not checked.
    CKEnd();
    fs::remove_all(dir_);
  }
  // Returns a temporary string: a c_str() taken from it is good only until the end of the full
  // expression that calls it.
  std::string path(const char* name) const { return (dir_ / name).string(); }
  // Directory iteration has no fixed order, so the result suits comparison with an empty list or a
  // single name, as the callers do.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    return out;
  }
  // Saves the lists to name with flags 0xFFFFFFFF; the first failing result.
  CkResult save(const char* name, std::initializer_list<CKObjectArray*> lists) {
    CKFile* file = CreateCKFile();
    // A null file is reported as an injected failure, which is the result the CreateFile row of
    // kSaveFailures expects.
    if (!file) return kCkErrInjected;
    CkResult r = file->StartSave(path(name).c_str(), 0xFFFFFFFF);
    // After a failure the loop still runs through the remaining lists but calls nothing, so r
    // keeps the first failing result.
    for (CKObjectArray* list : lists)
      if (r == kCkOk) r = file->SaveObjects(list, 0xFFFFFFFF);
    if (r == kCkOk) r = file->EndSave();
    // Reached after success and failure alike; CkSaveFailureTest looks for leftover files only
    // once this has run.
    DeleteCKFile(file);
    return r;
  }
  fs::path dir_;
};

// Uses plain TEST, without the fixture, because it needs to begin with no context; the first CKEnd
// removes one that an earlier test might have left. The refused second CKInit leaves the running
// context usable, as the mesh made after it shows. A null name reads back as an empty string.
TEST(CkContextTest, ObjectsLiveFromInitToEnd) {
  CKEnd();
  EXPECT_EQ(CreateCKMesh("m"), nullptr);
  EXPECT_EQ(CreateCKFile(), nullptr);
  EXPECT_EQ(CreateCKObjectArray(), nullptr);
  ASSERT_EQ(CKInit(nullptr, 0, 3), kCkOk);
  EXPECT_EQ(CKInit(nullptr, 0, 3), kCkErrAlreadyInitialised);
  CKMesh* mesh = CreateCKMesh(nullptr);
  ASSERT_NE(mesh, nullptr);
  EXPECT_STREQ(mesh->GetName(), "");
  EXPECT_EQ(mesh->id(), 1);
  EXPECT_EQ(CKEnd(), kCkOk);
  EXPECT_EQ(CKEnd(), kCkErrNotInitialised);
  ASSERT_EQ(CKInit(nullptr, 0, 3), kCkOk);
  EXPECT_EQ(CreateCKGroup("g")->id(), 1) << "ids start again in a new context";
  EXPECT_EQ(CKEnd(), kCkOk);
}

TEST_F(CkTest, CallLogKeepsValuesAndOrder) {
  CKMesh* mesh = CreateCKMesh("Nemo");
  mesh->SetVertexCount(3);
  const Vector p{1.5f, -2, 0.1f};
  mesh->SetVertexPosition(2, &p);
  mesh->SetFaceCount(1);
  mesh->SetFaceVertexIndex(0, 2, 1, 0);
  CKMaterial* material = CreateCKMaterial("Mat \"1\"");
  material->SetDiffuse(0.8f, 0.2f, 1, 1);
  mesh->SetFaceMaterial(0, material);
  CKTargetLight* light = CreateCKTargetLight("L");
  light->SetPosition(1, 2, 3);
  light->Orient(&p, &p, &p, nullptr, 0);
  EXPECT_EQ(GetRenderEngineCount(), 0);
  // An entry for a method names the class that declares it, so SetPosition on a light appears
  // under CK3dEntity, and arguments left to their defaults are logged too, here as "null 0".
  // Create entries hold the raw name, while method entries quote it and escape quotes inside: Mat
  // "1" becomes Mat \x221\x22. Floats appear in short form, 0.1f as 0.1.
  const std::vector<std::string> expected = {
      "CreateCKMesh Nemo",
      "CKMesh::SetVertexCount \"Nemo\" 3",
      "CKMesh::SetVertexPosition \"Nemo\" 2 1.5,-2,0.1",
      "CKMesh::SetFaceCount \"Nemo\" 1",
      "CKMesh::SetFaceVertexIndex \"Nemo\" 0 2 1 0",
      "CreateCKMaterial Mat \"1\"",
      "CKMaterial::SetDiffuse \"Mat \\x221\\x22\" 0.8 0.2 1 1",
      "CKMesh::SetFaceMaterial \"Nemo\" 0 \"Mat \\x221\\x22\"",
      "CreateCKTargetLight L",
      "CK3dEntity::SetPosition \"L\" 1 2 3 null 0",
      "CK3dEntity::Orient \"L\" 1.5,-2,0.1 1.5,-2,0.1 1.5,-2,0.1 null 0",
      "GetRenderEngineCount",
  };
  EXPECT_EQ(ckCallLog(), expected);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores. The lambdas in the table capture nothing, which lets them convert to this plain
// function pointer.
struct RefusalRow {
  const char* name;
  bool (*call)(CKMesh* mesh, CKMaterial* material);
};

// The rows count on the mesh built by the test, with three vertices and one face. Valid vertex
// indices are therefore 0 to 2 and the only valid face is 0, making vertex 3 and face 1 the first
// ones past the end.
const RefusalRow kRefusals[] = {
    {"NegativeVertexCount", [](CKMesh* m, CKMaterial*) { return m->SetVertexCount(-1); }},
    {"NegativeFaceCount", [](CKMesh* m, CKMaterial*) { return m->SetFaceCount(-1); }},
    {"VertexPastTheEnd", [](CKMesh* m, CKMaterial*) {
       const Vector v{9, 9, 9};
       return m->SetVertexPosition(3, &v);
     }},
    {"NullPosition", [](CKMesh* m, CKMaterial*) { return m->SetVertexPosition(0, nullptr); }},
    {"FacePastTheEnd", [](CKMesh* m, CKMaterial*) { return m->SetFaceVertexIndex(1, 0, 1, 2); }},
    {"CornerPastTheVertices", [](CKMesh* m, CKMaterial*) { return m->SetFaceVertexIndex(0, 0, 1, 3); }},
    {"NegativeCorner", [](CKMesh* m, CKMaterial*) { return m->SetFaceVertexIndex(0, -1, 1, 2); }},
    {"MaterialOfMissingFace", [](CKMesh* m, CKMaterial* mat) { return m->SetFaceMaterial(-1, mat); }},
};

// CkTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CkRefusalTest : public CkTest, public ::testing::WithParamInterface<RefusalRow> {};

// The mesh is compared through its dump, saved before and after the refused call. Both saves are
// asserted because readFile gives an empty string for a file it cannot open, and two missing files
// would compare equal.
TEST_P(CkRefusalTest, LeavesTheMeshAsItWas) {
  CKMesh* mesh = CreateCKMesh("m");
  CKMaterial* material = CreateCKMaterial("mat");
  ASSERT_TRUE(mesh->SetVertexCount(3));
  ASSERT_TRUE(mesh->SetFaceCount(1));
  ASSERT_TRUE(mesh->SetFaceVertexIndex(0, 0, 1, 2));
  CKObjectArray* list = CreateCKObjectArray();
  ASSERT_TRUE(list->InsertRear(mesh));
  ASSERT_EQ(save("before", {list}), kCkOk);
  EXPECT_FALSE(GetParam().call(mesh, material));
  ASSERT_EQ(save("after", {list}), kCkOk);
  EXPECT_EQ(readFile(dir_ / "after"), readFile(dir_ / "before"));
  DeleteCKObjectArray(list);
}

INSTANTIATE_TEST_SUITE_P(Calls, CkRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CkTest, RefusesNullsAndAGroupInItself) {
  CKGroup* group = CreateCKGroup("g");
  CKObjectArray* list = CreateCKObjectArray();
  EXPECT_FALSE(group->AddObject(nullptr));
  // Only direct membership in itself is refused; the dump test builds a cycle through a second
  // group and expects it to be accepted.
  EXPECT_FALSE(group->AddObject(group));
  EXPECT_FALSE(list->InsertRear(nullptr));
  EXPECT_FALSE(CreateCK3dObject("o")->SetCurrentMesh(nullptr));
  EXPECT_EQ(list->PositionFind(0), nullptr);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(group->memberCount(), 0);
  DeleteCKObjectArray(list);
}

// Every kind of object, references pointing back to earlier objects, a
// cycle of groups written once, escaped names, and one list line per call.
TEST_F(CkTest, DumpHoldsEachSavedObjectOnceAfterWhatItRefersTo) {
  // Ids follow creation order, and the expected text depends on them: mesh 1, material 2, object
  // 3, outer 4, inner 5, camera 6, target 7. Creating something earlier or in another order
  // changes the dump.
  CKMesh* mesh = CreateCKMesh("Tri");
  ASSERT_TRUE(mesh->SetVertexCount(3));
  const Vector a{0, 0, 0}, b{1, 0, 0}, c{0, 0.25f, -1};
  ASSERT_TRUE(mesh->SetVertexPosition(1, &b));
  ASSERT_TRUE(mesh->SetVertexPosition(2, &c));
  // Only face 0 is filled in. Its line "f 2 1 0 2" is three corners and then the material's id,
  // while the untouched face 1 is written as "f 0 0 0 0", with 0 for no material.
  ASSERT_TRUE(mesh->SetFaceCount(2));
  ASSERT_TRUE(mesh->SetFaceVertexIndex(0, 2, 1, 0));
  CKMaterial* material = CreateCKMaterial("Material1");
  material->SetPower(0.2f);
  material->SetAmbient(0.2f, 0.2f, 0.2f);
  material->SetDiffuse(1, 0.5f, 0, 1);
  material->SetShadeMode(2);
  ASSERT_TRUE(mesh->SetFaceMaterial(0, material));
  mesh->BuildNormals();
  CK3dObject* object = CreateCK3dObject("Tri");
  ASSERT_TRUE(object->SetCurrentMesh(mesh, 1));
  CKGroup* outer = CreateCKGroup("Out\\er\n");
  CKGroup* inner = CreateCKGroup("Inner");
  ASSERT_TRUE(outer->AddObject(inner));
  ASSERT_TRUE(inner->AddObject(mesh));
  ASSERT_TRUE(inner->AddObject(outer));
  CKTargetCamera* camera = CreateCKTargetCamera("Cam");
  CK3dEntity* target = CreateCK3dEntity("CamTarget");
  camera->SetPosition(0, 0, 10);
  target->SetPosition(0, 0, 0);
  camera->SetTarget(target);
  ASSERT_TRUE(camera->Orient(&c, &b, &a));
  camera->SetFrontPlane(2);
  camera->SetBackPlane(512.5f);
  camera->SetFov(0.5f);
  CKSetFileWriteMode(7);
  CKObjectArray* objects = CreateCKObjectArray();
  CKObjectArray* others = CreateCKObjectArray();
  ASSERT_TRUE(objects->InsertRear(object));
  ASSERT_TRUE(others->InsertRear(camera));
  ASSERT_TRUE(others->InsertRear(outer));
  ASSERT_EQ(save("scene.nmo", {objects, others}), kCkOk);
  // References are written first: object 3 needs mesh 1, which needs material 2, giving 2, 1, 3.
  // Camera 6 likewise follows its target 7. From group 4 the walk enters group 5, finds mesh 1
  // written and group 4 already begun, so 5 is written before 4 and names it by id alone. The list
  // lines keep only the ids that were inserted, in insertion order.
  const char* expected =
      "KYREL-CK-DUMP 1\n"
      "write-mode 7\n"
      "save-flags ffffffff\n"
      "object 2 material \"Material1\"\n"
      "power 0.2\nambient 0.2 0.2 0.2\ndiffuse 1 0.5 0 1\nshade-mode 2\n"
      "object 1 mesh \"Tri\"\n"
      "vertices 3\nv 0 0 0\nv 1 0 0\nv 0 0.25 -1\n"
      "faces 2\nf 2 1 0 2\nf 0 0 0 0\nnormals built\n"
      "object 3 3d-object \"Tri\"\n"
      "position 0 0 0\nmesh 1\n"
      "object 7 3d-entity \"CamTarget\"\n"
      "position 0 0 0\n"
      "object 6 target-camera \"Cam\"\n"
      "target 7\nposition 0 0 10\norientation 0 0.25 -1 1 0 0 0 0 0\n"
      "front-plane 2\nback-plane 512.5\nfov 0.5\n"
      "object 5 group \"Inner\"\n"
      "members 1 4\n"
      "object 4 group \"Out\\x5Cer\\x0A\"\n"
      "members 5\n"
      "list ffffffff 3\n"
      "list ffffffff 6 4\n"
      "end\n";
  EXPECT_EQ(readFile(dir_ / "scene.nmo"), expected);
  struct stat st;
  ASSERT_EQ(stat(path("scene.nmo").c_str(), &st), 0);
  // umask can be read only by setting it, so the old value is put back at once. With a mask of 022
  // the expected mode is 0644; a file left with mkstemp's 0600 would fail here.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  DeleteCKObjectArray(objects);
  DeleteCKObjectArray(others);
}

// No target is set, so the dump shows target 0. Write mode 0 shows that the 7 set in the previous
// test does not carry over into a new context.
TEST_F(CkTest, LightDumpsItsTargetAndSettings) {
  CKTargetLight* light = CreateCKTargetLight("L");
  light->SetType(2);
  light->SetHotSpot(3.14f);
  light->SetSpecularFlag(1);
  light->SetFallOff(3.14f);
  light->SetColor(180, 180, 180);
  light->SetRange(4000);
  light->Active(1);
  CKObjectArray* list = CreateCKObjectArray();
  ASSERT_TRUE(list->InsertRear(light));
  ASSERT_EQ(save("l", {list}), kCkOk);
  EXPECT_EQ(readFile(dir_ / "l"),
            "KYREL-CK-DUMP 1\nwrite-mode 0\nsave-flags ffffffff\n"
            "object 1 target-light \"L\"\ntarget 0\nposition 0 0 0\nlight-type 2\nhot-spot 3.14\nspecular 1\n"
            "fall-off 3.14\ncolor 180 180 180\nrange 4000\nactive 1\n"
            "list ffffffff 1\nend\n");
  DeleteCKObjectArray(list);
}

// A save that fails at any step leaves the file at the path as it was and
// no temporary file beside it.
struct SaveFailureRow {
  const char* name;
  const char* operation;
  // Counted from 1, starting at the ckFailCall that sets it.
  int occurrence;
  CkResult result;
};

// The SecondList row needs a save with at least two lists, which is why the test passes the same
// list twice.
const SaveFailureRow kSaveFailures[] = {
    {"StartSave", "CKFile::StartSave", 1, kCkErrInjected},
    {"FirstList", "CKFile::SaveObjects", 1, kCkErrInjected},
    {"SecondList", "CKFile::SaveObjects", 2, kCkErrInjected},
    {"EndSave", "CKFile::EndSave", 1, kCkErrInjected},
    {"CreateFile", "CreateCKFile", 1, kCkErrInjected},
};

class CkSaveFailureTest : public CkTest, public ::testing::WithParamInterface<SaveFailureRow> {};

TEST_P(CkSaveFailureTest, KeepsTheOldFile) {
  // The temporary stream closes at the end of this statement, so "old" is on disk before the save
  // starts.
  std::ofstream(path("scene.nmo")) << "old";
  CKObjectArray* list = CreateCKObjectArray();
  ASSERT_TRUE(list->InsertRear(CreateCKGroup("g")));
  // Set only after the list is built, so that the counted calls are those made by save.
  ckFailCall(GetParam().operation, GetParam().occurrence);
  EXPECT_EQ(save("scene.nmo", {list, list}), GetParam().result);
  EXPECT_EQ(readFile(dir_ / "scene.nmo"), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"scene.nmo"});
  EXPECT_EQ(save("scene.nmo", {list}), kCkOk) << "the seam fires once";
  DeleteCKObjectArray(list);
}

INSTANTIATE_TEST_SUITE_P(Steps, CkSaveFailureTest, ::testing::ValuesIn(kSaveFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// One file object goes through all the steps, so each refusal must leave it usable: after three
// refused starts a good StartSave still works, and a null list does not spoil the open save. A
// path ending in a slash is an invalid argument, while a missing directory is a write error. The
// second start is refused while the first is open and creates no other.nmo.
TEST_F(CkTest, SaveRefusesBadPathsAndStepsOutOfOrder) {
  CKObjectArray* list = CreateCKObjectArray();
  CKFile* file = CreateCKFile();
  EXPECT_EQ(file->SaveObjects(list, 0), kCkErrSaveOutOfOrder);
  EXPECT_EQ(file->EndSave(), kCkErrSaveOutOfOrder);
  EXPECT_EQ(file->StartSave(nullptr, 0), kCkErrInvalidArgument);
  EXPECT_EQ(file->StartSave((dir_.string() + "/").c_str(), 0), kCkErrInvalidArgument);
  EXPECT_EQ(file->StartSave(path("missing/scene.nmo").c_str(), 0), kCkErrCannotWrite);
  ASSERT_EQ(file->StartSave(path("scene.nmo").c_str(), 0), kCkOk);
  EXPECT_EQ(file->StartSave(path("other.nmo").c_str(), 0), kCkErrSaveOutOfOrder);
  EXPECT_EQ(file->SaveObjects(nullptr, 0), kCkErrInvalidArgument);
  ASSERT_EQ(file->EndSave(), kCkOk);
  EXPECT_EQ(file->EndSave(), kCkErrSaveOutOfOrder);
  DeleteCKFile(file);
  EXPECT_EQ(names(), std::vector<std::string>{"scene.nmo"});
  DeleteCKObjectArray(list);
}

// The file and list handles are deleted after the context has ended, so both calls must cope with
// that. The directory is checked last and must hold neither the target nor a temporary file.
TEST_F(CkTest, SaveStartedBeforeEndDoesNotOutliveTheContext) {
  CKObjectArray* list = CreateCKObjectArray();
  ASSERT_TRUE(list->InsertRear(CreateCKMesh("m")));
  CKFile* file = CreateCKFile();
  ASSERT_EQ(file->StartSave(path("scene.nmo").c_str(), 0), kCkOk);
  ASSERT_EQ(file->SaveObjects(list, 0), kCkOk);
  ASSERT_EQ(CKEnd(), kCkOk);
  EXPECT_EQ(file->EndSave(), kCkErrNotInitialised);
  DeleteCKFile(file);
  DeleteCKObjectArray(list);
  EXPECT_TRUE(names().empty());
}

TEST_F(CkTest, SeamFailsTheChosenOccurrenceOnly) {
  ckFailCall("CreateCKMesh", 2);
  EXPECT_NE(CreateCKMesh("a"), nullptr);
  EXPECT_EQ(CreateCKMesh("b"), nullptr);
  EXPECT_NE(CreateCKMesh("c"), nullptr);
  ckFailCall("CKInit");
  // The running context is ended first so that CKInit has no other reason to fail. The failed call
  // leaves no context behind, or the next one would return kCkErrAlreadyInitialised.
  CKEnd();
  EXPECT_EQ(CKInit(nullptr, 0, 3), kCkErrInjected);
  EXPECT_EQ(CKInit(nullptr, 0, 3), kCkOk);
}

TEST_F(CkTest, StartAndPlatformStandIns) {
  EXPECT_EQ(CKParseRenderDll(dir_.string().c_str()), kCkOk);
  EXPECT_EQ(CKParseRenderDll(path("missing").c_str()), kCkErrInvalidArgument);
  EXPECT_EQ(CKParseRenderDll(nullptr), kCkErrInvalidArgument);
  EXPECT_EQ(GetDesktopWindow(), nullptr);
  EXPECT_STREQ(CKErrorToString(kCkErrCannotWrite), "cannot write the file");
  EXPECT_STREQ(CKErrorToString(12345), "unknown result");
  ::testing::internal::CaptureStderr();
  // The message box returns the OK answer without waiting for a user and writes its caption and
  // text to stderr, so the capture has to begin before this call.
  EXPECT_EQ(MessageBoxA(nullptr, "text", "Caption", kMessageBoxOk), kMessageBoxAnswerOk);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Caption: text\n");
}

}  // namespace
