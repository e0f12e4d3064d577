// The benchmark meshes as assimp scenes, for the assimp peers: one mesh of
// the shape's points and facets, one default material, one root node.
#pragma once

#include <assimp/scene.h>

#include "geokern/object.h"

namespace benchassimp {

// A scene of the shape's points and facets (any corner count); the caller
// deletes it.
inline aiScene* sceneOf(const REP3D* s) {
  auto* scene = new aiScene;
  scene->mRootNode = new aiNode;
  scene->mRootNode->mNumMeshes = 1;
  scene->mRootNode->mMeshes = new unsigned[1]{0};
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial*[1]{new aiMaterial};
  auto* mesh = new aiMesh;
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh*[1]{mesh};
  mesh->mMaterialIndex = 0;
  mesh->mNumVertices = unsigned(s->numPts);
  mesh->mVertices = new aiVector3D[s->numPts];
  for (int i = 0; i < s->numPts; ++i) mesh->mVertices[i] = aiVector3D(s->points[i].x, s->points[i].y, s->points[i].z);
  mesh->mNumFaces = unsigned(s->numFacets);
  mesh->mFaces = new aiFace[s->numFacets];
  unsigned types = 0;
  const int* f = s->facets;
  for (int i = 0; i < s->numFacets; f += f[0] + 1, ++i) {
    aiFace& face = mesh->mFaces[i];
    face.mNumIndices = unsigned(f[0]);
    face.mIndices = new unsigned[f[0]];
    for (int k = 0; k < f[0]; ++k) face.mIndices[k] = unsigned(f[k + 1]);
    types |= f[0] == 3 ? aiPrimitiveType_TRIANGLE : aiPrimitiveType_POLYGON;
  }
  mesh->mPrimitiveTypes = types;
  return scene;
}

}  // namespace benchassimp
