// The settling traversal behind settleLeftLoops: Coin's callback action
// over the checked graph, drawing nothing, entering only what is safe to
// enter before the conversion's own checks.
#include "check/loop_settling.h"

#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/nodes/SoCone.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoCylinder.h>
#include <Inventor/nodes/SoGeoCoordinate.h>
#include <Inventor/nodes/SoGeoLocation.h>
#include <Inventor/nodes/SoGeoSeparator.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodes/SoShape.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoTexture2.h>
#include <Inventor/nodes/SoTextureUnit.h>
#include <Inventor/VRMLnodes/SoVRMLBox.h>
#include <Inventor/VRMLnodes/SoVRMLCone.h>
#include <Inventor/VRMLnodes/SoVRMLCylinder.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLSphere.h>

#include "check/engine_check.h"
#include "sgbridge/texture_units.h"
#include "check/type_keys.h"

namespace sgbridge {

namespace {

// Shapes Coin makes from a few numbers whatever they hold: their
// primitives are made, so that Coin's code reads their fields.
bool madeFromNumbers(SoType type) {
  static const SoType kTypes[] = {SoCube::getClassTypeId(),      SoCone::getClassTypeId(),
                                  SoCylinder::getClassTypeId(),  SoSphere::getClassTypeId(),
                                  SoVRMLBox::getClassTypeId(),   SoVRMLCone::getClassTypeId(),
                                  SoVRMLCylinder::getClassTypeId(), SoVRMLSphere::getClassTypeId()};
  for (const SoType& made : kTypes)
    if (type.isDerivedFrom(made)) return true;
  return false;
}

// How the settling traversal meets a node of a type.
enum class Entry {
  Enter,     // entered as Coin's traversal enters it
  PassOver,  // not entered: the conversion passes it over
  Shape,     // entered only where Coin makes it from a few numbers and it holds a left field
};

Entry entryLookedUp(SoType type) {
  static const SoType kPassedOver[] = {SoTexture2::getClassTypeId(), SoVRMLImageTexture::getClassTypeId(),
                                       SoGeoLocation::getClassTypeId(), SoGeoSeparator::getClassTypeId(),
                                       SoGeoCoordinate::getClassTypeId()};
  for (const SoType& over : kPassedOver)
    if (type.isDerivedFrom(over)) return Entry::PassOver;
  return type.isDerivedFrom(SoShape::getClassTypeId()) ? Entry::Shape : Entry::Enter;
}

// The left fields of the container, in its field order, and where a
// field is held back the left ones it reads from.
void evaluateLeft(LeftLoops& left, const SoFieldContainer* container) {
  if (!left.holdsLeft(container) && !left.holdsHeld(container)) return;
  const SoFieldData* fields = container->getFieldData();
  for (int i = 0; fields && i < fields->getNumFields(); ++i) {
    SoField* field = fields->getField(container, i);
    if (!field) continue;
    if (left.isLeft(field)) field->evaluate();
    else if (left.isHeld(field)) left.evaluateLeftFeeding(field);
  }
}

// What Coin's code reads of a node the traversal does not enter, in the
// order it reads it: the nodes its fields of one node hold (a VRML
// shape's coord, texCoord, normal and color, an Inventor shape's vertex
// property), then its own fields.
void readWithoutEntering(LeftLoops& left, const SoNode* node) {
  const SoFieldData* fields = node->getFieldData();
  for (int i = 0; fields && i < fields->getNumFields(); ++i) {
    const SoField* field = fields->getField(node, i);
    if (field && field->isOfType(SoSFNode::getClassTypeId()))
      if (const SoNode* held = static_cast<const SoSFNode*>(field)->getValue()) evaluateLeft(left, held);
  }
  evaluateLeft(left, node);
}

// What the settling traversal works on.
struct Settling {
  LeftLoops& left;
  int made = 0;  // the shapes entered, whose primitives Coin makes
};

SoCallbackAction::Response enterOrPass(void* data, SoCallbackAction*, const SoNode* node) {
  Settling& settling = *static_cast<Settling*>(data);
  LeftLoops& left = settling.left;
  // Coin would evaluate a field held back, and the engine behind it,
  // before the walk has checked its inputs: read as a shape not entered.
  if (left.heldAny() && left.reachesHeld(node)) {
    readWithoutEntering(left, node);
    return SoCallbackAction::PRUNE;
  }
  switch (byTypeKey<Entry, entryLookedUp>(node->getTypeId())) {
    case Entry::PassOver: return SoCallbackAction::PRUNE;
    case Entry::Shape:
      // Made, a shape costs its triangles: only the loops' own are.  Coin
      // makes the others from counts and indices the conversion checks
      // first.
      if (left.holdsLeft(node) && byTypeKey<bool, madeFromNumbers>(node->getTypeId())) {
        ++settling.made;
        return SoCallbackAction::CONTINUE;
      }
      readWithoutEntering(left, node);
      return SoCallbackAction::PRUNE;
    case Entry::Enter: break;
  }
  if (node->isOfType(SoTextureUnit::getClassTypeId())) {
    const int unit = static_cast<const SoTextureUnit*>(node)->unit.getValue();
    if (unit < 0 || unit > kMaxTextureUnit) return SoCallbackAction::PRUNE;
  }
  return SoCallbackAction::CONTINUE;
}

void drawNothing(void*, SoCallbackAction*, const SoPrimitiveVertex*, const SoPrimitiveVertex*,
                 const SoPrimitiveVertex*) {}

}  // namespace

int settleLeftLoops(SoNode* root, LeftLoops& left) {
  Settling settling{left};
  SoCallbackAction action;
  action.addPreCallback(SoNode::getClassTypeId(), enterOrPass, &settling);
  action.addTriangleCallback(SoShape::getClassTypeId(), drawNothing, nullptr);
  action.apply(root);
  return settling.made;
}

}  // namespace sgbridge
