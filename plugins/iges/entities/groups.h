// The structure entities: associativity instances (402) for groups and
// parent-child associativities, subfigure definitions (308) and the
// instances that place a definition once (408), on a grid (412) or on a
// circle (414).  Each writes one part holding its members, converted with
// its matrix and the placement; a group whose members are all groups of
// closed planar polylines, or all polylines and lines, is written as one
// indexed face set or one line set through the bridge's builders.
//
// Placements multiply: every placement converts its definition anew, and
// a definition may hold arrays of its own.  The placements of one file are
// counted, each with the references it followed, and the conversion stops
// (message 1018, exit 4) past the bridge's node limit, the most a scene it
// accepts can hold.
#pragma once

#include <cstdint>
#include <vector>

#include "iges/entities/simple_curves.h"
#include "iges/iges_entity.h"

namespace iges {

struct IgesFile;

constexpr int kAssociativityType = 402;
constexpr int kSingularSubfigureType = 408;
constexpr int kRectArraySubfigureType = 412;
constexpr int kCircArraySubfigureType = 414;

// Forms of 402 read as groups: members in DEPtr1 only.
bool isGroupForm(int form);

// The layout follows the form: groups (1, 7, 14, 15) read N1 and DEPtr1;
// forms 3, 9 and 16 also N2 and DEPtr2; other forms nothing more.
struct AssociativityInstance : Entity {
  int32_t n1, n2;
  int32_t* dePtr1;
  int32_t* dePtr2;
};

struct SubfigureDefinition : Entity {
  int32_t depth;  // read, not used
  char* defName;  // names the definition's part; empty or none: the entity's name
  int32_t n;
  int32_t* de;
};

struct SingularSubfigureInstance : Entity {
  int32_t definition;
  float translation[3];
  float scale;  // 1 when the parameter is empty
};

// Positions k + NrRows x j, j the column (outer), k the row.  ListFlag 0
// places only the listed positions, else all but the listed ones; the
// list ascends.
struct RectArraySubfigureInstance : Entity {
  int32_t definition;
  float scale;
  float corner[3];
  int32_t nrCols, nrRows;
  float dist[2];
  float rotAngle;  // radians
  int32_t listCount, listFlag;
  int32_t* list;
};

struct CircArraySubfigureInstance : Entity {
  int32_t definition;
  int32_t nrLocations;
  float center[3];
  float radius;
  float startAngle, deltaAngle;  // radians
  int32_t listCount, listFlag;
  int32_t* list;
};

// The builders' road of a group, each with the arguments of convert:
// groupAsFaceSet writes the group as one indexed face set when every
// member is a group whose polylines close into one loop (1), else tries
// groupAsLineSet: one line set when the members' lines and polylines form
// one chain (1), nothing written otherwise (0).  addGroupFace adds one
// member group's loop to the face set being built (1 when it closes).
int groupAsFaceSet(Entity* group, const float parentMatrix[16], int hierarchyMode,
                   const DisplayAttributes* parentAttributes, int flip);
int addGroupFace(Entity* group, const float parentMatrix[16], int hierarchyMode,
                 const DisplayAttributes* parentAttributes, int flip);
int groupAsLineSet(Entity* group, const float parentMatrix[16], int hierarchyMode,
                   const DisplayAttributes* parentAttributes, int flip);

// Ready for the conversion of file: the placement count starts at 0.
// Returns one flag per entity, set for the entities that the top-level
// pass leaves to others although their status would let it convert them:
// every subfigure definition (converted only through its instances), and
// the members of the groups of forms 1, 7, 14 and 15 that are converted
// (at top level, or inside such a group), which are written in their
// group's part only.  A group converted at top level is never left to
// the groups it reaches, so a group that lists itself, or a cycle of
// groups, still meets the reference guard.
std::vector<char> prepareStructureConversion(const IgesFile* file);

// Registers AssociativityInstance, SubfigureDefinition and the three
// subfigure instances.
void registerGroupClasses();

}  // namespace iges
