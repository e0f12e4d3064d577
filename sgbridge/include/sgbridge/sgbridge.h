// The import frame: the base class of every importer that describes a
// foreign file through the scene writer.  A subclass supplies translateFile
// (wrBeginScene, wrBeginProduct(path), parts, wrEndProduct, and the text of
// wrEndScene); import parses that text with Coin, checks the graph and
// traverses it with SoToJ3DAction, which builds the kernel objects and
// checks them in to the host.
//
// Use: derive, override translateFile only, construct (on the stack),
// call import(path) once, destroy.  One import runs at a time in a process.
#pragma once

#include <string>
#include <unordered_map>

#include "sgbridge/export.h"

class SoError;
class SoNode;
class SoSeparator;
struct SceneNamesBeside;

class SGBRIDGE_API Sgbridge {
 public:
  // The argument is not used.
  explicit Sgbridge(bool);
  // Releases the writer's scene text (harmless when already released).
  virtual ~Sgbridge();
  Sgbridge(const Sgbridge&) = delete;
  Sgbridge& operator=(const Sgbridge&) = delete;

  // The import road: installs myExit as the support layer's exit function
  // (it stays installed), initialises Coin and its node kits once per
  // process, reads the scene text (an xavExit during translateFile is
  // caught and logged), refuses a text that checkText refuses, parses all
  // but its last character (the parse, the checks, the traversal and the
  // graph's release on the scene's stack: sgbridge::runOnSceneStack),
  // releases the text, refuses a graph that
  // checkGraph refuses (both set the last error), applies the traversal
  // action, and then, unless the traversal was refused, gives a graph from
  // which the traversal built nothing its reason (the last error, unless
  // the reader set one: nothingImported, else nothingToImport).  True when the
  // text parsed and the graph was traversed (possibly building nothing);
  // false when the traversal was refused for its generated geometry, and
  // false with the kernel's "Out of memory." as the last error when memory
  // ran out while the file was read (std::bad_alloc from translateFile, or
  // the writer's scene lost: wrOutOfMemory).  Other exceptions (a kernel
  // fatal error) pass through; the graph and the parser input are released
  // on every way out.
  virtual bool import(const char* path);

  // Non-zero once Coin was initialised in this process (by this frame or by
  // a plug-in that reads with Coin itself).
  static int init;

 protected:
  // The scene text of the file, owned by the writer; null when the file
  // cannot be read.
  virtual const char* translateFile(const char* path) = 0;
  // text = translateFile(path); length = its characters before the NUL
  // (0 for null).
  virtual void readFile(const char* path, const char*& text, int& length);
  // Frees the writer's scene text and whatever an abandoned scene left open.
  virtual void releaseRead();
  // Whether the last import's traversal ran and built no object.
  bool builtNothing() const { return builtNothing_; }
  // What the file held, for the reason of an import whose graph has no
  // shape the traversal builds; empty (the default) leaves the reason to
  // the graph (nothingToImport).
  virtual std::string nothingImported() const { return {}; }

  // Why a graph whose traversal built nothing gives no object, for the
  // message of an import that made nothing: "it holds no shape", or the
  // shapes it holds, counted: those whose geometry gave nothing by their
  // node's name, and those the traversal skips by design, point sets,
  // screen texts and elevation grids ("it holds only 1 IndexedFaceSet
  // node, which gives no geometry, and 1 ElevationGrid node and 3 point
  // sets, which are not imported"), a shape kept out for what its fields
  // hold said as the traversal's note says it ("1 IndexedFaceSet node whose
  // coord holds a node of another type").  Each shape counts once however
  // many copies DEF/USE makes of it; the graph is walked once, each node
  // once, and a switch only into the child it chooses.
  // passedOver: the shapes the traversal passed over whole, each with what
  // its note says of it (SoToJ3DAction::passedOver).
  static std::string nothingToImport(SoNode* root,
                                     const std::unordered_map<const SoNode*, std::string>* passedOver = nullptr);

 private:
  // The conversion of the graph Coin read from the writer's text.
  bool importParsed(SoSeparator* root, SceneNamesBeside names);

  bool builtNothing_ = false;
};

// The one exception of the bridge: thrown by myExit, caught by import.
struct MyExcept {};

SGBRIDGE_BEGIN_C
// Logs "throw exception\n" and throws MyExcept; the code is not used.
SGBRIDGE_API void myExit(int code);
// Initialises Coin's database and node kits unless Sgbridge::init says it
// was done, and sets the flag.  When it starts Coin it also finishes it at
// the process's exit.  Coin never draws here: it reads no VRML image
// texture's file (the builder reads the images it maps).
SGBRIDGE_API void sgbridgeInitCoin(void);
SGBRIDGE_END_C

// While it lives, Coin's own attempts at loading the texture images a scene
// names (it cannot decode them without an image library) say nothing: the
// builder reads those images itself.  Every other read error and debug
// message goes to the handler that was installed before.
class SGBRIDGE_API QuietTextureLoading {
 public:
  QuietTextureLoading();
  ~QuietTextureLoading();
  QuietTextureLoading(const QuietTextureLoading&) = delete;
  QuietTextureLoading& operator=(const QuietTextureLoading&) = delete;

 private:
  static void onRead(const SoError* error, void* data);
  static void onDebug(const SoError* error, void* data);

  void (*read_)(const SoError*, void*);
  void* readData_;
  void (*debug_)(const SoError*, void*);
  void* debugData_;
};
