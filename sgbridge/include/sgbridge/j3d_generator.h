// The kernel object builder: turns the geometry found in a scene graph into
// kernel objects (meshes, polylines, NURBS curves and patches, boxes,
// spheres, capped cylinders and cones), names and colours them, files them
// in the group being filled and checks the result in to the host.
//
// Every add operation takes the shape's model matrix (row vectors, as the
// scene-graph library keeps it).  Either the finished object is transformed
// as a whole (meshes and primitives), or each input point is transformed
// before it is stored (polylines and NURBS control points).
//
// Counts and indices come from files: every operation takes the sizes of
// the arrays it reads and checks what it is given.  A face with an index
// below -1 or not below the coordinate count is dropped, as is a run of
// fewer than 3 indices; a polyline naming a missing coordinate is dropped;
// a NURBS record with a count that is not positive, too few knots, an
// index outside the coordinates or a zero weight adds nothing, and so does
// any record the kernel's constructors refuse.  Inputs that give nothing to
// build add nothing.
//
// Objects built here belong to the builder until validLoadedScene hands
// them to the host or forgetLoadedScene frees them.  A kernel allocation
// failure unwinds through these operations (the kernel's fatal error); what
// was filed before stays with the builder until abandonLoadedScene.
#pragma once

#include <Inventor/SbColor.h>
#include <Inventor/SbMatrix.h>
#include <Inventor/SbRotation.h>
#include <Inventor/SbVec2f.h>
#include <Inventor/SbVec3f.h>
#include <Inventor/SbVec4f.h>

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "geokern/types.h"
#include "sgbridge/export.h"

struct NURBS;
struct PATCH_NURBS;

// What a texture's image shows at coordinates outside 0 .. 1 along one axis.
enum class TextureWrap {
  kRepeat,    // the image again
  kEdge,      // the image's edge continued (Inventor's CLAMP, VRML's repeat FALSE)
  kMaterial,  // nothing of the image: the material's own colour (MTL's "-clamp on")
};

class SGBRIDGE_API J3DGenerator {
 public:
  J3DGenerator();
  // Checks in whatever is still pending.
  ~J3DGenerator();
  J3DGenerator(const J3DGenerator&) = delete;
  J3DGenerator& operator=(const J3DGenerator&) = delete;

  // Groups: each level collects objects; ending a level makes one group of
  // its objects (one object stays itself; an empty level disappears) in the
  // level below.
  void startGroup();
  void endGroup();
  // Closes every level and hands the top level to _TRUN_CheckInQuiet_Array;
  // the current name is discarded.
  void validLoadedScene();
  // The same, destroying the objects instead.
  void forgetLoadedScene();
  // After a failure: lets go of the result without touching it.  The
  // objects stay in the window's list of all objects, whose owner (the host,
  // after a failed tool) releases them.
  void abandonLoadedScene() noexcept;
  // Points and facets (a curve's segments) of the curves and shapes made
  // since the builder was made or last forgot its scene: every copy of an
  // instanced node counts, each once however many group levels pass it on.
  long long madeGeometry() const { return madeGeometry_; }

  // Texture coordinates of a face set, with their sizes: the corner at
  // position j of coordIndex takes entry index[j], or entry coordIndex[j]
  // when there is no index list.
  struct TexCoords {
    int count = 0;
    const SbVec2f* uv = nullptr;
    int numIndices = 0;
    const int* index = nullptr;  // null: the coordinate indices
  };

  // One mesh of the faces of coordIndex (runs ending at -1; the last run
  // needs no -1), at most numFaces of them; the points are the coordinates
  // the kept faces use, in index order.  Normals, and the unsized texCoords
  // and texCoordIndex, are not used.  With texture coordinates (uvs) that
  // give every corner of the kept faces a finite entry, the mesh carries
  // them as its UV table and corner index list, and, when a texture file is
  // current, the render material of that image (one per file and builder;
  // a file that cannot be read leaves the mesh with its colour and the
  // reason as the last error).  Coordinates that miss a corner leave the
  // mesh without any.
  void addIndexedFaceSet(const SbMatrix& m, int numFaces, int numCoords, const SbVec3f* coords,
                         const SbVec3f* normals, const SbVec2f* texCoords, int numIndices, const int* coordIndex,
                         const int* normalIndex, const int* texCoordIndex, const TexCoords* uvs = nullptr);
  // One mesh whose face k takes the next numVertices[k] coordinates (faces
  // share no point).  -1 takes every coordinate left; any other negative
  // entry, or one running past the coordinates, ends the set.
  void addFaceSet(const SbMatrix& m, int numFaces, int numCoords, const SbVec3f* coords, const SbVec3f* normals,
                  const SbVec2f* texCoords, const int* numVertices);
  // A matrix whose last column is not (0 0 0 1) gives each point a w of
  // its own, which every add* divides by, as Coin's traversal does (a w of
  // 0 places the point at infinity).
  static bool projective(const SbMatrix& m);
  void addCube(const SbMatrix& m, const SbVec3f& centre, double width, double height, double depth);
  void addCircle(const SbMatrix& m, const SbVec3f& centre, const SbVec3f& normal, double radius, int points);
  // What became of a cone, cylinder or sphere asked for.
  enum class Solid {
    kMade,    // filed
    kNone,    // a size (or the centre) not a positive finite number: nothing to make
    kUnmade,  // positive finite sizes the kernel cannot make, or not to their box:
              // nothing filed, and the caller takes the shape another way
  };
  // A sphere of a positive finite radius that Creer_sphere cannot make to
  // its size is unmade.
  Solid addSphere(const SbMatrix& m, const SbVec3f& centre, double radius, int planeCode, int resolution);
  // Axis 1 is x, 3 is z, anything else y.  Both ends are always capped
  // (closed is not used).  A solid the sweep cannot make, or not to its
  // box (see createCircleExtrude), is unmade, and the note the sweep left
  // as the last error is taken back.
  Solid addCylinder(const SbMatrix& m, const SbVec3f& baseCentre, int axis, double radius, double height,
                    int circlePoints, int pathSteps, bool closed);
  Solid addCone(const SbMatrix& m, const SbVec3f& baseCentre, int axis, double radius, double height,
                int circlePoints, int pathSteps, bool closed);
  // A polyline; equal first and last points close it (the last dropped).
  void addLine(const SbMatrix& m, int count, const SbVec3f* points, bool closed);
  // The run of coordIndex before its first -1.
  void addIndexedLine(const SbMatrix& m, int numCoords, const SbVec3f* coords, int numIndices,
                      const int* coordIndex, bool closed);

  // NURBS: control point i from points[i] (numControlPoints of them), or
  // through coordIndex from coords; homogeneous points (x w, y w, z w, w) are
  // divided by their weight.
  void addNurbsCurve(int degree, const SbMatrix& m, int numControlPoints, const SbVec3f* points, int numKnots,
                     const float* knots);
  void addNurbsCurve(int degree, const SbMatrix& m, int numControlPoints, const SbVec4f* points, int numKnots,
                     const float* knots);
  void addIndexedNurbsCurve(int degree, const SbMatrix& m, int numControlPoints, int numCoords,
                            const SbVec3f* coords, int numIndices, const int* coordIndex, int numKnots,
                            const float* knots);
  void addIndexedNurbsCurve(int degree, const SbMatrix& m, int numControlPoints, int numCoords,
                            const SbVec4f* coords, int numIndices, const int* coordIndex, int numKnots,
                            const float* knots);
  // Control point (i, j), i < numU, j < numV, from entry i + j numU.
  void addNurbsSurface(int uDegree, int vDegree, const SbMatrix& m, int numU, int numV, const SbVec3f* points,
                       int numUKnots, const float* uKnots, int numVKnots, const float* vKnots);
  void addNurbsSurface(int uDegree, int vDegree, const SbMatrix& m, int numU, int numV, const SbVec4f* points,
                       int numUKnots, const float* uKnots, int numVKnots, const float* vKnots);
  void addIndexedNurbsSurface(int uDegree, int vDegree, const SbMatrix& m, int numU, int numV, int numCoords,
                              const SbVec3f* coords, int numIndices, const int* coordIndex, int numUKnots,
                              const float* uKnots, int numVKnots, const float* vKnots);
  void addIndexedNurbsSurface(int uDegree, int vDegree, const SbMatrix& m, int numU, int numV, int numCoords,
                              const SbVec4f* coords, int numIndices, const int* coordIndex, int numUKnots,
                              const float* uKnots, int numVKnots, const float* vKnots);

  // Keeps the diffuse and emissive colours for the next objects.
  void setMaterial(const SbColor& ambient, const SbColor& diffuse, const SbColor& specular, const SbColor& emissive,
                   float shininess, float transparency);
  // Replaces the kept diffuse colour only (one colour of a shape split by
  // colour); the emissive colour stays.
  void setDiffuse(const SbColor& diffuse);
  // Keeps a copy of the name for the next objects; null or empty is ignored.
  void setName(const char* name);
  // Whether the next surfaces show the other side of their faces: a scene
  // whose vertex ordering is clockwise fronts a face where its corners,
  // placed, turn clockwise.  Facets are kept counter-clockwise about their
  // front, so such a shape's are turned round as it is filed; a NURBS
  // surface kept as NURBS has its record's u and v exchanged instead.
  void setFacesTurned(bool turned) { facesTurned_ = turned; }
  // The image file that maps the next meshes with texture coordinates;
  // null or empty: none.  Coordinates outside 0 .. 1 show what the axis's
  // wrap says.
  void setTexture(const char* file, TextureWrap wrapU = TextureWrap::kRepeat,
                  TextureWrap wrapV = TextureWrap::kRepeat);
  // Points the current kernel view, a perspective one, from position along
  // (0, 0, -1) turned by orientation (Coin's quaternion, in double), with
  // (0, 1, 0) turned the same way as its up (a unit vector), so the camera's
  // roll is kept, all through model (the transformations above the camera
  // in the file; a scale along the camera's top against its way widens the
  // angle); eye, target and up then go through the host's transform for
  // points read from a file.  The target lies as far ahead as the eye is
  // from the origin (a unit for an eye at the origin), so that the view
  // keeps its direction at any scale.  The field of view (radians, on the
  // smaller side of any picture drawn) goes to the view's lensAngle, and
  // lensMirrored is set when the transformations mirror the camera (its
  // right, carried, runs against the way and up's), which the view's
  // vectors cannot hold; a parallel view's lensStretch is the scale along
  // its right over that along its top.  Nothing without a
  // current view, or with a position, orientation or matrix that is not
  // finite, or an angle outside 0 .. 180 degrees.
  void setViewpoint(const SbVec3f& position, const SbRotation& orientation, float fieldOfView,
                    const SbMatrix& model = SbMatrix::identity());
  // As setViewpoint for a parallel view showing height file units on the
  // picture's smaller side (times the scale model gives the camera's top):
  // the target lies as setViewpoint's does, and the lensAngle sees the
  // height at the target's distance; the host draws the view parallel, so
  // that the lens only carries the height.  Nothing, besides, for a height
  // that is not positive and finite.
  void setParallelViewpoint(const SbVec3f& position, const SbRotation& orientation, float height, float fieldOfView,
                            const SbMatrix& model = SbMatrix::identity());

 protected:
  // A capped solid swept from a circle of radius r1 about the base along the
  // axis to radius r2 at height, the caller's when made; none for sizes
  // that are not positive and finite; unmade, the sweep's note taken back,
  // when sizes that are make no solid, or one whose cleaned copy does not
  // fill the box the two circles give: a needle far taller than its
  // radius, past what the sweep's float coordinates resolve; a radius
  // within the kernel's tolerance of the axis (a denormal one among them),
  // a profile with no size to sweep; a cone whose rings near the apex close
  // up; a profile wider than float's range.
  struct Swept {
    Solid outcome;
    GEN3D* solid;  // null unless made
  };
  static Swept createCircleExtrude(const SbMatrix& m, const SbVec3f& baseCentre, int axis, double r1, double r2,
                                   double height, int circlePoints, int pathSteps);
  void addObject(GEN3D* obj);
  void addShape(REP3D* shape);
  void addNurbsCurve(NURBS* curve);
  void addNurbsPatch(PATCH_NURBS* patch);
  void setName(REP3D* shape);
  void setMaterial(REP3D* shape);

 private:
  void closeLevels(bool checkIn);
  // Files a made sweep; its outcome.
  Solid fileSwept(const Swept& swept);
  // A parallel view of the height when it is positive, else a perspective
  // one.
  void aimView(const SbVec3f& position, const SbRotation& orientation, double height, float fieldOfView,
               const SbMatrix& model);
  static void detachPartialGroup(ARRAY level);
  // Builds and files a mesh from points and a count-prefixed facet list.
  // With uvFacets (count-prefixed like facets, entries into uvs), the mesh
  // carries those texture coordinates.
  void addMesh(const SbMatrix& m, const std::vector<POINT3D>& points, const std::vector<int>& facets,
               int numFacets, const std::vector<SbVec2f>* uvs = nullptr, const std::vector<int>* uvFacets = nullptr);
  // The render material of the current texture file for the shape (its
  // colour set), made once per file and wraps (and colour, where an axis
  // shows the material's own colour beside the image); empty when there is
  // none or it was refused.
  const std::string& textureMaterial(const REP3D& shape);
  // Adds a line to the refusals (and the last error) once a file.
  void refuseTexture(const std::string& line);

  std::vector<std::vector<GEN3D*>> groups_;  // the open levels, innermost last
  float diffuse_[3] = {0, 0, 0};
  float emissive_[3] = {0, 0, 0};
  bool materialGiven_ = false;  // no colour until the first setMaterial or setDiffuse
  std::string name_;  // empty: none
  std::string texture_;  // empty: none
  TextureWrap wrapU_ = TextureWrap::kRepeat, wrapV_ = TextureWrap::kRepeat;
  struct TextureKey {
    std::string file;
    TextureWrap wrapU, wrapV;
    std::array<uint8_t, 3> colour;  // black unless an axis shows the material's colour
    auto operator<=>(const TextureKey&) const = default;
  };
  // material name, empty when refused
  std::map<TextureKey, std::string> textureMaterials_;
  // Per file, the name of its image in the render context, loaded once
  // whatever number of materials map it; empty when the file was refused.
  std::map<std::string, std::string> textureImages_;
  long long madeGeometry_ = 0;
  bool facesTurned_ = false;
  // Turns the facets of a surface round where the faces are turned.
  void turnFaces(GEN3D* surface) const;
  std::string textureRefusals_;  // one line per refused file, the last error once there is one
  // The files whose image some shape left out for want of texture
  // coordinates (told once each), and whether the shape being filed maps
  // its texture.
  std::set<std::string> unmappedTextures_;
  bool shapeMapped_ = false;
};
