// Associativity instances, subfigure definitions and their instances.
#include "iges/entities/groups.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "iges/entities/entity_layout.h"
#include "iges/entities/matrices_views.h"
#include "iges/iges_file.h"
#include "iges/iges_geometry.h"
#include "iges/iges_messages.h"
#include "sgbridge/scene_rules.h"
#include "sgbridge/so_to_j3d_action.h"
#include "sgbridge/support.h"
#include "sgbridge/writer.h"

namespace iges {

namespace {

EntityClass gAssociativityClass, gDefinitionClass, gSingularClass, gRectArrayClass, gCircArrayClass;
AssociativityInstance gAssociativityPrototype;
SubfigureDefinition gDefinitionPrototype;
SingularSubfigureInstance gSingularPrototype;
RectArraySubfigureInstance gRectArrayPrototype;
CircArraySubfigureInstance gCircArrayPrototype;

constexpr int kGroupForms[] = {1, 7, 14, 15};
constexpr int kTwoListForms[] = {3, 9, 16};
constexpr int kSingleParentForm = 9;
constexpr int kPlanarForm = 16;

// Placements of the file being converted, each with the references it
// followed; past the bridge's node limit the scene could not be taken.
constexpr long long kMaxPlacements = SoToJ3DAction::kMaxTraversedNodes;
long long gPlacements = 0;
// The instanced-geometry budget of the file being converted, read once.
long long gGeometryBudget = sgbridge::kMaxInstancedGeometry;

// Message 1018 on the entity: a count the conversion cannot follow.
void reportCount(const Entity* e, const char* what) { reportEntity(kMsgCountOutOfRange, e, what); }

// The entity's matrix, attributes and turned flip: false when blanked.
struct Frame {
  float m[kMatrixSize];
  DisplayAttributes a;
  int flip;
};
bool enter(Entity* self, const float parentMatrix[16], int hierarchyMode, const DisplayAttributes* parent, int flip,
           Frame* out) {
  composeMatrix(self, out->m, parentMatrix);
  if (getAttributes(self, &out->a, hierarchyMode, parent)) return false;
  out->flip = turnedFlip(self, flip);
  return true;
}

// The member a pointer names: null for 0, the error exit (message 1015
// with what) for one that names nothing.
Entity* member(const Entity* self, int32_t pointer, const char* what) {
  if (pointer == 0) return nullptr;
  Entity* e = referencedEntity(pointer);
  if (!e) missingReference(self, what);
  return e;
}

// Converts the members of a list with the frame, one reference step each:
// 0 when one wrote something, 1 when none did, 2 at once on a 2.
int convertMembers(Entity* self, const int32_t* list, int32_t count, const float m[16], const Frame& f,
                   const char* what) {
  int result = 1;
  for (int32_t i = 0; list && i < count; ++i) {
    Entity* e = member(self, list[i], what);
    if (!e) continue;
    const ReferenceStep step(self, what);
    const int r = convertEntity(e, m, self->hierarchy, &f.a, f.flip);
    if (r == 2) return 2;
    if (r == 0) result = 0;
  }
  return result;
}

// ---- The builders' road ---------------------------------------------------

void writeBuiltFaceSet(const XAV_FACESET* record) {
  if (!record) return;
  wrBegin(WR_INDEXEDFACESET);
  wrVertices3(record->numPoints, record->points);
  wrIndices(WR_VERTEX, record->numIndices, record->indices);
  wrEnd(WR_INDEXEDFACESET);
}

// The record's first int is its point count: the record is its own
// one-entry list of set sizes.
void writeBuiltLineSet(const XAV_LINESET* record) {
  if (!record) return;
  wrBegin(WR_LINESET);
  wrVertices3(record->numPoints, record->points);
  wrIndices(WR_SETS, 1, &record->numPoints);
  wrEnd(WR_LINESET);
}

const AssociativityInstance* asGroup(const Entity* e) {
  if (entityClass(e).typeNumber != kAssociativityType || !isGroupForm(e->formNumber)) return nullptr;
  const auto* g = static_cast<const AssociativityInstance*>(e);
  return g->n1 >= 1 && g->dePtr1 ? g : nullptr;
}

// ---- Associativity instance -----------------------------------------------

// Forms 9 and 16: the parent, and the children placed by its matrix.
int convertParentAndChildren(AssociativityInstance* self, const Frame& f) {
  const bool planar = self->formNumber == kPlanarForm;
  if (self->n1 != 1) reportCount(self, planar ? "Planar Associativity" : "Single Parent Associativity");
  if (self->n1 < 1 || !self->dePtr1) return 1;
  Entity* parent = planar ? requiredReference(self, self->dePtr1[0], kMatrixType, "Parent")
                          : referencedEntity(self->dePtr1[0]);
  if (!parent) missingReference(self, "Parent");
  float own[kMatrixSize], placed[kMatrixSize];
  {
    const ReferenceStep step(self, "Parent");
    getMatrix(parent, own);
  }
  mat4Multiply(placed, f.m, own);
  wrBeginPart(self->name);
  int result = 1;
  if (!planar) {
    const ReferenceStep step(self, "Parent");
    result = convertEntity(parent, f.m, self->hierarchy, &f.a, f.flip);
  }
  if (result != 2) {
    const int children = convertMembers(self, self->dePtr2, self->n2, placed, f, "Group Elem");
    result = children == 2 ? 2 : (result == 0 ? 0 : children);
  }
  wrEndPart();
  return result;
}

int associativityConvert(Entity* self, const float parentMatrix[16], int hierarchyMode,
                         const DisplayAttributes* parent, int flip) {
  auto* g = static_cast<AssociativityInstance*>(self);
  Frame f;
  if (!enter(self, parentMatrix, hierarchyMode, parent, flip, &f)) return 1;
  if (g->formNumber == kSingleParentForm || g->formNumber == kPlanarForm) return convertParentAndChildren(g, f);
  // An empty group (the writer makes one of an object without facets)
  // holds nothing to write.
  if (!asGroup(self)) return 1;
  wrBeginPart(self->name);
  if (groupAsFaceSet(self, parentMatrix, hierarchyMode, parent, flip)) {
    wrEndPart();
    return 0;
  }
  const int result = convertMembers(self, g->dePtr1, g->n1, f.m, f, "Group Elem");
  wrEndPart();
  return result;
}

// ---- Subfigure definition -------------------------------------------------

// The placement decides; the definition's own matrix applies inside it.
void definitionComposeMatrix(Entity* self, float matrix[16], const float parentMatrix[16]) {
  float own[kMatrixSize];
  if (getMatrix(self, own)) mat4Multiply(matrix, parentMatrix, own);
  else std::memcpy(matrix, parentMatrix, sizeof own);
}

int definitionConvert(Entity* self, const float parentMatrix[16], int hierarchyMode,
                      const DisplayAttributes* parent, int flip) {
  auto* d = static_cast<SubfigureDefinition*>(self);
  Frame f;
  if (!enter(self, parentMatrix, hierarchyMode, parent, flip, &f)) return 1;
  if (d->n <= 0 || !d->de) return 1;
  wrBeginPart(d->defName && d->defName[0] ? d->defName : self->name);
  const int result = convertMembers(self, d->de, d->n, f.m, f, "Entity");
  wrEndPart();
  return result;
}

// ---- Instances --------------------------------------------------------------

// Converts the definition placed by t inside the instance's frame,
// counting the placement: past the limit, or once the scene holds more
// points and facets than the instanced-geometry budget, message 1018 and
// exit 4.  The
// references the placement followed count towards the limit instead of the
// top-level entity's budget, which bounds one placement.
int place(Entity* self, Entity* definition, const Frame& f, const float t[16]) {
  if (++gPlacements > kMaxPlacements) {
    reportCount(self, "Subfigure placements");
    igesErrorExit(kExitMalformed);
  }
  float placed[kMatrixSize];
  mat4Multiply(placed, f.m, t);
  const long before = referencesUsed();
  int result;
  {
    const ReferenceStep step(self, "Subfigure");
    result = convertEntity(definition, placed, self->hierarchy, &f.a, f.flip);
  }
  gPlacements += std::max(0L, referencesUsed() - before - 1);
  setReferencesUsed(before);
  // Every placement writes the definition's geometry again: bound the
  // copies as they are made, not after the scene text holds them all.
  if (wrGeometryCount() > gGeometryBudget) {
    const std::string what =
        "Subfigure placements making more than " + std::to_string(gGeometryBudget) + " points and facets";
    reportCount(self, what.c_str());
    igesErrorExit(kExitMalformed);
  }
  return result;
}

// A translation, scaled by s.
void placement(float t[16], double s, double x, double y, double z) {
  wrUnit(t);
  t[0] = t[5] = t[10] = float(s);
  t[3] = float(x), t[7] = float(y), t[11] = float(z);
}

int singularConvert(Entity* self, const float parentMatrix[16], int hierarchyMode, const DisplayAttributes* parent,
                    int flip) {
  auto* s = static_cast<SingularSubfigureInstance*>(self);
  if (s->definition == 0) return 1;
  Frame f;
  if (!enter(self, parentMatrix, hierarchyMode, parent, flip, &f)) return 1;
  Entity* definition = requiredReference(self, s->definition, kSubfigureDefinitionType, "Subfigure");
  float t[kMatrixSize];
  placement(t, s->scale, s->translation[0], s->translation[1], s->translation[2]);
  wrBeginPart(self->name);
  const int result = place(self, definition, f, t);
  wrEndPart();
  return result;
}

// The positions an array places, of count in all, in ascending order:
// with ListFlag 0 the listed ones, else all but the listed ones.  The
// list is walked once beside the positions, as far as it ascends, never
// past ListCount.
class Positions {
 public:
  Positions(long long count, int32_t listFlag, const int32_t* list, int32_t listCount)
      : count_(count), only_(listFlag == 0), list_(list), listCount_(list ? listCount : 0) {}
  // The next position, or -1 after the last.
  long long next() {
    if (only_) {
      // Listed positions: the list's entries while they ascend in range
      // (a walk over all positions would pass any other entry).
      if (at_ >= listCount_) return -1;
      const long long p = list_[at_++];
      if (p <= last_ || p >= count_) {
        at_ = listCount_;
        return -1;
      }
      last_ = p;
      return p;
    }
    for (long long p = last_ + 1; p < count_; ++p) {
      if (at_ < listCount_ && list_[at_] == p) {
        ++at_;
        continue;
      }
      last_ = p;
      return p;
    }
    last_ = count_;
    return -1;
  }

 private:
  long long count_;
  bool only_;
  const int32_t* list_;
  int32_t listCount_;
  int32_t at_ = 0;
  long long last_ = -1;
};

// ListFlag 0 needs a list; otherwise the list may not leave out every
// position.
bool listFits(long long count, int32_t listFlag, int32_t listCount) {
  return listFlag == 0 ? listCount > 0 : listCount < count;
}

// Places the definition at every position of the array, t(p) the
// placement of position p; 0, 1 or 2 as a member list.
template <class Placement>
int placeAll(Entity* self, int32_t definitionPointer, Positions positions, const Frame& f, Placement&& t) {
  Entity* definition = requiredReference(self, definitionPointer, kSubfigureDefinitionType, "Subfigure");
  wrBeginPart(self->name);
  int result = 1;
  for (long long p = positions.next(); p >= 0; p = positions.next()) {
    float m[kMatrixSize];
    t(p, m);
    const int r = place(self, definition, f, m);
    if (r == 2) {
      result = 2;
      break;
    }
    if (r == 0) result = 0;
  }
  wrEndPart();
  return result;
}

int rectArrayConvert(Entity* self, const float parentMatrix[16], int hierarchyMode, const DisplayAttributes* parent,
                     int flip) {
  auto* r = static_cast<RectArraySubfigureInstance*>(self);
  if (r->definition == 0 || r->nrCols <= 0 || r->nrRows <= 0) return 1;
  const long long count = (long long)r->nrCols * r->nrRows;
  if (!listFits(count, r->listFlag, r->listCount)) return 1;
  Frame f;
  if (!enter(self, parentMatrix, hierarchyMode, parent, flip, &f)) return 1;
  const double c = std::cos(double(r->rotAngle)), s = std::sin(double(r->rotAngle));
  const double dx = r->dist[0], dy = r->dist[1];
  return placeAll(self, r->definition, Positions(count, r->listFlag, r->list, r->listCount), f,
                  [&](long long p, float t[16]) {
                    const double j = double(p / r->nrRows), k = double(p % r->nrRows);
                    placement(t, r->scale, k * dx * c - j * dy * s + r->corner[0],
                              j * dy * c + k * dx * s + r->corner[1], r->corner[2]);
                  });
}

int circArrayConvert(Entity* self, const float parentMatrix[16], int hierarchyMode, const DisplayAttributes* parent,
                     int flip) {
  auto* c = static_cast<CircArraySubfigureInstance*>(self);
  if (c->definition == 0 || c->nrLocations <= 0) return 1;
  if (!listFits(c->nrLocations, c->listFlag, c->listCount)) return 1;
  Frame f;
  if (!enter(self, parentMatrix, hierarchyMode, parent, flip, &f)) return 1;
  return placeAll(self, c->definition, Positions(c->nrLocations, c->listFlag, c->list, c->listCount), f,
                  [&](long long i, float t[16]) {
                    const double a = double(i) * c->deltaAngle + c->startAngle;
                    placement(t, 1, std::cos(a) * c->radius + c->center[0], std::sin(a) * c->radius + c->center[1],
                              c->center[2]);
                  });
}

// ---- Registration -------------------------------------------------------------

void registerAssociativity() {
  deriveEntityClass(&gAssociativityClass, &gAssociativityPrototype, sizeof(AssociativityInstance),
                    "AssociativityInstance", kAssociativityType);
  Record* r = newEntityLayout(3);
  const int n1 = memberOffset(&AssociativityInstance::n1), n2 = memberOffset(&AssociativityInstance::n2);
  addInteger(r, n1, "N1");
  Parameter* byForm = newParameter(gSwitchingPrototype, memberOffset(&Entity::formNumber), "Associativity");
  Parameter* members = newList(memberOffset(&AssociativityInstance::dePtr1), "DEPtr1", gIntegerPrototype, n1, 1);
  for (int form : kGroupForms) gSwitchingClass.addCase(byForm, form, members);
  Record* twoLists = newRecord(0, "Associativity.Lists", 3);
  addInteger(twoLists, n2, "N2");
  addMember(twoLists, members);
  addMember(twoLists,
            newList(memberOffset(&AssociativityInstance::dePtr2), "DEPtr2", gIntegerPrototype, n2, 1));
  for (int form : kTwoListForms) gSwitchingClass.addCase(byForm, form, twoLists);
  // Other forms are read no further and accepted.
  gSwitchingClass.setNoCaseSkip(byForm, true);
  addMember(r, byForm);
  gAssociativityClass.parameterLayout = r;
  gAssociativityClass.convert = associativityConvert;
}

void registerDefinition() {
  deriveEntityClass(&gDefinitionClass, &gDefinitionPrototype, sizeof(SubfigureDefinition), "SubfigureDefinition",
                    kSubfigureDefinitionType);
  Record* r = newEntityLayout(5);
  addInteger(r, memberOffset(&SubfigureDefinition::depth), "Depth");
  addString(r, memberOffset(&SubfigureDefinition::defName), "Name");
  addInteger(r, memberOffset(&SubfigureDefinition::n), "N");
  addMember(r, newList(memberOffset(&SubfigureDefinition::de), "DE", gIntegerPrototype,
                       memberOffset(&SubfigureDefinition::n), 1));
  gDefinitionClass.parameterLayout = r;
  gDefinitionClass.convert = definitionConvert;
  gDefinitionClass.composeMatrix = definitionComposeMatrix;
}

void addPoint(Record* r, int offset, const char* x, const char* y, const char* z) {
  addReal(r, offset, x);
  addReal(r, offset + int(sizeof(float)), y);
  addReal(r, offset + 2 * int(sizeof(float)), z);
}

void registerSingular() {
  deriveEntityClass(&gSingularClass, &gSingularPrototype, sizeof(SingularSubfigureInstance),
                    "SingularSubfigureInstance", kSingularSubfigureType);
  gSingularPrototype.scale = 1.0f;
  Record* r = newEntityLayout(6);
  addInteger(r, memberOffset(&SingularSubfigureInstance::definition), "Definition");
  addPoint(r, memberOffset(&SingularSubfigureInstance::translation), "Translation.x", "Translation.y",
           "Translation.z");
  addReal(r, memberOffset(&SingularSubfigureInstance::scale), "Scale");
  gSingularClass.parameterLayout = r;
  gSingularClass.convert = singularConvert;
}

void registerRectArray() {
  using R = RectArraySubfigureInstance;
  deriveEntityClass(&gRectArrayClass, &gRectArrayPrototype, sizeof(R), "RectArraySubfigureInstance",
                    kRectArraySubfigureType);
  gRectArrayPrototype.scale = 1.0f;
  Record* r = newEntityLayout(15);
  addInteger(r, memberOffset(&R::definition), "Definition");
  addReal(r, memberOffset(&R::scale), "Scale");
  addPoint(r, memberOffset(&R::corner), "Corner.x", "Corner.y", "Corner.z");
  addInteger(r, memberOffset(&R::nrCols), "NrCols");
  addInteger(r, memberOffset(&R::nrRows), "NrRows");
  addReal(r, memberOffset(&R::dist), "Dist.x");
  addReal(r, memberOffset(&R::dist) + int(sizeof(float)), "Dist.y");
  addReal(r, memberOffset(&R::rotAngle), "RotAngle");
  addInteger(r, memberOffset(&R::listCount), "ListCount");
  addInteger(r, memberOffset(&R::listFlag), "ListFlag");
  addMember(r, newList(memberOffset(&R::list), "List", gIntegerPrototype, memberOffset(&R::listCount), 1));
  gRectArrayClass.parameterLayout = r;
  gRectArrayClass.convert = rectArrayConvert;
}

void registerCircArray() {
  using C = CircArraySubfigureInstance;
  deriveEntityClass(&gCircArrayClass, &gCircArrayPrototype, sizeof(C), "CircArraySubfigureInstance",
                    kCircArraySubfigureType);
  Record* r = newEntityLayout(12);
  addInteger(r, memberOffset(&C::definition), "Definition");
  addInteger(r, memberOffset(&C::nrLocations), "NrLocations");
  addPoint(r, memberOffset(&C::center), "Center.x", "Center.y", "Center.z");
  addReal(r, memberOffset(&C::radius), "Radius");
  addReal(r, memberOffset(&C::startAngle), "StartAngle");
  addReal(r, memberOffset(&C::deltaAngle), "DeltaAngle");
  addInteger(r, memberOffset(&C::listCount), "ListCount");
  addInteger(r, memberOffset(&C::listFlag), "ListFlag");
  addMember(r, newList(memberOffset(&C::list), "List", gIntegerPrototype, memberOffset(&C::listCount), 1));
  gCircArrayClass.parameterLayout = r;
  gCircArrayClass.convert = circArrayConvert;
}

}  // namespace

bool isGroupForm(int form) {
  for (int f : kGroupForms)
    if (f == form) return true;
  return false;
}

namespace {

// Hands add(member, its type) every member of the group with one reference
// step each, while add answers true; false once it answers false.
template <class Add>
bool eachMember(Entity* group, const AssociativityInstance* g, Add&& add) {
  for (int32_t i = 0; i < g->n1; ++i) {
    Entity* e = member(group, g->dePtr1[i], "Group Elem");
    if (!e) continue;
    const ReferenceStep step(group, "Group Elem");
    if (!add(e, entityClass(e).typeNumber)) return false;
  }
  return true;
}

}  // namespace

int groupAsFaceSet(Entity* group, const float parentMatrix[16], int hierarchyMode,
                   const DisplayAttributes* parentAttributes, int flip) {
  const AssociativityInstance* g = asGroup(group);
  Frame f;
  if (!g || !enter(group, parentMatrix, hierarchyMode, parentAttributes, flip, &f)) return 0;
  xavStartFaceSet();
  const bool faces = eachMember(group, g, [&](Entity* e, int type) {
    return type == kAssociativityType && addGroupFace(e, f.m, group->hierarchy, &f.a, f.flip);
  });
  if (!faces) return groupAsLineSet(group, parentMatrix, hierarchyMode, parentAttributes, flip);
  writeBuiltFaceSet(xavEndFaceSet());
  xavDestroyFaceSet();
  return 1;
}

int addGroupFace(Entity* group, const float parentMatrix[16], int hierarchyMode,
                 const DisplayAttributes* parentAttributes, int flip) {
  const AssociativityInstance* g = asGroup(group);
  Frame f;
  if (!g || !enter(group, parentMatrix, hierarchyMode, parentAttributes, flip, &f)) return 0;
  xavStartFace();
  const bool added = eachMember(group, g, [&](Entity* e, int type) {
    return type == kCopiousDataType && addCopiousSegments(e, f.m, group->hierarchy, &f.a);
  });
  return added ? xavEndFace() : 0;
}

int groupAsLineSet(Entity* group, const float parentMatrix[16], int hierarchyMode,
                   const DisplayAttributes* parentAttributes, int flip) {
  const AssociativityInstance* g = asGroup(group);
  Frame f;
  if (!g || !enter(group, parentMatrix, hierarchyMode, parentAttributes, flip, &f)) return 0;
  xavStartLineSet();
  const bool added = eachMember(group, g, [&](Entity* e, int type) {
    if (type == kCopiousDataType) return addCopiousSegments(e, f.m, group->hierarchy, &f.a) != 0;
    return type == kLineType && addLineSegment(e, f.m, group->hierarchy, &f.a) != 0;
  });
  if (!added) {
    xavDestroyLineSet();
    return 0;
  }
  const int r = xavEndFace();
  if (r == 1) writeBuiltLineSet(xavEndLineSet());
  xavDestroyLineSet();
  return r;
}

std::vector<char> prepareStructureConversion(const IgesFile* file) {
  gPlacements = 0;
  gGeometryBudget = sgbridge::instancedGeometryBudget();
  const long n = file->entityCount;
  std::vector<char> inner(size_t(n), 0), visited(size_t(n), 0);
  std::vector<long> work;
  // The entity index of a pointer, as the file answers pointers; -1 for
  // none.
  const auto indexOf = [n](int32_t pointer) -> long {
    const long long index = std::llabs((long long)pointer) / 2;
    return pointer != 0 && index < n ? long(index) : -1;
  };
  for (long i = 0; i < n; ++i) {
    const Entity* e = file->entities[i];
    if (entityClass(e).typeNumber == kSubfigureDefinitionType) inner[size_t(i)] = 1;
    // The top-level pass converts it: what its groups list is theirs.
    if (inner[size_t(i)] || (e->subordinateSwitch & 1) != 0 || e->blankStatus != 0) continue;
    work.assign(1, i);
    while (!work.empty()) {
      const long at = work.back();
      work.pop_back();
      if (visited[size_t(at)]) continue;
      visited[size_t(at)] = 1;
      const AssociativityInstance* g = asGroup(file->entities[at]);
      for (int32_t k = 0; g && k < g->n1; ++k) {
        const long m = indexOf(g->dePtr1[k]);
        if (m < 0 || m == i) continue;
        inner[size_t(m)] = 1;
        work.push_back(m);
      }
    }
  }
  return inner;
}

void registerGroupClasses() {
  registerAssociativity();
  registerDefinition();
  registerSingular();
  registerRectArray();
  registerCircArray();
}

}  // namespace iges
