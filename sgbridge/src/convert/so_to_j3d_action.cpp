// The traversal action over the library's callback action.  The shape
// pre-callback picks each shape's road; natively converted shapes, NURBS
// nodes and skipped shapes answer PRUNE, so the library generates
// primitives only for the shapes whose triangles are wanted
// (and never for NURBS nodes, whose primitives need a display).
//
// Nothing unwinds through the library: every callback body runs through an
// ExceptionRelay; once it holds an exception the next pre- or post-callback
// answers ABORT, and apply destroys the partial result and rethrows.
#include "sgbridge/scene_rules.h"
#include "sgbridge/so_to_j3d_action.h"

#include <Inventor/SoPath.h>
#include <Inventor/SoPrimitiveVertex.h>
#include <Inventor/VRMLnodes/SoVRMLAppearance.h>
#include <Inventor/VRMLnodes/SoVRMLGroup.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/VRMLnodes/SoVRMLSound.h>
#include <Inventor/VRMLnodes/SoVRMLViewpoint.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/elements/SoGeoElement.h>
#include <Inventor/elements/SoNormalElement.h>
#include <Inventor/elements/SoOverrideElement.h>
#include <Inventor/lists/SoPathList.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoGeoCoordinate.h>
#include <Inventor/nodes/SoGeoLocation.h>
#include <Inventor/nodes/SoGeoOrigin.h>
#include <Inventor/nodes/SoGeoSeparator.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoLevelOfDetail.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoProfile.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoTexture2.h>
#include <Inventor/nodes/SoTextureUnit.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geokern/memory.h"
#include "convert/face_colours.h"
#include "convert/generation_guard.h"
#include "rules/seen_nodes.h"
#include "convert/so_to_j3d_traversal.h"
#include "generate/support_internal.h"

using so_to_j3d::isA;

namespace {

// VRML 97 puts a Viewpoint that gives no position there; the library's
// node holds the origin in its place.  Its other fields' defaults are the
// format's.
const SbVec3f kVrml97ViewpointPosition(0, 0, 10);

// The lens a parallel camera's height is measured with: the perspective
// camera's own default, so that the height shows on the picture's smaller
// side, as the lens's angle does.
float defaultHeightAngle() {
  SoPerspectiveCamera* camera = new SoPerspectiveCamera;
  camera->ref();
  const float angle = camera->heightAngle.getValue();
  camera->unref();
  return angle;
}

// A geographic system Coin's Geo nodes cannot compute a place in: none,
// or a UTM system without its zone (Coin reads past the list for both).
bool unplaceable(const SoMFString& system) {
  return system.getNum() == 0 || (system[0] == "UTM" && system.getNum() < 2);
}

// Why Coin would crash computing the Geo node's place, else empty: with a
// GeoOrigin in force, a GeoLocation, a GeoSeparator and a GeoCoordinate
// (with points or none) read the origin's system and their own.
std::string geoRefusal(SoCallbackAction* action, const SoNode* node) {
  const SoMFString* own = nullptr;
  if (isA(node, SoGeoLocation::getClassTypeId())) own = &static_cast<const SoGeoLocation*>(node)->geoSystem;
  else if (isA(node, SoGeoSeparator::getClassTypeId())) own = &static_cast<const SoGeoSeparator*>(node)->geoSystem;
  else if (isA(node, SoGeoCoordinate::getClassTypeId())) own = &static_cast<const SoGeoCoordinate*>(node)->geoSystem;
  SoState* state = action->getState();
  if (!own || !state->isElementEnabled(SoGeoElement::getClassStackIndex())) return {};
  const SoGeoOrigin* origin = SoGeoElement::get(state);
  if (!origin) return {};
  const SoMFString* system = unplaceable(origin->geoSystem) ? &origin->geoSystem : unplaceable(*own) ? own : nullptr;
  if (!system) return {};
  return std::string("the scene is refused: a ") + node->getTypeId().getName().getString() +
         " is placed by a geoSystem Coin cannot use (" + (system == own ? "its own" : "its GeoOrigin's") +
         (system->getNum() == 0 ? " is empty)" : " names UTM without a zone)");
}

constexpr int kMinTextureQuality = 1;
constexpr int kMaxTextureQuality = 99;

}  // namespace

// The file a texture node names, read from the scene's folder when
// relative (empty for an image given inline or no name), and what it
// shows beyond the image along each axis.
SoToJ3DAction::Traversal::Texture SoToJ3DAction::Traversal::textureOf(const SoNode* node) const {
  Texture t;
  if (isA(node, SoTexture2::getClassTypeId())) {
    const auto* texture = static_cast<const SoTexture2*>(node);
    t.file = texture->filename.getValue().getString();
    const auto wrap = [&](const SoSFEnum& field) {
      return field.getValue() == SoTexture2::CLAMP ? texture2Clamp : TextureWrap::kRepeat;
    };
    t.wrapU = wrap(texture->wrapS);
    t.wrapV = wrap(texture->wrapT);
  } else if (isA(node, SoVRMLImageTexture::getClassTypeId())) {
    const auto* texture = static_cast<const SoVRMLImageTexture*>(node);
    if (texture->url.getNum() > 0) t.file = texture->url[0].getString();
    t.wrapU = texture->repeatS.getValue() ? TextureWrap::kRepeat : TextureWrap::kEdge;
    t.wrapV = texture->repeatT.getValue() ? TextureWrap::kRepeat : TextureWrap::kEdge;
  }
  if (!t.file.empty() && t.file[0] != '/') t.file = sceneFolder + t.file;
  return t;
}

SoCallbackAction::Response SoToJ3DAction::Traversal::onScopeStart(void* data, SoCallbackAction*, const SoNode* node) {
  auto* t = static_cast<Traversal*>(data);
  if (t->stopped()) return SoCallbackAction::ABORT;
  t->relay.run([&] {
    t->openScope();
    if (std::string why = sgbridge::appearanceRefusal(node); !why.empty()) t->refusal = "the scene is refused: " + why;
    else t->noteAppearance(node);
  });
  return t->stopped() ? SoCallbackAction::ABORT : SoCallbackAction::CONTINUE;
}

// Coin's shape draws a node of another type in its appearance as one of
// its nodes, before its geometry: a Material colours the geometry, a
// Sound draws nothing.  The import keeps what Coin draws and says so.
void SoToJ3DAction::Traversal::noteAppearance(const SoNode* shape) {
  if (!isA(shape, SoVRMLShape::getClassTypeId())) return;
  const SoNode* appearance = static_cast<const SoVRMLShape*>(shape)->appearance.getValue();
  if (!appearance || isA(appearance, SoVRMLAppearance::getClassTypeId())) return;
  appearancesOfOtherTypes[sgbridge::fileTypeName(appearance)].insert(shape);
}

std::string SoToJ3DAction::Traversal::appearanceNotes() const {
  std::string said;
  for (const auto& [type, shapes] : appearancesOfOtherTypes) {
    const size_t n = shapes.size();
    const bool vowel = std::string_view("AEIOU").find(type.front()) != std::string_view::npos;
    if (!said.empty()) said += '\n';
    said += vowel ? "an " : "a ";
    said += type;
    said += " stands as the appearance of ";
    said += std::to_string(n);
    said += n == 1 ? " Shape" : " Shapes";
    said += ": read as Coin reads it, as a node drawn before the shape's geometry";
  }
  return said;
}

SoCallbackAction::Response SoToJ3DAction::Traversal::onScopeEnd(void* data, SoCallbackAction*, const SoNode*) {
  auto* t = static_cast<Traversal*>(data);
  if (t->stopped()) return SoCallbackAction::ABORT;
  t->closeScope();
  return SoCallbackAction::CONTINUE;
}

bool SoToJ3DAction::Traversal::startsGroup(const SoNode* node, int depthNow) const {
  return depthNow >= 2 || (depthNow == 1 && !isA(node, SoVRMLGroup::getClassTypeId()));
}

SoCallbackAction::Response SoToJ3DAction::Traversal::onAnyNode(void* data, SoCallbackAction* action,
                                                             const SoNode* node) {
  auto* t = static_cast<Traversal*>(data);
  if (t->stopped()) return SoCallbackAction::ABORT;
  // A texture node only names its file: pruned, Coin does not try to
  // load the image (which it cannot decode).
  if (isA(node, SoTexture2::getClassTypeId()) || isA(node, SoVRMLImageTexture::getClassTypeId())) {
    t->relay.run([&] { t->textures.back() = t->textureOf(node); });
    return t->stopped() ? SoCallbackAction::ABORT : SoCallbackAction::PRUNE;
  }
  // No sound is converted: named once, its source never entered.
  if (isA(node, SoVRMLSound::getClassTypeId())) {
    t->relay.run([&] { t->leftOut.skipped(node, sgbridge::fileNodeName(node)); });
    return t->stopped() ? SoCallbackAction::ABORT : SoCallbackAction::PRUNE;
  }
  // A texture unit no display has chooses nothing the import keeps: passed
  // over, so that Coin does not grow its state to it (or below 0).
  if (isA(node, SoTextureUnit::getClassTypeId())) {
    const int unit = static_cast<const SoTextureUnit*>(node)->unit.getValue();
    if (unit < 0 || unit > kMaxTextureUnit) return SoCallbackAction::PRUNE;
  }
  t->relay.run([&] {
    if (std::string why = geoRefusal(action, node); !why.empty()) t->refusal = std::move(why);
  });
  if (t->stopped()) return SoCallbackAction::ABORT;
  t->relay.run([&] {
    // A camera stands where the transformations above it put it.
    const SbMatrix& model = action->getModelMatrix();
    if (isA(node, SoVRMLViewpoint::getClassTypeId())) {
      auto* vp = static_cast<const SoVRMLViewpoint*>(node);
      const SbVec3f position = vp->position.isDefault() ? kVrml97ViewpointPosition : vp->position.getValue();
      t->viewpoint(position, vp->orientation.getValue(), vp->fieldOfView.getValue(), 0, model);
    } else if (isA(node, SoPerspectiveCamera::getClassTypeId())) {
      auto* cam = static_cast<const SoPerspectiveCamera*>(node);
      t->viewpoint(cam->position.getValue(), cam->orientation.getValue(), cam->heightAngle.getValue(), 0, model);
    } else if (isA(node, SoOrthographicCamera::getClassTypeId())) {
      auto* cam = static_cast<const SoOrthographicCamera*>(node);
      // A height that is not positive shows nothing: the camera is passed over.
      if (cam->height.getValue() > 0)
        t->viewpoint(cam->position.getValue(), cam->orientation.getValue(), defaultHeightAngle(),
                     cam->height.getValue(), model);
    }
  });
  return t->stopped() ? SoCallbackAction::ABORT : SoCallbackAction::CONTINUE;
}

void SoToJ3DAction::Traversal::viewpoint(const SbVec3f& position, const SbRotation& rotation, float fieldOfView,
                                         float parallelHeight, const SbMatrix& model) {
  if (parallelHeight > 0)
    builder.setParallelViewpoint(position, rotation, parallelHeight, fieldOfView, model);
  else
    builder.setViewpoint(position, rotation, fieldOfView, model);
}

SoCallbackAction::Response SoToJ3DAction::Traversal::onShapeStart(void* data, SoCallbackAction* action, const SoNode* node) {
  auto* t = static_cast<Traversal*>(data);
  if (t->stopped()) return SoCallbackAction::ABORT;
  Road road = Road::kSkip;
  t->relay.run([&] {
    const long long madeBefore = t->builder.madeGeometry();
    road = t->shapeStart(action, const_cast<SoNode*>(node));
    // A node of another type in a field the shape reads is passed over;
    // whether the shape came through without it is known at its end.
    t->otherTyped = {};
    if (!t->skippedByTable)
      if (const char* field = sgbridge::fieldOfAnotherType(node)) t->otherTyped = {node, field, madeBefore};
    // The library generates primitives from the shape's counts and
    // indices unchecked: a shape that would make it read past its
    // arrays adds nothing, and a strip set whose strips it cannot take
    // is read from its fields, filed here.
    const bool generated = road == Road::kTriangles;
    if (generated)
      if (std::string why = IndexedBindingRefusal(action, const_cast<SoNode*>(node)); !why.empty()) {
        t->refusal = "the scene is refused: " + nodeName(node) + ": " + why +
                     ", a list Coin's generation of its triangles reads";
        road = Road::kSkip;
        return;
      }
    if (generated && TextSidesAlongNoProfile(action, const_cast<SoNode*>(node))) {
      t->leftOut.skipped(node, sgbridge::fileNodeName(node), "sides follow a profile of no points");
      road = Road::kSkip;
    } else if (generated && t->stripsFromFields(action, const_cast<SoNode*>(node))) road = Road::kSkip;
    bool hideNormals = false;
    if (generated && road == Road::kTriangles) {
      const GenerationCheck check = CheckGeneration(action, const_cast<SoNode*>(node));
      if (!check.safe) {
        if (!check.readsPast.empty())
          t->leftOut.passedOver(node, sgbridge::fileNodeName(node), check.readsPast, sgbridge::LeftOut::Fate::kDropped);
        road = Road::kSkip;
      }
      hideNormals = check.ownNormals;
    }
    if (road == Road::kTriangles && t->generatedTriangles + expectedTriangles(node) > kMaxGeneratedTriangles) {
      t->refuse(node);
      road = Road::kSkip;
    }
    if (road == Road::kTriangles) {
      t->listedTriangles = listsItsTriangles(node);
      t->shapeTriangles = 0;
      t->triangles = true;
      t->collector.beginShape();
      if (hideNormals) {
        // No normals in force, a shape's vertex property kept from setting
        // its own: Coin makes its own as it generates.
        SoState* state = action->getState();
        state->push();
        SoNormalElement::set(state, const_cast<SoNode*>(node), 0, nullptr);
        SoOverrideElement::setNormalVectorOverride(state, const_cast<SoNode*>(node), TRUE);
        t->normalsHidden = true;
      }
    }
  });
  if (t->stopped()) return SoCallbackAction::ABORT;
  return road == Road::kTriangles ? SoCallbackAction::CONTINUE : SoCallbackAction::PRUNE;
}

void SoToJ3DAction::Traversal::onTriangle(void* data, SoCallbackAction* action, const SoPrimitiveVertex* v1,
                                          const SoPrimitiveVertex* v2, const SoPrimitiveVertex* v3) {
  auto* t = static_cast<Traversal*>(data);
  if (!t->triangles || !t->countTriangle(action->getCurPathTail())) return;
  t->relay.run([&] {
    t->collector.addTriangle(v1->getPoint(), v2->getPoint(), v3->getPoint());
    if (t->colourTriangles) {
      const int corners[3] = {v1->getMaterialIndex(), v2->getMaterialIndex(), v3->getMaterialIndex()};
      t->triangleColours.push_back(MaterialCornerColour(action, corners));
    }
  });
}

SoCallbackAction::Response SoToJ3DAction::Traversal::onShapeEnd(void* data, SoCallbackAction* action,
                                                              const SoNode* node) {
  auto* t = static_cast<Traversal*>(data);
  if (t->stopped()) return SoCallbackAction::ABORT;
  t->relay.run([&] {
    if (t->normalsHidden) {
      action->getState()->pop();
      t->normalsHidden = false;
    }
    t->shapeEnd(action);
    t->withinGeometryBudget();
    if (t->otherTyped.shape == node) {
      const bool kept = t->builder.madeGeometry() > t->otherTyped.madeBefore;
      t->leftOut.otherType(node, sgbridge::fileNodeName(node), t->otherTyped.field,
                           kept ? sgbridge::LeftOut::Fate::kKept : sgbridge::LeftOut::Fate::kDropped);
      t->otherTyped = {};
    }
  });
  return t->stopped() ? SoCallbackAction::ABORT : SoCallbackAction::CONTINUE;
}

SoCallbackAction::Response SoToJ3DAction::Traversal::onGroupStart(void* data, SoCallbackAction*, const SoNode* node) {
  auto* t = static_cast<Traversal*>(data);
  if (t->stopped()) return SoCallbackAction::ABORT;
  t->relay.run([&] {
    if (t->startsGroup(node, t->depth)) {
      t->builder.startGroup();
      const auto named = t->namedSeparators.find(node);
      if (named != t->namedSeparators.end()) t->builder.setName(named->second.c_str());
      else t->builder.setName(node->getName().getString());
    }
    ++t->depth;
    t->openScope();
  });
  return t->stopped() ? SoCallbackAction::ABORT : SoCallbackAction::CONTINUE;
}

SoCallbackAction::Response SoToJ3DAction::Traversal::onGroupEnd(void* data, SoCallbackAction*, const SoNode* node) {
  auto* t = static_cast<Traversal*>(data);
  if (t->stopped()) return SoCallbackAction::ABORT;
  t->relay.run([&] {
    --t->depth;
    t->closeScope();
    if (t->startsGroup(node, t->depth)) t->builder.endGroup();
  });
  return t->stopped() ? SoCallbackAction::ABORT : SoCallbackAction::CONTINUE;
}

long long sgbridge::instancedGeometryBudget() {
  long long budget = kMaxInstancedGeometry;
  sgbridge::parseGeometryBudget(std::getenv(sgbridge::kGeometryBudgetVariable), &budget);
  return budget;
}

SoToJ3DAction::SoToJ3DAction(int textureQuality) : textureQuality_(textureQuality) {}

SoToJ3DAction::~SoToJ3DAction() = default;

namespace {

// A LevelOfDetail measures its children with a bounding-box action Coin
// keeps for the thread until SoDB::finish, applied along the path down to
// it, whose state holds the profiles it met: those below it, and those
// before it that the path's groups leave in force.  A profile freed there,
// after Coin's prototype tables, crashes the process at exit.  In a graph
// that holds a LevelOfDetail every profile is kept to the end of the
// process instead (the action's state releases them to this hold).
//
// A LevelOfDetail is found by a walk of every node's children, each node
// once: every node any action reaches below another is one of its
// children, a switched-off one or a kit's part included, and the walk is
// several times cheaper than a search action, which runs the whole action
// machinery at each node.
bool holdsLevelOfDetail(SoNode* root) {
  sgbridge::SeenNodes seen;
  std::vector<SoNode*> stack{root};
  while (!stack.empty()) {
    SoNode* node = stack.back();
    stack.pop_back();
    // A LevelOfDetail is a group: a node without children is none.
    const SoChildList* children = node->getChildren();
    if (!children || !seen.insert(node)) continue;
    if (node->isOfType(SoLevelOfDetail::getClassTypeId())) return true;
    for (int i = children->getLength(); i-- > 0;)
      if (SoNode* child = (*children)[i]) stack.push_back(child);
  }
  return false;
}

void keepProfilesBesideLevelsOfDetail(SoNode* root) {
  if (!holdsLevelOfDetail(root)) return;
  // Never destroyed: the profiles stay held (and reachable) past exit.
  static std::mutex lock;
  static auto* const kept = new std::unordered_set<SoNode*>;
  SoSearchAction profiles;
  profiles.setType(SoProfile::getClassTypeId());
  profiles.setInterest(SoSearchAction::ALL);
  profiles.setSearchingAll(TRUE);
  profiles.apply(root);
  const std::lock_guard<std::mutex> held(lock);
  for (int k = 0; k < profiles.getPaths().getLength(); ++k)
    if (SoNode* profile = profiles.getPaths()[k]->getTail(); kept->insert(profile).second) profile->ref();
}

}  // namespace

void SoToJ3DAction::traverse(SoNode* root) {
  refused_ = false;
  passedOver_.clear();
  builder_.forgetLoadedScene();
  if (!root) return;
  keepProfilesBesideLevelsOfDetail(root);
  Traversal t(builder_, sceneFolder_, texture2Clamp_);
  if (!namesBeside_.names.empty()) t.namedSeparators = namedSeparators(root);
  {
    SoCallbackAction action;
    action.addPreCallback(SoNode::getClassTypeId(), Traversal::onAnyNode, &t);
    action.addPreCallback(SoShape::getClassTypeId(), Traversal::onShapeStart, &t);
    action.addTriangleCallback(SoShape::getClassTypeId(), Traversal::onTriangle, &t);
    action.addPostCallback(SoShape::getClassTypeId(), Traversal::onShapeEnd, &t);
    action.addPreCallback(SoSeparator::getClassTypeId(), Traversal::onGroupStart, &t);
    action.addPostCallback(SoSeparator::getClassTypeId(), Traversal::onGroupEnd, &t);
    action.addPreCallback(SoVRMLGroup::getClassTypeId(), Traversal::onGroupStart, &t);
    action.addPostCallback(SoVRMLGroup::getClassTypeId(), Traversal::onGroupEnd, &t);
    action.addPreCallback(SoVRMLShape::getClassTypeId(), Traversal::onScopeStart, &t);
    action.addPostCallback(SoVRMLShape::getClassTypeId(), Traversal::onScopeEnd, &t);
    action.apply(root);
  }
  refused_ = !t.refusal.empty() && !t.relay.failed();
  if (refused_) {
    builder_.forgetLoadedScene();
    errSetStrError(t.refusal.c_str());
    return;
  }
  try {
    if (t.relay.failed()) t.relay.rethrowIfAny();
    builder_.validLoadedScene();
  } catch (...) {
    // Nothing is checked in; the objects made so far stay listed in the
    // window for the host to release once memory is back.
    builder_.abandonLoadedScene();
    throw;
  }
  passedOver_ = t.leftOut.droppedClauses();
  t.addNote(t.appearanceNotes());
  // The notes follow whatever the reader and the builder said.
  t.addNote(t.leftOut.notes());
  if (!t.notes.empty()) {
    std::string said = errGetLongError();
    said += (said.empty() ? "" : "\n") + t.notes;
    errSetStrError(said.c_str());
  }
}

std::unordered_map<const SoNode*, std::string> SoToJ3DAction::namedSeparators(SoNode* root) const {
  // The Separators in the order Coin read them: depth first, children in
  // order, a shared node at its first place only.  Wrapper kits are not
  // groups, so their content is not walked, as the writer does not count it.
  std::vector<const SoNode*> separators;
  std::unordered_set<const SoNode*> seen;
  std::vector<SoNode*> stack{root};
  while (!stack.empty()) {
    SoNode* node = stack.back();
    stack.pop_back();
    if (node->getRefCount() > 1 && !seen.insert(node).second) continue;
    if (isA(node, SoSeparator::getClassTypeId())) separators.push_back(node);
    if (!isA(node, SoGroup::getClassTypeId())) continue;
    auto* group = static_cast<SoGroup*>(node);
    for (int i = group->getNumChildren(); i-- > 0;) stack.push_back(group->getChild(i));
  }
  // Coin wraps the text's nodes in a Separator of its own unless the text
  // holds one top-level Separator.
  long long first = 0;
  if (separators.size() == size_t(namesBeside_.separators) + 1) first = 1;
  else if (separators.size() != size_t(namesBeside_.separators)) return {};
  std::unordered_map<const SoNode*, std::string> named;
  named.reserve(namesBeside_.names.size());
  for (const auto& [place, name] : namesBeside_.names)
    if (place >= 0 && size_t(first + place) < separators.size()) named.emplace(separators[size_t(first + place)], name);
  return named;
}

void SoToJ3DAction::apply(SoNode* root) {
  struct ClearFlag {
    ~ClearFlag() { xavClearFaceSetFlag(); }
  } clearFlag;
  traverse(root);
}

void SoToJ3DAction::apply(SoPath* path) { apply(path ? path->getTail() : nullptr); }

void SoToJ3DAction::apply(const SoPathList& paths, int) {
  struct ClearFlag {
    ~ClearFlag() { xavClearFaceSetFlag(); }
  } clearFlag;
  for (int i = 0; i < paths.getLength(); ++i) traverse(paths[i] ? paths[i]->getTail() : nullptr);
}

void SoToJ3DAction::setTextureQuality(int quality) {
  if (quality >= kMinTextureQuality && quality <= kMaxTextureQuality) textureQuality_ = quality;
}

int SoToJ3DAction::getTextureQuality() const { return textureQuality_; }
