// The nesting and the counts of a binary Inventor scene, found before Coin
// reads it.
//
// Coin's binary reader recurses once for every record inside another (a
// group's child, the node or engine of a field, the container a field is
// connected from), and a level costs a file a dozen bytes: a hostile file
// nests deep enough to overflow any stack, and the graph check sees the
// depth only once Coin has read it all.  A count of values is allocated
// for before a value is read, and a count past 2^30 sends Coin's array
// growth into an endless loop.  The scan walks the records as Coin reads
// them, without recursion, reading field values with the fields' own
// readers, so that a scene too deep or a count the file cannot hold is
// refused before Coin reads it, and one that passes is read on a stack
// sized for the nesting it may have, through an input that holds Coin to
// what the scan saw.
#pragma once

#include <Inventor/SoInput.h>

#include <cstddef>
#include <string>
#include <vector>

namespace scenefile {

enum class BinaryScan {
  Within,     // Coin may read it
  TooDeep,    // records or groups nest deeper than a limit: why names it
  TooLarge,   // a count or an image is larger than the rest of the file: why says which
  Unchecked,  // a record the scan cannot follow: why says which
  TooCostly,  // its strings and records would take more memory than its bytes allow: why says how much
  Refused     // a value breaks a rule the text check holds text to (SoToJ3DAction): why names it
};

struct BinaryLimits {
  // Levels of groups in the graph Coin builds, its root counted: a group's
  // children are one level below it, and a node that is no group is no
  // level, as the graph check counts them.
  int groupLevels;
  // Records open inside one another while Coin reads them, whatever holds
  // them (children, field values, connections).
  int recordNesting;
};

struct BinaryScanResult {
  BinaryScan verdict = BinaryScan::Within;
  std::string why;
  // Bytes read, the header's included, when the scan ended: at least as far
  // as Coin reads the same bytes.
  size_t stoppedAt = 0;
  // Where, in increasing order, integer words stand that the scan read as
  // field values larger than the rest of the file (a plain integer field
  // may hold one; a count may not).
  std::vector<size_t> largeValues;
};

// Scans the binary Inventor scene of size bytes (its header included), in
// every binary layout Coin reads (1.0 and 2.0 without a flags word per
// record, 2.1 and later with one), for records nested deeper than the
// limits, for counts of values (and images) larger than the bytes left
// could hold, for strings, nodes and engines that would take more memory
// than sgbridge::recordsRefusal lets a scene of size bytes take, and
// for the values the text check's rules refuse in text (a field described
// on a type Coin would add it to, a file field naming what is no regular
// file, a node field holding, or using, a node of a type it does not take:
// sgbridge::nodeValueRefusal).  Groups are counted where Coin builds them: below the root
// Coin adds unless the file holds a single Separator.  A scene that ends
// inside a record, or holds a record Coin refuses, is Within when what came
// before nests within the limits: Coin reads no further.  Nodes of types
// Coin does not know (which it never reads from binary), paths, and the
// few nodes whose binary records Coin reads by their own rules (VRML LOD,
// Switch and Script, vertex attributes) are Unchecked.
BinaryScanResult scanBinaryNesting(const char* bytes, size_t size, const BinaryLimits& limits);

// An input over the bytes of a binary scene that holds a reader to what a
// scan checked: a record's name read deeper on the stack than the room
// given, an integer word larger than the rest of the file where the
// scan read none, or a name or string longer than the text check takes
// (SoToJ3DAction::kMaxTokenBytes, kMaxStringBytes: Coin's name table breaks
// on long names), fails the read before Coin makes it, and refusal() says
// why.  A scan gathers its large values through it.
class BinaryInput : public SoInput {
 public:
  BinaryInput(const char* bytes, size_t size);
  BinaryInput(const BinaryInput&) = delete;
  BinaryInput& operator=(const BinaryInput&) = delete;

  // The scan's way: every integer larger than the rest is let through and
  // its place appended to *places.
  void gatherLargeValues(std::vector<size_t>* places) { gathered_ = places; }
  // The reader's way: an integer larger than the rest passes only at one
  // of the places (in increasing order).
  void allowLargeValues(const std::vector<size_t>* places) { allowed_ = places; }
  // Measures the stack from the caller's frame: a name read more than room
  // bytes below it fails.  Called on the thread that reads.
  void limitStack(size_t room);

  const std::string& refusal() const { return refusal_; }

  using SoInput::read;
  SbBool read(SbName& name, SbBool validIdent = FALSE) override;
  SbBool read(SbString& string) override;
  SbBool read(int& i) override;

 private:
  // Bytes from the current place to the end.
  size_t rest() const;
  // The length word a binary name or string starts with at the current
  // place, when it is longer than most: false, refused.
  bool lengthWithin(size_t most, const char* what);
  SbBool refuse(const std::string& why);

  const char* bytes_;
  size_t size_;
  std::vector<size_t>* gathered_ = nullptr;
  const std::vector<size_t>* allowed_ = nullptr;
  const char* stackTop_ = nullptr;
  size_t stackRoom_ = 0;
  std::string refusal_;
};

}  // namespace scenefile
