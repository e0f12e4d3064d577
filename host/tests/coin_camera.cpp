/*
 * Finds where Coin's camera puts points in a picture, and writes the coloured box scene to try it
 * on. The scene text is parsed into a node tree, the path to its last camera is searched out, and
 * a view volume is built in the camera's own frame. That volume is then moved by the
 * transformations along the path, and each point is projected through it into pixels.
 */
#include "coin_camera.h"

#include <Inventor/SbLinear.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPath.h>
#include <Inventor/VRMLnodes/SoVRMLViewpoint.h>
#include <Inventor/actions/SoGetMatrixAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodekits/SoNodeKit.h>
#include <Inventor/nodes/SoCamera.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cmath>
#include <sstream>

namespace coincamera {

SoPath* lastOf(SoNode* root, SoType type) {
  SoSearchAction search;
  search.setType(type, TRUE);
  search.setInterest(SoSearchAction::LAST);
  // Also reaches nodes that a normal traversal would pass over, such as the unchosen children of a
  // switch.
  search.setSearchingAll(TRUE);
  search.apply(root);
  SoPath* path = search.getPath();
  // The search action lets go of its path when it is destroyed on return, so the path needs a
  // reference of its own, which the caller must release.
  if (path) path->ref();
  return path;
}

SoSeparator* readScene(const std::string& text) {
  SoDB::init();
  SoNodeKit::init();
  SoInput in;
  in.setBuffer(text.data(), text.size());
  return SoDB::readAll(&in);
}

namespace {

// The view volume of the camera at the path's tail in the camera's own
// frame, as Coin draws it in a picture of the aspect.
SbViewVolume ownVolume(SoNode* node, float aspect) {
  SbViewVolume volume;
  if (node->isOfType(SoCamera::getClassTypeId())) {
    volume = static_cast<SoCamera*>(node)->getViewVolume(aspect);
    // Coin's default viewport mapping widens a portrait picture's volume,
    // so the angle or height spans its width.
    if (aspect < 1) volume.scale(1 / aspect);
    return volume;
  }
  const auto* viewpoint = static_cast<SoVRMLViewpoint*>(node);
  float angle = viewpoint->fieldOfView.getValue();
  // The angle passed on is the vertical one, so a portrait picture needs it widened. At 90 degrees
  // and aspect 0.5, tan 45 / 0.5 = 2 gives about 127 degrees upright, which leaves 90 across the
  // width.
  if (aspect < 1) angle = 2 * std::atan(std::tan(angle / 2) / aspect);
  volume.perspective(angle, aspect, 0.01f, 1e6f);
  volume.rotateCamera(viewpoint->orientation.getValue());
  volume.translateCamera(viewpoint->position.getValue());
  return volume;
}

}  // namespace

CoinView coinView(const std::string& text, int width, int height, const std::vector<Vec>& points) {
  CoinView view;
  SoSeparator* root = readScene(text);
  if (!root) return view;
  // Held before any action runs, since an action's own passing reference would otherwise free the
  // tree when released.
  root->ref();
  SoPath* path = lastOf(root, SoCamera::getClassTypeId());
  // Tried only when no Inventor camera exists, so such a camera wins even over a later Viewpoint.
  if (!path) path = lastOf(root, SoVRMLViewpoint::getClassTypeId());
  if (path) {
    view.found = true;
    SoGetMatrixAction matrix{SbViewportRegion(short(width), short(height))};
    matrix.apply(path);
    SbViewVolume volume = ownVolume(path->getTail(), float(width) / float(height));
    volume.transform(matrix.getMatrix());
    const SbVec3f eye = volume.getProjectionPoint(), way = volume.getProjectionDirection();
    view.parallel = volume.getProjectionType() != SbViewVolume::PERSPECTIVE;
    for (int k = 0; k < 3; ++k) view.eye[size_t(k)] = eye[k], view.way[size_t(k)] = way[k];
    for (const Vec& p : points) {
      const SbVec3f at{float(p[0]), float(p[1]), float(p[2])};
      Spot spot;
      // Tests only the side of the eye's plane: a shown point may still fall outside the picture.
      spot.shown = view.parallel || (at - eye).dot(way) > 0;
      SbVec3f s;
      volume.projectToScreen(at, s);
      spot.x = double(s[0]) * width;
      // Projected y runs from 0 at the bottom to 1 at the top, so 0.75 in a picture 200 high
      // becomes row 50.
      spot.y = (1 - double(s[1])) * height;
      view.spots.push_back(spot);
    }
    path->unref();
  }
  root->unref();
  return view;
}

namespace {

std::string number(double v) {
  std::ostringstream text;
  // Nine significant digits bring any float back unchanged.
  text.precision(9);
  text << v;
  return text.str();
}

}  // namespace

std::string markerScene(bool vrml, const std::string& camera, double scale) {
  // The camera text goes ahead of the boxes because an Inventor camera affects only what is
  // traversed after it.
  std::string text = vrml ? "#VRML V2.0 utf8\n" + camera + "\n" : "#Inventor V2.1 ascii\nSeparator {\n" + camera + "\n";
  const auto box = [&](const Vec& at, const std::array<int, 3>& rgb, double side) {
    const std::string place = number(at[0] * scale) + " " + number(at[1] * scale) + " " + number(at[2] * scale);
    const std::string colour = std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]);
    const std::string s = number(side * scale);
    if (vrml)
      text += "Transform { translation " + place + " children Shape { appearance Appearance { material Material { "
              "diffuseColor " + colour + " } } geometry Box { size " + s + " " + s + " " + s + " } } }\n";
    else
      text += "Separator { Translation { translation " + place + " } Material { diffuseColor " + colour +
              " } Cube { width " + s + " height " + s + " depth " + s + " } }\n";
  };
  box({0, 0, 0}, {1, 1, 1}, 2);
  for (const Marker& m : kMarkers) box(m.at, m.rgb, 1);
  if (!vrml) text += "}\n";
  return text;
}

}  // namespace coincamera
