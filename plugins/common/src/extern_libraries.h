// The files a scene's external prototypes name, read as the scene's own.
//
// Coin would open an EXTERNPROTO's file itself while it parses, past every
// check of the scene's bytes.  Before Coin reads the scene, the statements
// are found in its text and each is followed to the first of its URLs that
// names a local regular file (relative to the folder of the file that
// names it; "file#Name" picks the prototype, no name the first one).  Each
// library is read as the scene is (inflated, the text check run on it
// once, its cost in the scene's budget and its links on the scene's
// stack), noted as a file the import read, and its own statements followed
// in turn; the instances the naming file makes of its prototype are
// weighed as the check weighs instances of a prototype the text defines,
// by what that one check found an instance costs; a file whose instances
// give a value to a field a library's prototype hands to a field naming
// files is checked again, the rule told which fields.  While Coin reads, its
// fetch callback is answered from what was read here (fetch), so Coin
// opens no file.  A statement no URL of which can be followed (missing, a
// device, a FIFO, a folder, a URL with a scheme, a binary library, from
// which Coin reads no prototype, a name its file lacks) gets a stand-in:
// its interface, each field at its type's default, with an empty body, and
// a note naming the URL.  A library the check refuses, a cycle of
// libraries or a chain deeper than kMaxLibraryDepth refuses the scene.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sgbridge/so_to_j3d_action.h"

class SbString;
class SoInput;
class SoNode;
class SoProto;

namespace scenefile {

// One declaration of an EXTERNPROTO interface ("field SFFloat size").
struct ExternDeclaration {
  std::string kind, type, name;
};

// One EXTERNPROTO statement: its name, its interface and its URLs as Coin
// reads them (escapes taken off).
struct ExternStatement {
  std::string name;
  std::vector<ExternDeclaration> interface;
  std::vector<std::string> urls;
};

// The EXTERNPROTO statements of an Inventor or VRML text, in the order of
// the text, comments and strings skipped.
std::vector<ExternStatement> externStatements(std::string_view text);

// VRML 2 text declaring a prototype of the statement's name and interface
// (every field at the default Coin gives its type; declarations of a type
// Coin lacks left out) with an empty body.
std::string standInText(const ExternStatement& statement);

// Libraries naming libraries are followed this deep.
constexpr int kMaxLibraryDepth = 8;

// A URL as messages show it: cut as the scene checks cut a name
// (sgbridge::shown), control characters made '?'.
std::string shownUrl(std::string_view url);

// The folder of a path with its slash ("" for a bare name), where the files
// a scene names are looked up.
std::string folderOf(std::string_view path);

// Drops a UTF-8 byte-order mark before a scene's header, which is no part
// of its text; true when there was one.
bool dropUtf8Mark(std::string* text);

class ExternLibraries {
 public:
  ExternLibraries();
  ~ExternLibraries();
  ExternLibraries(const ExternLibraries&) = delete;
  ExternLibraries& operator=(const ExternLibraries&) = delete;

  // Reads and checks the libraries of the scene at scenePath, whose checked
  // text is text; externProtos: the check found EXTERNPROTO statements Coin
  // reads in it (else the text is not searched for them).  budgetNs:
  // Coin's time left of the read's budget, lowered by what the libraries
  // cost; links: the scene's links, raised by theirs.  False, last error
  // set naming the URL, when a library is refused.
  bool follow(const char* scenePath, std::string_view text, bool externProtos, long long* budgetNs, size_t* links);

  // The prototype for the next statement of the file Coin reads whose URLs
  // are these: the library's, or a stand-in.  Null (a read error posted,
  // no URL in it) for a statement follow did not see.
  SoProto* fetch(SoInput* in, const SbString* urls, int count);

  // Lets go of the graphs read from libraries once Coin's read is over (the
  // scene keeps the prototypes it took).
  void endReading();

  // What the import says of the stand-ins, each once.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  struct Outcome {
    size_t library = kNone;  // the file read, else a stand-in
    std::string protoName;   // empty: the library's first prototype
  };
  struct File {
    dev_t device = 0;
    ino_t inode = 0;
    std::string folder;  // with its last '/', empty for the working directory
    std::string text;    // a library's checked text
    // What an instance of each of a library's prototypes costs, from its
    // one check.
    SoToJ3DAction::InstanceWeights weights;
    std::string shown;  // a library's URL as messages show it
    std::vector<ExternStatement> statements;
    std::unordered_map<std::string, long long> instances;  // records opened, by type name
    std::vector<Outcome> outcomes;
    size_t fetched = 0;  // statements Coin has fetched
    bool parsed = false;
    SoNode* root = nullptr;  // Coin's graph of a library, referenced
  };
  static constexpr size_t kNone = size_t(-1);

  bool followFile(size_t file, int depth, std::vector<size_t>* chain, long long* budgetNs, size_t* links);
  bool followStatement(size_t file, const ExternStatement& statement, int depth, std::vector<size_t>* chain,
                       long long* budgetNs, size_t* links, Outcome* outcome);
  bool readLibrary(const std::string& path, const std::string& url, size_t* index, long long* budgetNs,
                   size_t* links);
  // Checks again each file whose instances of a library's prototype hand
  // their values to a field naming files, now that the libraries say which.
  bool checkExternValues(std::string_view sceneText);
  bool chargeInstances(size_t library, const std::string& protoName, long long instances, const std::string& shown,
                       long long* budgetNs, size_t* links);
  SoProto* libraryPrototype(size_t library, const std::string& name);
  SoProto* standIn(const ExternStatement& statement);
  void note(const std::string& text);

  std::vector<File> files_;
  std::vector<size_t> reading_;  // the libraries Coin reads now, innermost last
  std::vector<SoNode*> standIns_;
  std::vector<std::string> notes_;
};

}  // namespace scenefile
