// Shapes of an imported scene in world coordinates, read back with Coin.
#include <Inventor/SbMatrix.h>
#include <Inventor/SoPath.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/elements/SoCoordinateElement.h>
#include <Inventor/nodes/SoIndexedLineSet.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/elements/SoProfileCoordinateElement.h>
#include <Inventor/nodes/SoNurbsCurve.h>
#include <Inventor/nodes/SoNurbsProfile.h>
#include <Inventor/nodes/SoNurbsSurface.h>
#include <Inventor/nodes/SoProfile.h>
#include <Inventor/nodes/SoPointSet.h>
#include <Inventor/nodes/SoSeparator.h>

#include <Inventor/nodes/SoVertexProperty.h>

#include "coin_check.h"
#include "iges/iges_global.h"
#include "iges_fixture.h"
#include "named_scene_text.h"
#include "sgbridge/writer.h"

namespace igestest {
namespace {

// The name of the innermost named node on the path: the writer's part.
std::string partOf(const SoPath* path) {
  // The path runs from the root to the shape, so the walk starts at its end and a name on the
  // shape itself wins over those of the groups around it. Without any name the part is an empty
  // string.
  for (int i = path->getLength() - 1; i >= 0; --i) {
    const SbName name = path->getNode(i)->getName();
    if (name.getLength() > 0) return name.getString();
  }
  return "";
}

constexpr int kMillimetreFlag = 2;

// The user data of the callbacks. It only points at the list, which sceneShapes owns and keeps
// alive during the traversal.
struct Collect {
  std::vector<SceneShape>* shapes;
};


// Appends one shape with the part name, points and colour that hold at this node. The new shape is
// the last in the list when this returns, and onNurbs and onSurface rely on that to add their
// knots to it.
void begin(SceneShape::Kind kind, SoCallbackAction* action, const SoNode* node, int first, int count, void* data) {
  auto* into = static_cast<Collect*>(data)->shapes;
  SceneShape s;
  s.kind = kind;
  s.part = partOf(action->getCurPath());
  SbMatrix m = action->getModelMatrix();
  const float mm = float(millimetresPerHostUnit());
  // Coin multiplies row vectors from the left, so a matrix put on the right acts last: the points
  // go to world coordinates first and are then scaled to millimetres, translations included.
  m.multRight(SbMatrix(mm, 0, 0, 0, 0, mm, 0, 0, 0, 0, mm, 0, 0, 0, 0, 1));
  // Sets carry their points in a vertex property; NURBS curves in the
  // coordinate element.
  const SoVertexProperty* own = nullptr;
  if (node->isOfType(SoVertexShape::getClassTypeId()))
    own = static_cast<SoVertexProperty*>(static_cast<const SoVertexShape*>(node)->vertexProperty.getValue());
  // The number of points that really exist. It bounds the loop below, so a caller may pass a count
  // far too large to mean all that are left.
  const int available = own ? own->vertex.getNum() : action->getNumCoordinates();
  for (int i = first; i < first + count && i < available; ++i) {
    SbVec4f world;
    // Points with three coordinates get weight 1. Those with four are transformed as homogeneous
    // vectors and are not divided, so the weights of rational curves and surfaces survive.
    if (own || SoCoordinateElement::getInstance(action->getState())->is3D()) {
      SbVec3f p;
      m.multVecMatrix(own ? own->vertex[i] : action->getCoordinate3(i), p);
      world = SbVec4f(p[0], p[1], p[2], 1);
    } else {
      m.multVecMatrix(action->getCoordinate4(i), world);
    }
    s.points.push_back({world[0], world[1], world[2], world[3]});
  }
  SbColor ambient, diffuse, specular, emission;
  float shininess = 0, transparency = 0;
  // Index 0 asks for the first material, so a shape with several colours is recorded with its
  // first one.
  action->getMaterial(ambient, diffuse, specular, emission, shininess, transparency, 0);
  s.colour = {diffuse[0], diffuse[1], diffuse[2]};
  into->push_back(std::move(s));
}

SoCallbackAction::Response onLines(void* data, SoCallbackAction* action, const SoNode* node) {
  const auto* l = static_cast<const SoLineSet*>(node);
  int count = 0;
  // The polylines of a set become one run of points: lengths 3 and 2 give five points from the
  // start index on. Negative lengths add nothing here.
  for (int i = 0; i < l->numVertices.getNum(); ++i) count += l->numVertices[i] < 0 ? 0 : l->numVertices[i];
  if (l->numVertices.getNum() == 1 && l->numVertices[0] < 0) count = 1 << 30;
  begin(SceneShape::kLines, action, node, l->startIndex.getValue(), count, data);
  return SoCallbackAction::CONTINUE;
}

SoCallbackAction::Response onPoints(void* data, SoCallbackAction* action, const SoNode* node) {
  const auto* p = static_cast<const SoPointSet*>(node);
  const int count = p->numPoints.getValue() < 0 ? 1 << 30 : p->numPoints.getValue();
  begin(SceneShape::kPoints, action, node, p->startIndex.getValue(), count, data);
  return SoCallbackAction::CONTINUE;
}

SoCallbackAction::Response onNurbs(void* data, SoCallbackAction* action, const SoNode* node) {
  const auto* c = static_cast<const SoNurbsCurve*>(node);
  begin(SceneShape::kNurbs, action, node, 0, c->numControlPoints.getValue(), data);
  // The shape that begin has just appended. The reference is good only until the next shape is
  // appended, which may move the list.
  SceneShape& s = static_cast<Collect*>(data)->shapes->back();
  for (int i = 0; i < c->knotVector.getNum(); ++i) s.knots.push_back(c->knotVector[i]);
  return SoCallbackAction::CONTINUE;
}

SoCallbackAction::Response onSurface(void* data, SoCallbackAction* action, const SoNode* node) {
  const auto* n = static_cast<const SoNurbsSurface*>(node);
  // The control points form a grid with U running fastest, countV rows of countU points, which is
  // the layout surfacePoint counts on.
  const int countU = n->numUControlPoints.getValue(), countV = n->numVControlPoints.getValue();
  begin(SceneShape::kSurface, action, node, 0, countU * countV, data);
  SceneShape& s = static_cast<Collect*>(data)->shapes->back();
  s.countU = countU, s.countV = countV;
  for (int i = 0; i < n->uKnotVector.getNum(); ++i) s.knots.push_back(n->uKnotVector[i]);
  for (int i = 0; i < n->vKnotVector.getNum(); ++i) s.vKnots.push_back(n->vKnotVector[i]);
  const SoProfileCoordinateElement* pc = SoProfileCoordinateElement::getInstance(action->getState());
  // The trimming profiles in effect at the surface. Their indices refer to the profile coordinates
  // in the traversal state, not to the coordinates of the control points.
  const SoNodeList& profiles = action->getProfile();
  for (int k = 0; k < profiles.getLength(); ++k) {
    const auto* profile = static_cast<const SoProfile*>(profiles[k]);
    SceneProfile out;
    out.linkage = profile->linkage.getValue() == SoProfile::ADD_TO_CURRENT ? WR_ADD_TO_CURRENT : WR_START_NEW;
    for (int i = 0; i < profile->index.getNum(); ++i) {
      const int at = profile->index[i];
      // Stops at the first index that names no point, such as the -1 that may close an index list,
      // and keeps the points found before it.
      if (!pc || at < 0 || at >= pc->getNum()) break;
      // Plain two-dimensional points get weight 1, while the third value of the others is passed
      // on undivided.
      if (pc->is2D()) out.points.push_back({pc->get2(at)[0], pc->get2(at)[1], 1.0f});
      else out.points.push_back({pc->get3(at)[0], pc->get3(at)[1], pc->get3(at)[2]});
    }
    // Only NURBS profiles have knots, so an empty knot list marks a profile made of straight
    // pieces.
    if (profile->isOfType(SoNurbsProfile::getClassTypeId()))
      for (int i = 0; i < static_cast<const SoNurbsProfile*>(profile)->knotVector.getNum(); ++i)
        out.knots.push_back(static_cast<const SoNurbsProfile*>(profile)->knotVector[i]);
    s.profiles.push_back(std::move(out));
  }
  return SoCallbackAction::CONTINUE;
}

}  // namespace

double millimetresPerHostUnit() {
  iges::GlobalSection g = iges::globalDefaults();
  g.unitsFlag = kMillimetreFlag;
  g.unitsName = nullptr;
  g.modelSpaceScale = 1;
  return 1.0 / iges::igesUnitToHost(&g);
}

std::vector<SceneShape> sceneShapes(const std::string& text, std::string* errors) {
  std::vector<SceneShape> shapes;
  const sgtest::CoinScene scene(text);
  // Set on success as well, so that text from an earlier call does not remain.
  if (errors) *errors = scene.ok() ? "" : "Coin: " + scene.messages();
  if (!scene.root()) return shapes;
  Collect collect{&shapes};
  SoCallbackAction action;
  // The callbacks run as the traversal reaches each shape, so the shapes come out in scene order
  // and with the state that holds at their place.
  action.addPreCallback(SoLineSet::getClassTypeId(), onLines, &collect);
  action.addPreCallback(SoPointSet::getClassTypeId(), onPoints, &collect);
  action.addPreCallback(SoNurbsCurve::getClassTypeId(), onNurbs, &collect);
  action.addPreCallback(SoNurbsSurface::getClassTypeId(), onSurface, &collect);
  action.apply(scene.root());
  return shapes;
}

std::vector<Vec3> SceneShape::cartesian() const {
  std::vector<Vec3> out;
  // Divides by the weight, which must not be 0. Points that came in with three coordinates have
  // weight 1 and are unchanged.
  for (const auto& p : points) out.push_back({p[0] / p[3], p[1] / p[3], p[2] / p[3]});
  return out;
}

// Evaluates the grid in two steps: each row of countU points at u gives one point of a column, and
// the column at v gives the result. For 4 by 3 points that is three evaluations in U and one in V.
Vec3 SceneShape::surfacePoint(double u, double v) const {
  std::vector<float> column;
  for (int j = 0; j < countV; ++j) {
    float h[iges::kHomogeneous];
    // The whole row is read through the address of its first point, so the points must lie in
    // memory as four floats each without gaps.
    iges::bsplineDeBoor(int(knots.size()), knots.data(), countU, points[size_t(j) * size_t(countU)].data(),
                        iges::kHomogeneous, float(u), h);
    column.insert(column.end(), h, h + iges::kHomogeneous);
  }
  float h[iges::kHomogeneous];
  iges::bsplineDeBoor(int(vKnots.size()), vKnots.data(), countV, column.data(), iges::kHomogeneous, float(v), h);
  // The weight is divided out only here. Dividing after the first step would lose the weights that
  // the step in V needs.
  return {double(h[0]) / h[3], double(h[1]) / h[3], double(h[2]) / h[3]};
}

// Curves give count points and surfaces count times count, both ends of the range included. The
// count must be at least 2, since the steps divide by count - 1. Lines and points return what they
// have, whatever the count.
std::vector<Vec3> SceneShape::samples(int count) const {
  if (kind == kSurface) {
    // The degree follows from the sizes, and the surface is defined from the knot at the degree to
    // the knot at the point count. With 8 knots and 4 points the degree is 3, and u runs from
    // knots[3] to knots[4].
    const int pu = int(knots.size()) - countU - 1, pv = int(vKnots.size()) - countV - 1;
    const double u0 = knots[size_t(pu)], u1 = knots[size_t(countU)];
    const double v0 = vKnots[size_t(pv)], v1 = vKnots[size_t(countV)];
    std::vector<Vec3> out;
    for (int j = 0; j < count; ++j)
      for (int i = 0; i < count; ++i)
        out.push_back(surfacePoint(u0 + (u1 - u0) * i / (count - 1), v0 + (v1 - v0) * j / (count - 1)));
    return out;
  }
  if (kind != kNurbs) return cartesian();
  // The curve below holds pointers into these two copies, so they must not be changed or go out of
  // scope while it is in use.
  std::vector<float> knotCopy(knots), pointCopy;
  for (const auto& p : points) pointCopy.insert(pointCopy.end(), p.begin(), p.end());
  const iges::BsplineCurve c{int(knotCopy.size()), knotCopy.data(), int(points.size()), pointCopy.data()};
  // The order is one more than the degree: 8 knots less 4 points make 4, and the range runs from
  // knots[3] to knots[4].
  const int order = c.knotCount - c.pointCount;
  const double lo = knots[size_t(order - 1)], hi = knots[size_t(c.pointCount)];
  // The toolkit's evaluation: joined curves keep a knot of full
  // multiplicity at each joint, which Open CASCADE's curves refuse.
  std::vector<Vec3> out;
  for (int i = 0; i < count; ++i) {
    float p[3];
    iges::bsplineEvaluate(c, float(lo + (hi - lo) * i / (count - 1)), p);
    out.push_back({p[0], p[1], p[2]});
  }
  return out;
}

// The log is set up before the importer, so it hears the whole translation. A failed import still
// returns its messages, but no text and no shapes.
SceneImport importScene(const std::string& path) {
  SceneImport result;
  MessageLog log;
  {
    TextImport importer;
    const char* text = importer.translateFile(path.c_str());
    result.ok = text != nullptr;
    // The text is taken over while the importer still exists, together with the names the writer
    // keeps beside it.
    if (text) result.text = NamedSceneText(text, wrNamesBeside());
  }
  for (const iges::IgesMessage& m : log.messages()) result.numbers.push_back(m.number);
  result.messages = log.messages();
  if (result.ok) result.shapes = sceneShapes(result.text, &result.coinErrors);
  return result;
}

SceneImport importEntities(const std::vector<TestEntity>& entities, const std::string& name) {
  // The entities go through a real file, so the whole way from text to scene is covered.
  return importScene(writeTemp(name, igesText(entities)));
}

}  // namespace igestest
