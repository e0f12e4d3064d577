// The decimator's front object: takes points (welded or not), triangles,
// per-vertex colours, normals and data channels, prepares the model,
// decimates to a triangle count or a ratio and hands the mesh back by index.
//
// Index-taking operations refuse negative indices and indices past the
// vertex (or triangle) count: setters then store nothing, getters answer
// null (getColor 0, getTriangle -1).
#pragma once

#include <cstdint>

#include "decim_model.h"

namespace decim {

class MeshDecimator {
 public:
  MeshDecimator();
  ~MeshDecimator();
  MeshDecimator(const MeshDecimator&) = delete;
  MeshDecimator& operator=(const MeshDecimator&) = delete;

  void reset();
  void setVerbose(int flag);

  // Input, before prepare.
  int addPoints(int n, const POINT3D* points);
  // Welds by exact position with the points given here before.
  int addPoint(const POINT3D& point);
  int beginPart();
  void addTriangle(int i, int j, int k);
  void setDataCount(int n);
  void setColor(int index, uint32_t packed);
  void setNormal(int index, const DecimVec3& normal);
  void setData(int index, const float* values);
  void setBoundaryWeight(float w);
  void setColorWeight(float w);
  void anchorVertex(int index, float w);

  // Processing.
  void prepare();
  void decimateTo(int target);
  void decimateRatio(float ratio);
  void decimateRatioOfLive(float ratio);
  void computeNormals(int flag);

  // Output.
  int numVertices() const { return model_->vertices.count(); }
  int numTriangles() const { return model_->triangles.count(); }
  const POINT3D* getVertex(int i) const;
  int getTriangle(int i, int* a, int* b, int* c) const;
  uint32_t getColor(int i) const;
  // Four floats in a module-wide buffer, valid until the next call.
  const float* getColorf(int i) const;
  const DecimVec3* getNormal(int i) const;
  const float* getData(int i);
  int hasColors() const { return model_->hasColors; }
  int hasNormals() const { return model_->hasNormals; }
  int hasData() const { return model_->hasData; }

  void printHashStats() const;
  DecimModel& model() { return *model_; }

 private:
  void construct();
  void release();
  bool validVertex(int i) const { return i >= 0 && i < model_->vertices.count(); }

  DecimModel* model_ = nullptr;
  DecimVertexHash* hash_ = nullptr;
  int verbose_ = 0;
  int vertexBase_ = 0;
  int dataCount_ = 0;
  float* values_ = nullptr;
};

// The integer part of count x ratio, clamped to [0, count]; NaN gives
// count (no reduction).
int ratioTarget(int count, float ratio);

// Clears the getColorf buffer (between test cases).
void resetColorBuffer();

}  // namespace decim
