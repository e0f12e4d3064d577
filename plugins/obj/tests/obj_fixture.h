// What the OBJ plug-in's tests share: files written to order, the scene
// text the reader makes of a file, and counts over an imported scene.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "geokern/object.h"

namespace objtest {

void writeText(const std::string& path, const std::string& text);
// The reader's scene text of the file; empty, ok false, when it refused it.
std::string sceneText(const std::string& path, bool* ok = nullptr);
// How often needle occurs in text.
int count(const std::string& text, const std::string& needle);
// The text of the first "name [ ... ]" list at or after from, without
// blanks and the final comma ("0,1,2,-1").
std::string listAfter(const std::string& text, const std::string& name, size_t from = 0);

// Bounds xmin, xmax, ymin, ymax, zmin, zmax; empty: the largest float in
// the minima, its negative in the maxima.
using Bounds = std::array<float, 6>;
Bounds emptyBounds();
// The bounds grown by the object's points.
void growBounds(Bounds* bounds, const REP3D* object);

// The meshes and curves of the window's scene, groups opened.
std::vector<REP3D*> sceneShapes(WINDOW3D* window);
std::vector<REP3D*> sceneCurves(WINDOW3D* window);

}  // namespace objtest
