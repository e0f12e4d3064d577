// Groups and tree traversal.
//
// A group owns the chain of its children (first child, then next links); a
// child belongs to one group at a time.  A tree is an object with its
// descendants; its leaves are its non-group nodes.  Visitors return a byte:
// nonzero stops the walk, which then answers true.  The positional lookups
// keep their counters in process-wide cells: a visitor must not start
// another positional lookup.
#pragma once

#include <cstdint>

#include "geokern/export.h"
#include "geokern/object.h"

typedef uint8_t (*GEN3D_VISITOR)(GEN3D* node, void* user);
typedef uint8_t (*GEN3D_PAIR_VISITOR)(GEN3D* a, GEN3D* b, void* user);

// Traversal modes: how the control tree of an object in control-point mode
// is entered.  Any other value behaves as kSearchCtrlInstead.
constexpr int kSearchCtrlInstead = 0;        // control tree in place of the object
constexpr int kSearchCtrlThenObject = 64;    // control tree, then the object
constexpr int kSearchCtrlObjectOnly = 128;   // its control object alone, not descended
constexpr int kSearchLeafCtrlTree = 256;     // leaf walk: control tree in place of the object
constexpr int kSearchLeafAnyCtrl = 1024;     // leaf walk: any controlled object's control tree
constexpr int kSearchNoCtrl = 2048;          // control trees never entered

GEOKERN_BEGIN_C

// ---- Traversals -------------------------------------------------------------

// Every node, groups before their children, children in chain order.
GEOKERN_API bool Search_Group_GEN3D(GEN3D* tree, GEN3D_VISITOR visitor, void* user, int mode);
// Curves and shapes only; groups descended without a visit; lights and
// cameras skipped.
GEOKERN_API bool Search_Group_REP3D(GEN3D* tree, GEN3D_VISITOR visitor, void* user, int mode);
// Pairs of corresponding nodes of two trees: 1 stopped, 0 done, -1 the
// trees differ in shape.  Unless plain, control objects are paired first
// and the controlled pair itself is not visited.
GEOKERN_API int8_t Search_Group_GEN3D2(GEN3D* a, GEN3D* b, GEN3D_PAIR_VISITOR visitor, void* user, bool plain);

// ---- Building and flattening --------------------------------------------------

// A group of the array's objects (or copies) in array order; the objects'
// next links are overwritten.  One element gives that element (or its copy).
// The array holds at least one element.
GEOKERN_API GEN3D* Group_GEN3D(ARRAY objects, bool copy);
// With more than one member, the attributes common to all move to the group.
GEOKERN_API void Group_Inherit(GEN3D* group, ARRAY members);
// Number of direct children; 0 for a non-group.
GEOKERN_API int GroupSize_GEN3D(GEN3D* obj);
// The direct children (or copies with next null), each given the group's
// stamps other than 'anim'; null for a non-group.  The group is unchanged.
GEOKERN_API ARRAY Ungroup_GEN3D(GEN3D* group, bool copy);
// All leaves depth-first (or copies); no stamp inheritance; null for a
// non-group.
GEOKERN_API ARRAY Ungroup_All_GEN3D(GEN3D* group, bool copy);
// A group of obj's members (copied, stamps inherited) and other; obj is left
// unchanged.  A non-group obj, or a group other: a group of the two.
GEOKERN_API GEN3D* Append_GEN3D(GEN3D* obj, GEN3D* other, bool copy);
// Copies of the children: with more than two, a group of all but the last,
// then the last.
GEOKERN_API ARRAY ExtractLastShapeGEN3D(GEN3D* group);
// A new tree without obj that shares the leaves of the old one (whose group
// records the caller discards); a group left with one child collapses to
// it.  Null when the tree is obj.
GEOKERN_API GEN3D* Extract_Group_GEN3D(GEN3D* tree, GEN3D* obj);
// A new tree of copies without the listed objects; empty groups vanish,
// one-child groups collapse.  Null when nothing is left.
GEOKERN_API GEN3D* Extract_Array_GEN3D(GEN3D* tree, ARRAY objects);
// A new tree without each listed object in turn.  A non-group tree gives
// null when it is the first listed object, else a copy.
GEOKERN_API GEN3D* Extract_Group_Array_GEN3D(GEN3D* tree, ARRAY objects);
// Unlinks obj from the first group holding it (not freed).  A group left
// with one child is replaced by that child in its parent's chain and freed;
// the root, which the caller holds, stays a one-child group.
GEOKERN_API void ExtractGroup_GEN3D(GEN3D* tree, GEN3D* obj);
// A copy of the tree, *obj set to the copy's counterpart of *obj; null (and
// no copy) when *obj is not in the tree.
GEOKERN_API GEN3D* Copy_Group_GEN3D(GEN3D* tree, GEN3D** obj);
// A new tree of the group's structure whose n-th leaf is shape and whose
// other leaves are copies; the source is unchanged.
GEOKERN_API GEN3D* dataReplaceREP3DinGroup(GEN3D* group, GEN3D* shape, int n);

// ---- Positional lookups ----------------------------------------------------------

GEOKERN_API GEN3D* findGEN3DFather(ARRAY trees, GEN3D* obj);
GEOKERN_API GEN3D* findREP3DbyIndex(GEN3D* tree, int n);
GEOKERN_API GEN3D* ShapeAtIndex(GEN3D* tree, int n);
GEOKERN_API int Shape_To_Location(GEN3D* tree, GEN3D* obj);
GEOKERN_API GEN3D* Location_To_Shape(GEN3D* tree, int n);

// ---- Predicates ---------------------------------------------------------------------

GEOKERN_API bool dataGroupHasCtrl(GEN3D* tree);
GEOKERN_API bool dataGroupHasNURBS(GEN3D* tree);
GEOKERN_API bool dataGroupHasNurbs(GEN3D* tree);
GEOKERN_API bool dataGroupHasPatch(GEN3D* tree);
GEOKERN_API bool dataGroupHasCurve(GEN3D* tree);
GEOKERN_API bool dataGroupHasMesh(GEN3D* tree);
GEOKERN_API bool dataGroupHasSmoothInfos(GEN3D* tree);
GEOKERN_API bool dataGroupHasCamera(GEN3D* tree);
GEOKERN_API bool dataGroupHasSpot(GEN3D* tree);
// type 1, 2 or 4: a curve or shape (mode 64) has selected elements of it.
GEOKERN_API bool dataGroupHasSelectedOccur(GEN3D* tree, int type);
// type 1, 2 or 4: an element of that type carries one of the bits; control
// trees not entered.
GEOKERN_API bool dataGroupHasTag(GEN3D* tree, int type, uint8_t bits);
GEOKERN_API bool dataGroupHasStatus(GEN3D* tree, uint32_t bits);
GEOKERN_API bool dataGroupIsStatus(GEN3D* tree, uint32_t bits);
GEOKERN_API bool dataGroupIsNurbs(GEN3D* tree);
GEOKERN_API bool dataGroupIsPatch(GEN3D* tree);
GEOKERN_API bool dataGroupIsCurve(GEN3D* tree);
GEOKERN_API bool dataGroupIsMesh(GEN3D* tree);
GEOKERN_API bool dataShapeIsInGroup(GEN3D* tree, GEN3D* obj);
GEOKERN_API bool dataGroupHasCtrlPoints(GEN3D* tree);
GEOKERN_API bool dataGroupHasCtrlCurves(GEN3D* tree);
GEOKERN_API bool dataGroupHasCtrlMesh(GEN3D* tree);
GEOKERN_API bool dataGroupHasExtendedCurves(GEN3D* tree);

GEOKERN_END_C
