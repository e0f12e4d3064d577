// What the VRML and Open Inventor plug-ins' tests share: runs of a
// plug-in, the objects of a window counted through groups, and Coin's
// reading of a written file.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "geokern/object.h"
#include "geokern/window.h"
#include "kyrelhost/plugins.h"

namespace scenefiletest {

// Runs the tool with "open" = path.
kyrelhost::RunReport runOpen(int tool, const std::string& path);
// Runs the tool with "save" = path, the more command text, and the dialog
// item hits.
kyrelhost::RunReport runSave(int tool, const std::string& path, std::vector<int> dialogItems = {},
                             const std::string& more = "");

// The shapes and curves of a window's scene, groups entered.
struct SceneCount {
  int shapes = 0, curves = 0, points = 0, facets = 0;
  BOX box{};
};
// NURBS-backed objects left out unless withNurbs.
SceneCount countScene(WINDOW3D* window, bool withNurbs = true);
// The leaves (shapes and curves) of the window's scene, in order.
std::vector<REP3D*> sceneLeaves(WINDOW3D* window);

// The file has been read by Coin without an error (messages when not).
::testing::AssertionResult coinReads(const std::string& path);

// Shapes, curves, points and facets equal, boxes within tolerance.
::testing::AssertionResult sameScene(const SceneCount& a, const SceneCount& b, float tolerance);

// The views every written file is checked under: the framed one, along
// -z and +z, and one whose up vector lies along the view.
struct ViewCase {
  const char* name;
  POINT3D eye, target, up;
};
std::vector<ViewCase> viewCases(const VIEW3D& framed);

// Every file of a corpus folder (its SOURCES.tsv: file, source, licence,
// size, what Coin says of it) read by the tool in a fresh window: a file
// Coin reads imports, with a shape when Coin counts triangles; a file
// Coin refuses gives the read-failed alert and leaves the scene empty.
void checkCorpus(int tool, const std::string& folder);

// A hostile file and a text of the reason it is refused with.
struct RefusedFile {
  const char* file;
  const char* says;
};
// Every file of the folder is a row, and the tool's import of each fails
// with the read-failed alert and its reason, leaving the scene empty.
void checkRefused(int tool, const std::string& folder, std::initializer_list<RefusedFile> files);

void writeText(const std::string& path, const std::string& text);

// A child process that meets a scene as plain Coin does, body run in it:
// its error output dropped, a fault ending it at once (unreported by a
// sanitizer), ended after seconds, status 0 when body returns.  The
// child's pid, negative when none was made.
pid_t forkPlainCoin(const std::function<void()>& body, unsigned seconds);

// Whether the tool's import of the file ends without a fault in such a
// child: a scene Coin may crash on goes there first, so that a check
// letting it through fails naming the scene instead of ending the test
// binary before any case says what failed.
bool importEndsInAChild(int tool, const std::string& path);

// How often needle occurs in text.
int count(const std::string& text, const std::string& needle);

// A test with a window, a temporary directory that is also the
// application directory of the preference files, and the plug-in's DEF
// names as loaded.
class SceneFileTest : public ::testing::Test {
 protected:
  SceneFileTest();
  ~SceneFileTest() override;
  exporttest::TempDir dir_;
  exporttest::TempDir app_;
  testkit::WindowScope window_;

 private:
  std::string savedApp_;
};

}  // namespace scenefiletest
