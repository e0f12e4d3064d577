// The settling traversal behind settleLeftLoops: Coin's callback action
// over the checked graph, drawing nothing, entering only what is safe to
// enter before the conversion's own checks.
#include "loop_settling.h"

#include <Inventor/actions/SoCallbackAction.h>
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

#include "sgbridge/texture_units.h"
#include "type_keys.h"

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

// The nodes the settling traversal does not enter (settleLeftLoops).
bool passedOver(SoType type) {
  static const SoType kTypes[] = {SoTexture2::getClassTypeId(),   SoVRMLImageTexture::getClassTypeId(),
                                  SoGeoLocation::getClassTypeId(), SoGeoSeparator::getClassTypeId(),
                                  SoGeoCoordinate::getClassTypeId()};
  for (const SoType& over : kTypes)
    if (type.isDerivedFrom(over)) return true;
  return type.isDerivedFrom(SoShape::getClassTypeId()) && !madeFromNumbers(type);
}

SoCallbackAction::Response enterOrPass(void*, SoCallbackAction*, const SoNode* node) {
  if (byTypeKey<bool, passedOver>(node->getTypeId())) return SoCallbackAction::PRUNE;
  if (node->isOfType(SoTextureUnit::getClassTypeId())) {
    const int unit = static_cast<const SoTextureUnit*>(node)->unit.getValue();
    if (unit < 0 || unit > kMaxTextureUnit) return SoCallbackAction::PRUNE;
  }
  return SoCallbackAction::CONTINUE;
}

void drawNothing(void*, SoCallbackAction*, const SoPrimitiveVertex*, const SoPrimitiveVertex*,
                 const SoPrimitiveVertex*) {}

}  // namespace

void settleLeftLoops(SoNode* root) {
  SoCallbackAction action;
  action.addPreCallback(SoNode::getClassTypeId(), enterOrPass, nullptr);
  action.addTriangleCallback(SoShape::getClassTypeId(), drawNothing, nullptr);
  action.apply(root);
}

}  // namespace sgbridge
