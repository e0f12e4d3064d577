// The refusals every exporter gives alike, before a writer writes or asks
// anything: a scene whose curves and shapes all lack extent (a file of
// cameras, lights and empty groups, or of single points, would pass for a
// written model), and a scene whose curves and shapes with extent are all
// of a kind the format cannot hold (a file holding none of the scene
// would pass for it).  The entry decides them, through matchShapes
// (kyrelplugin/entry.h), so that no format answers them in its own way.
#pragma once

#include <string>

#include "geokern/types.h"

namespace kyrelplugin {

// The refusal of a selection, or a scene, without any curve or shape.
constexpr char kNoShape[] = "no shape to export";
constexpr char kNoExtent[] = "Nothing to export: the shapes have no extent (all their points coincide)";

// What a format's files can hold of a scene's curves and shapes; each
// exporter declares it once (its kFormatHolds) and hands it to
// matchShapes.  Lights, cameras and groups are no part of it: a format
// keeps or drops them as it will.
enum class Holds {
  kShapes,           // meshes and surfaces only: curves are left out
  kCurvesAndShapes,  // both, curves as the format draws them
  // Meshes and surfaces; a curve inside a group is kept as its points
  // alone (a mesh without faces), a top-level curve left out.  Refused as
  // kShapes is.
  kShapesAndGroupedCurvePoints,
};

// Why a format that holds what `holds` says writes nothing of the trees;
// empty when its writer may write them.  In this order:
// - kNoShape: the array holds no object.
// - kNoExtent: the trees hold a curve or shape with points (groups through
//   their members) and no curve or shape whose points spread: the export
//   mesh generator would hand every one of them back empty (it measures
//   an object as Dimensions does, so a shape however small keeps its
//   geometry).  Lights, cameras and objects without points decide nothing.
// - the curves and shapes that spread are all curves and the format holds
//   shapes only: "Nothing to export: the scene holds only curves (N), and
//   the NAME format holds only shapes (meshes and surfaces)", NAME being
//   formatName (the plug-in's display name; "the format" without one),
//   followed by "; the formats that hold curves: LIST" when curveFormats
//   (the host's list of them) is given and not empty.
// A scene of lights, cameras and empty groups is the writer's to answer.
std::string exportRefusal(ARRAY trees, Holds holds, const char* formatName, const char* curveFormats = nullptr);

// What a format of shapes leaves out of trees it writes: "N curve(s) left
// out: the NAME format holds only shapes (meshes and surfaces)" when the
// trees hold N curves whose points spread (counted as exportRefusal counts
// them) beside a shape that spreads; empty when none is left out, when the
// format holds curves and when exportRefusal refuses the trees.  Where the
// format keeps a grouped curve's points, those in groups are said apart:
// "M curve(s) in a group kept as its (their) points alone: ...", or, with
// top-level ones, "N curve(s) left out and M in a group kept as ...".
std::string curvesLeftOut(ARRAY trees, Holds holds, const char* formatName);

}  // namespace kyrelplugin
