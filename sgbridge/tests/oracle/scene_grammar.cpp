#include "scene_grammar.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <map>
#include <cstring>
#include <set>
#include <sstream>

#include <zlib.h>

#include <Inventor/SbName.h>
#include <Inventor/SbString.h>
#include <Inventor/SoType.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/engines/SoEngineOutput.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/fields/SoMFEnum.h>
#include <Inventor/fields/SoSFEnum.h>
#include <Inventor/lists/SoEngineOutputList.h>
#include <Inventor/lists/SoTypeList.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoNode.h>
#include <Inventor/nodekits/SoBaseKit.h>
#include <Inventor/nodekits/SoNodekitCatalog.h>

#include "sgbridge/scene_bytes.h"
#include "sgbridge/scene_rules.h"
#include "sgbridge/so_to_j3d_action.h"

namespace oracle {

namespace {

bool holds(const std::vector<std::string>& marks, const std::string& mark) {
  return std::find(marks.begin(), marks.end(), mark) != marks.end();
}

}  // namespace

bool Scene::marked(const std::string& mark) const { return holds(marks, mark); }

namespace {

// The twin being written (generate's argument, for the forms' writers).
Twin twin;

// splitmix64: the same numbers on every platform and library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  int below(int n) { return n <= 0 ? 0 : int(next() % uint64_t(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[size_t(below(int(v.size())))];
  }

 private:
  uint64_t state_;
};

struct FieldInfo {
  std::string name, type;  // "translation", "SFVec3f"
  std::vector<std::string> enums;
  std::string defaultText;
  std::string partType;  // a node kit's part: the type its catalogue makes by default
  std::string partBase;  // the type its catalogue takes (partType or a base of it)
  bool partLeaf = true;  // holds no other part
};

struct TypeInfo {
  std::string name;    // as Coin registers it ("Separator", "VRMLTransform")
  bool group = false;  // Inventor group: children written inline
  std::vector<FieldInfo> fields;
  std::vector<std::pair<std::string, std::string>> outputs;  // an engine's outputs: name, field type
};

struct Catalogue {
  std::vector<TypeInfo> inventor, vrml, engines;
};

std::vector<FieldInfo> fieldsOf(const SoFieldContainer* container) {
  std::vector<FieldInfo> fields;
  const SoNodekitCatalog* parts = container->isOfType(SoBaseKit::getClassTypeId())
                                      ? static_cast<const SoBaseKit*>(container)->getNodekitCatalog()
                                      : nullptr;
  const SoFieldData* data = container->getFieldData();
  if (!data) return fields;
  for (int i = 0; i < data->getNumFields(); ++i) {
    SoField* field = data->getField(container, i);
    FieldInfo info{data->getFieldName(i).getString(), field->getTypeId().getName().getString(), {}, {}, {}, {}};
    if (const int part = parts ? parts->getPartNumber(data->getFieldName(i)) : -1; part >= 0) {
      info.partType = parts->getDefaultType(part).getName().getString();
      info.partBase = parts->getType(part).getName().getString();
      info.partLeaf = parts->isLeaf(part) != FALSE;
    }
    SbString text;
    field->get(text);
    info.defaultText = text.getString();
    SbName name;
    if (field->isOfType(SoSFEnum::getClassTypeId())) {
      auto* e = static_cast<SoSFEnum*>(field);
      for (int k = 0; k < e->getNumEnums(); ++k) {
        e->getEnum(k, name);
        info.enums.emplace_back(name.getString());
      }
    } else if (field->isOfType(SoMFEnum::getClassTypeId())) {
      auto* e = static_cast<SoMFEnum*>(field);
      for (int k = 0; k < e->getNumEnums(); ++k) {
        e->getEnum(k, name);
        info.enums.emplace_back(name.getString());
      }
    }
    fields.push_back(std::move(info));
  }
  return fields;
}

// Every type Coin registers that a file can name, asked once.
const Catalogue& catalogue() {
  static const Catalogue types = [] {
    // Some constructors warn (sound support off): not the scene's words.
    const SoErrorCB* debug = SoDebugError::getHandlerCallback();
    void* debugData = SoDebugError::getHandlerData();
    SoDebugError::setHandlerCallback([](const SoError*, void*) {}, nullptr);
    Catalogue c;
    const auto listed = [](SoType base) {
      SoTypeList list;
      SoType::getAllDerivedFrom(base, list);
      std::vector<SoType> types;
      for (int i = 0; i < list.getLength(); ++i) {
        const std::string name = list[i].getName().getString();
        if (!list[i].canCreateInstance() || name.find("Unknown") != std::string::npos ||
            name.find("Proto") != std::string::npos)
          continue;
        types.push_back(list[i]);
      }
      std::sort(types.begin(), types.end(),
                [](SoType a, SoType b) { return std::strcmp(a.getName().getString(), b.getName().getString()) < 0; });
      return types;
    };
    for (SoType type : listed(SoNode::getClassTypeId())) {
      auto* node = static_cast<SoNode*>(type.createInstance());
      node->ref();
      TypeInfo info{type.getName().getString(), false, fieldsOf(node), {}};
      const bool vrml = info.name.starts_with("VRML");
      info.group = !vrml && type.isDerivedFrom(SoGroup::getClassTypeId());
      node->unref();
      (vrml ? c.vrml : c.inventor).push_back(std::move(info));
    }
    for (SoType type : listed(SoEngine::getClassTypeId())) {
      auto* engine = static_cast<SoEngine*>(type.createInstance());
      engine->ref();
      TypeInfo info{type.getName().getString(), false, fieldsOf(engine), {}};
      SoEngineOutputList outputs;
      engine->getOutputs(outputs);
      for (int i = 0; i < outputs.getLength(); ++i) {
        SbName name;
        engine->getOutputName(outputs[i], name);
        info.outputs.emplace_back(name.getString(), outputs[i]->getConnectionType().getName().getString());
      }
      engine->unref();
      c.engines.push_back(std::move(info));
    }
    SoDebugError::setHandlerCallback(debug, debugData);
    return c;
  }();
  return types;
}

enum class Dialect { Inventor, Vrml1, Vrml2 };

const char* header(Dialect d) {
  switch (d) {
    case Dialect::Inventor: return "#Inventor V2.1 ascii\n\n";
    case Dialect::Vrml1: return "#VRML V1.0 ascii\n\n";
    case Dialect::Vrml2: return "#VRML V2.0 utf8\n\n";
  }
  return "";
}

// Pieces of names and strings: printf directives, quotes and escapes,
// letters beyond ASCII.
const std::vector<std::string> kPieces = {"a", "Box", "%s", "%p", "%n", "%d%s%x", "%%", "\\\"", "\xc3\xa9", " ", "x_1",
                                          "#", "[", "}"};

// One scene being written: the DEF names made so far, with their types.
struct Def {
  std::string name;
  const TypeInfo* type;
  bool open;  // still being written
};

class Writer {
 public:
  Writer(Rng& rng, Dialect dialect) : rng_(rng), dialect_(dialect) {}

  std::string out;
  std::vector<std::string> marks;

  void mark(const std::string& m) {
    if (!marked(m)) marks.push_back(m);
  }
  bool marked(const std::string& m) const { return holds(marks, m); }

  const std::vector<TypeInfo>& nodeTypes() const {
    return dialect_ == Dialect::Vrml2 ? catalogue().vrml : catalogue().inventor;
  }

  // The name a type is written with in this dialect.
  std::string written(const TypeInfo& t) const {
    if (dialect_ == Dialect::Vrml2 && t.name.starts_with("VRML")) return t.name.substr(4);
    return t.name;
  }

  // Reals in every spelling Coin's reader takes: a sign, no digit before
  // or after the point, an upper-case exponent, long digit runs, and one
  // past the double range (which Coin reads as 0 with a warning).
  std::string number() {
    switch (rng_.below(20)) {
      case 0: return "0";
      case 1: return "-1";
      case 2: return "1e38";
      case 3: return "1e-39";
      case 4: return std::to_string(rng_.below(1000));
      case 5: return "+" + std::to_string(rng_.below(10));
      case 6: return "." + std::to_string(rng_.below(10));
      case 7: return std::to_string(rng_.below(10)) + ".";
      case 8: return std::to_string(1 + rng_.below(9)) + "E" + std::to_string(rng_.below(6));
      case 9: return rng_.chance(90) ? "0.000000000000000000000000000000000000" + std::to_string(1 + rng_.below(9))
                                     : "1e400";
      case 10: return "1.00000000000000000000000000000000000000000" + std::to_string(rng_.below(10));
      default: {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", double(rng_.below(20001) - 10000) / 1000.0);
        return text;
      }
    }
  }
  std::string integer() {
    switch (rng_.below(10)) {
      case 0: return "-1";
      case 1: return "2147483647";
      case 2: return "0x7f";
      case 3: return rng_.chance(50) ? "+" + std::to_string(rng_.below(8)) : "00000000000000000000" + std::to_string(rng_.below(8));
      default: return std::to_string(rng_.below(8));
    }
  }
  std::string numbers(int n, bool ints) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i) s += ' ';
      s += ints ? integer() : number();
    }
    return s;
  }
  std::string unit() { return std::to_string(rng_.below(11) / 10.0).substr(0, 3); }

  std::string identifier() {
    if (rng_.chance(8)) {
      mark("percent");
      return "N%s" + std::to_string(counter_++);
    }
    return "N" + std::to_string(counter_++);
  }

  // A DEF name holding now and then a byte of each class Coin takes in a
  // name of the dialect past the letters (bytes::isNameChar): signs and
  // square brackets, DEL, bytes from 0x80, a comma in Inventor.  Never a
  // point, which splits a connection's or a ROUTE's name from its field.
  std::string defName() {
    std::string name = identifier();
    if (!rng_.chance(20)) return name;
    static const std::string kBytes = "+-[],\x7f\x80\xc3\xa9\xff";
    const sgbridge::bytes::Dialect d = dialect_ == Dialect::Inventor ? sgbridge::bytes::Dialect::kInventor
                                       : dialect_ == Dialect::Vrml1  ? sgbridge::bytes::Dialect::kVrml1
                                                                     : sgbridge::bytes::Dialect::kVrml2;
    for (int n = 1 + rng_.below(3); n > 0; --n) {
      const char c = kBytes[size_t(rng_.below(int(kBytes.size())))];
      if (sgbridge::bytes::isNameChar(c, d, false)) name.insert(name.begin() + 1 + rng_.below(int(name.size())), c);
    }
    mark("name-bytes");
    return name;
  }

  std::string quoted(size_t length = 0) {
    std::string s;
    if (length) {
      s.assign(length, 'x');
    } else {
      const int pieces = rng_.below(5);
      for (int i = 0; i < pieces; ++i) s += rng_.pick(kPieces);
    }
    if (s.find('%') != std::string::npos) mark("percent");
    // Unescaped quotes would end the string early: escape those not escaped.
    std::string q = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '"' && (i == 0 || s[i - 1] != '\\')) q += '\\';
      q += s[i];
    }
    if (!q.empty() && q.back() == '\\' && (q.size() < 2 || q[q.size() - 2] != '\\')) q += '\\';
    // A backslash ending the string: in VRML 2 two of them; in Inventor and
    // VRML 1 one, its quote then ending the line.
    if (!length && rng_.chance(5)) {
      mark("backslash-end");
      return dialect_ == Dialect::Vrml2 ? q + "\\\\\"" : q + "\\\"\n";
    }
    return q + "\"";
  }

  // An image: w h components, then the pixels (all of them unless short).
  std::string image(int depth3, bool shortOfPixels) {
    const int w = rng_.below(4), h = rng_.below(4), d = depth3 ? 1 + rng_.below(2) : 1, c = 1 + rng_.below(4);
    std::string s = std::to_string(w) + " " + std::to_string(h) + (depth3 ? " " + std::to_string(d) : "") + " " +
                    std::to_string(c);
    const int pixels = w * h * d - (shortOfPixels ? 1 : 0);
    for (int i = 0; i < pixels; ++i) s += " 0x" + std::string(size_t(c) * 2, 'f');
    return s;
  }

  // One value of a field's element kind ("Vec3f", "String"...); empty for
  // a kind a file cannot give (paths, engines, triggers).
  std::string element(const std::string& kind, const FieldInfo& field, int depth) {
    if (kind == "Float" || kind == "Double" || kind == "Time") return number();
    if (kind == "Int32" || kind == "UInt32" || kind == "Short" || kind == "UShort") return integer();
    if (kind == "Bool") return rng_.chance(50) ? "TRUE" : "FALSE";
    if (kind == "Color") return unit() + " " + unit() + " " + unit();
    if (kind == "ColorRGBA") return unit() + " " + unit() + " " + unit() + " " + unit();
    if (kind == "Rotation") return rng_.chance(90) ? "0 1 0 " + number() : numbers(4, false);
    if (kind == "Matrix") {
      if (rng_.chance(80)) return "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
      mark("projective-matrix");  // a last column other than 0 0 0 1: Coin divides by w
      std::string m = numbers(16, false);
      if (!twin.affineMatrices) return m;
      std::istringstream in(m);
      std::string word, affine;
      for (int k = 0; k < 16 && in >> word; ++k)
        affine += (k ? " " : "") + (k == 15 ? std::string("1") : k % 4 == 3 ? std::string("0") : word);
      return affine;
    }
    if (kind == "Plane") return "0 0 1 " + number();
    if (kind.starts_with("Vec") && kind.size() >= 5) {
      const int n = kind[3] - '0';
      const std::string t = kind.substr(4);
      return numbers(n, t != "f" && t != "d");
    }
    if (kind.starts_with("Box") && kind.size() >= 5) return numbers(2 * (kind[3] - '0'), kind.substr(4) != "f" && kind.substr(4) != "d");
    if (kind == "String") return quoted();
    if (kind == "Name") return identifier();
    if (kind == "Enum" || kind == "BitMask") {
      if (field.enums.empty()) return field.defaultText.empty() ? "" : field.defaultText;
      if (kind == "BitMask" && rng_.chance(30) && field.enums.size() > 1)
        return "(" + rng_.pick(field.enums) + " | " + rng_.pick(field.enums) + ")";
      return rng_.pick(field.enums);
    }
    if (kind == "Node") {
      if (depth > maxDepth_ || rng_.chance(25)) return "NULL";
      std::string s;
      // A kit's part mostly of the type its catalogue makes, now and then
      // of any type.
      const TypeInfo* part = nullptr;
      if (!field.partType.empty() && !rng_.chance(10))
        for (const TypeInfo& t : nodeTypes())
          if (t.name == field.partType) part = &t;
      if (!field.partType.empty() && !part) mark("kit-part-type");
      node(depth + 1, &s, part);
      return s;
    }
    if (kind == "Image") return image(0, rng_.chance(10));
    if (kind == "Image3") return image(1, rng_.chance(10));
    return "";
  }

  // A field's value: its default, or values of its kind.
  std::string value(const FieldInfo& field, int depth) {
    const bool multi = field.type.starts_with("MF");
    const std::string kind = field.type.substr(2);
    if (rng_.chance(15)) return field.defaultText;
    if (!multi) return element(kind, field, depth);
    const int n = kind == "Node" ? rng_.below(4) : rng_.below(6);
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
      const std::string e = element(kind, field, depth);
      if (e.empty()) return "";
      s += (i ? ", " : " ") + e;
    }
    return s + " ]";
  }

  // README: a USE of a name given to a record Coin replaces once read in
  // an older Inventor file (a PackedColor of 2.0, a ShapeHints of 1.0) is
  // refused; the version is known once the header is spelled.
  void used(const Def& d) {
    if (d.type->name == "PackedColor") mark("upgraded-use:2.0");
    if (d.type->name == "ShapeHints") mark("upgraded-use:1.0");
  }

  const Def* closedDef() {
    std::vector<const Def*> closed;
    for (const Def& d : defs_)
      if (!d.open && !d.type->fields.empty()) closed.push_back(&d);
    return closed.empty() ? nullptr : rng_.pick(closed);
  }

  // " = USE N.field" or " = Engine { ... } . output", for Inventor text.
  // README: a connection or ROUTE into a kit's part from a single node
  // field or an engine's output is refused (its node unknown before Coin
  // reads it).
  std::string connection(int depth, const FieldInfo* into = nullptr) {
    const bool part = into && !into->partType.empty();
    if (rng_.chance(50)) {
      const Def* from = closedDef();
      if (!from) return "";
      mark("connection");
      const FieldInfo& field = rng_.pick(from->type->fields);
      // The node being written, and so every DEF still open around it, may
      // take the nodes the source holds.
      if (into && isNodeField(field) && isNodeField(*into))
        for (const Def& d : defs_)
          if (d.open) nodeFeeds_.emplace_back(from->name, d.name);
      if (part && field.type == "SFNode") mark("stated:kit-part-feed");
      if (field.type.ends_with("Path")) mark("stated:binary-unchecked");  // Coin's binary then writes the path
      used(*from);
      return " = USE " + from->name + "." + field.name;
    }
    const TypeInfo& engine = rng_.pick(catalogue().engines);
    if (engine.outputs.empty()) return "";
    mark("engine");
    if (part) mark("stated:kit-part-feed");
    std::string s = " = ";
    if (rng_.chance(40)) {
      const std::string name = defName();
      s += "DEF " + name + " ";
    }
    s += engine.name + " {";
    for (const FieldInfo& f : engine.fields) {
      if (!rng_.chance(50)) continue;
      const std::string v = value(f, depth + 1);
      if (v.empty()) continue;
      s += " " + f.name + " " + v;
      if (rng_.chance(15)) s += connection(depth + 1);
    }
    return s + " } . " + rng_.pick(engine.outputs).first;
  }

  // One node written into *s: a USE, or a node of a registered type with
  // some of its fields, its connections and (for groups) its children.
  void node(int depth, std::string* s, const TypeInfo* forced = nullptr) {
    if (!forced && !defs_.empty() && rng_.chance(10)) {
      const Def& d = defs_[size_t(rng_.below(int(defs_.size())))];
      if (d.open) {
        if (!rng_.chance(10)) return node(depth, s);
        mark("stated:use-inside-def");
      }
      heldByOpenDefs(d.name);
      used(d);
      *s += "USE " + d.name;
      return;
    }
    if (--nodesLeft_ < 0) {
      *s += dialect_ == Dialect::Vrml2 ? "Shape { geometry Box { } }" : "Cube { }";
      return;
    }
    const TypeInfo* type = forced ? forced : !protos_.empty() && rng_.chance(20) ? nullptr : &rng_.pick(nodeTypes());
    if (!type) {
      const Proto& proto = protos_[size_t(rng_.below(int(protos_.size())))];
      *s += proto.name + " {";
      for (const FieldInfo& f : proto.interface)
        if (rng_.chance(50)) {
          const std::string v = value(f, depth + 1);
          // The instance's value reaches the body's field through IS.
          for (const FieldInfo& held : proto.body->fields)
            if (held.name == f.name.substr(1)) statedRefusals(*proto.body, held, v);
          *s += " " + f.name + " " + v;
        }
      *s += " }";
      return;
    }
    if (type->name == "File" || type->name == "VRMLInline" || type->name == "WWWInline") mark("include");
    // Coin's binary reads these by rules of their own, which the import's
    // scan of binary does not follow: README states their refusal.
    if (type->name == "VertexAttribute") mark("stated:binary-unchecked");
    size_t def = defs_.size();
    if (rng_.chance(30)) {
      const std::string name = defName();
      heldByOpenDefs(name);
      defs_.push_back({name, type, true});
      *s += "DEF " + defs_.back().name + " ";
    }
    *s += written(*type) + " {";
    for (const FieldInfo& f : type->fields) {
      if (!rng_.chance(dialect_ == Dialect::Vrml2 && f.name == "children" ? 80 : 30)) continue;
      const std::string v = value(f, depth + 1);
      if (v.empty()) continue;
      statedRefusals(*type, f, v);
      *s += "\n" + std::string(size_t(depth + 1), ' ') + f.name + " " + v;
      if (dialect_ == Dialect::Inventor && rng_.chance(8)) {
        const std::string fedBy = connection(depth, &f);
        if (!fedBy.empty()) fed(*type, f);
        *s += fedBy;
      }
    }
    if (type->group && depth < maxDepth_) {
      const int children = rng_.below(4);
      for (int i = 0; i < children; ++i) {
        *s += "\n" + std::string(size_t(depth + 1), ' ');
        node(depth + 1, s);
      }
    }
    *s += " }";
    if (def < defs_.size()) defs_[def].open = false;
  }

  // The fields whose names Coin formats into its message where it cannot
  // open the file: an include's (File's and WWWInline's name, a VRML
  // Inline's url) and a Texture3's.
  static bool namesInclude(const TypeInfo& type, const FieldInfo& f) {
    return ((type.name == "File" || type.name == "WWWInline") && f.name == "name") ||
           (type.name == "VRMLInline" && f.name == "url");
  }
  static bool namesTexture3(const TypeInfo& type, const FieldInfo& f) {
    return type.name == "Texture3" && f.name == "filenames";
  }

  // The refusals README states that a field's value makes, as the scene
  // itself shows them: a Texture3 name holding a '%' Coin formats (also the
  // one place a string of these scenes reaches Coin's message formatting),
  // a VRML Text's fontStyle of another type, a kit's part of another type.
  void statedRefusals(const TypeInfo& type, const FieldInfo& f, const std::string& v) {
    // An include's name Coin cannot open reaches its message formatting.
    if (namesInclude(type, f) && directive(v)) mark("percent-format");
    // A path field given a value (NULL too, which Coin's binary writes):
    // the scan of binary does not follow paths.
    if (f.type.ends_with("Path")) mark("stated:binary-unchecked");
    // README: a VertexProperty whose textureUnit is empty or lists a unit
    // outside 0 .. 1023 is refused (Coin's traversal may not survive it).
    if (type.name == "VertexProperty" && f.name == "textureUnit") {
      std::string words = v;
      for (char& c : words)
        if (c == '[' || c == ']' || c == ',') c = ' ';
      std::istringstream in(words);
      int units = 0;
      for (std::string unit; in >> unit; ++units) {
        const long long u = std::strtoll(unit.c_str(), nullptr, 0);
        if (u < 0 || u > 1023) mark("stated:texture-unit");
      }
      if (units == 0) mark("stated:texture-unit");
    }
    if (namesTexture3(type, f) && directive(v)) {
      mark("stated:texture3-percent");
      mark("percent-format");
    }
    if (type.name == "VRMLText" && f.name == "fontStyle" && v != "NULL" && heldType(v) != "FontStyle")
      mark("stated:text-fontstyle");
    // README: a VRML Shape's appearance holding a node with no field where
    // an appearance holds its material (the body of a prototype's
    // instance is not followed).
    if (type.name == "VRMLShape" && f.name == "appearance" && v != "NULL" && !fieldAtMaterial(heldType(v)))
      mark("stated:shape-appearance");
    // README: or one whose field there Coin never set (a drag sensor, a
    // TextureUnit).
    if (type.name == "VRMLShape" && f.name == "appearance" && v != "NULL" && unsetAtMaterial(heldType(v)))
      mark("stated:shape-appearance");
    // README: a kit's part that holds other parts, given a node of another
    // type that is no group (Coin empties it as a group: its read is then
    // undefined, a crash or not by the node's layout).
    if (!f.partLeaf && v != "NULL") {
      const SoType held = SoType::fromName(heldType(v).c_str());
      if (held != SoType::badType() && !held.isDerivedFrom(SoType::fromName(f.partBase.c_str())) &&
          !held.isDerivedFrom(SoGroup::getClassTypeId()))
        mark("stated:kit-part-not-group");
    }
    // README: a vertex shape's vertexProperty, a VRML geometry's coord,
    // normal, color or texCoord of another type is passed over where the
    // import converts the shape, and gives no geometry where Coin would
    // make triangles from it.
    static const std::vector<std::pair<std::string, std::string>> kHolders = {
        {"vertexProperty", "VertexProperty"}, {"coord", "Coordinate"}, {"normal", "Normal"},
        {"color", "Color"}, {"texCoord", "TextureCoordinate"}};
    for (const auto& [field, held] : kHolders)
      if (f.name == field && f.type == "SFNode" && v != "NULL" && !heldType(v).starts_with(held))
        mark("stated:foreign-vertex-node");
  }

  // Whether a node of the type the text names is one whose field where an
  // Appearance holds its material Coin's shape tests before Coin set it.
  static bool unsetAtMaterial(const std::string& written) {
    static const char* const kUnset[] = {"PlaneSensor", "SphereSensor", "CylinderSensor", "TextureUnit"};
    const std::string name = written.starts_with("VRML") ? written.substr(4) : written;
    return std::find(std::begin(kUnset), std::end(kUnset), name) != std::end(kUnset);
  }

  // Whether a node of the type the text names holds a field of its own
  // where an Appearance holds its material (an Appearance does).
  bool fieldAtMaterial(const std::string& written) const {
    SoType type = dialect_ == Dialect::Vrml2 ? SoType::fromName(("VRML" + written).c_str()) : SoType::badType();
    if (type == SoType::badType()) type = SoType::fromName(written.c_str());
    const SoType appearanceType = SoType::fromName("VRMLAppearance");
    if (type == SoType::badType() || !type.canCreateInstance() || !type.isDerivedFrom(SoNode::getClassTypeId()))
      return false;
    const auto place = [](SoNode* node, const SoField* field) {
      return reinterpret_cast<const char*>(field) - reinterpret_cast<const char*>(node);
    };
    auto* appearance = static_cast<SoNode*>(appearanceType.createInstance());
    auto* node = static_cast<SoNode*>(type.createInstance());
    appearance->ref();
    node->ref();
    const std::ptrdiff_t material = place(appearance, appearance->getField("material"));
    bool found = false;
    const SoFieldData* data = node->getFieldData();
    for (int i = 0; data && i < data->getNumFields() && !found; ++i) found = place(node, data->getField(node, i)) == material;
    node->unref();
    appearance->unref();
    return found;
  }

  // The type of the node a field's value writes (a DEF, a USE, a node).
  std::string heldType(const std::string& v) const {
    std::string word = v.starts_with("DEF ") ? v.substr(v.find(' ', 4) + 1) : v;
    word = word.substr(0, word.find(' '));
    if (word == "USE") {
      const std::string used = v.substr(v.find("USE ") + 4);
      for (const Def& d : defs_)
        if (d.name == used) word = written(*d.type);
    }
    return word;
  }

  // A ROUTE or a connection into a field whose names reach Coin's message
  // formatting carries whatever string its source holds: where any string
  // of the scene holds a '%', mark what a written '%' there would.
  void fed(const TypeInfo& type, const FieldInfo& f) {
    if (namesInclude(type, f)) mark("fed:percent-format");
    if (namesTexture3(type, f)) mark("fed:texture3");
  }

  // README: a ROUTE or a connection that gives a node a node holding it
  // (a node then holds itself) is refused.  What a DEF holds is known by
  // name: every DEF and USE written inside it, and through a ROUTE or a
  // connection between node fields whatever its source holds (all of it,
  // whichever field feeds: a ROUTE may name another field of the node than
  // the one that holds a given node, so this may mark a scene that holds
  // no such cycle, never miss one).  Marked once every ROUTE is written,
  // where such feeds make a name hold itself and its DEFs and USEs alone
  // do not (a USE inside its own DEF is marked as such).
  void settleCycles() {
    if (nodeFeeds_.empty()) return;
    std::map<std::string, std::set<std::string>> holds = holds_;
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [from, to] : nodeFeeds_) {
        const std::set<std::string> source = holds[from];
        std::set<std::string>& target = holds[to];
        const size_t before = target.size();
        target.insert(source.begin(), source.end());
        grew = grew || target.size() != before;
      }
    }
    if (holdsItself(holds) && !holdsItself(holds_)) mark("stated:route-cycle");
  }

  // Whether some name reaches itself through what the names hold.
  static bool holdsItself(const std::map<std::string, std::set<std::string>>& holds) {
    std::map<std::string, int> state;  // 1: open, 2: done
    for (const auto& [start, unused] : holds) {
      if (state[start]) continue;
      std::vector<std::pair<std::string, std::set<std::string>::const_iterator>> stack;
      const auto enter = [&](const std::string& name) {
        state[name] = 1;
        const auto at = holds.find(name);
        static const std::set<std::string> kNone;
        stack.emplace_back(name, (at == holds.end() ? kNone : at->second).begin());
      };
      enter(start);
      while (!stack.empty()) {
        auto& [name, next] = stack.back();
        const auto at = holds.find(name);
        if (at == holds.end() || next == at->second.end()) {
          state[name] = 2;
          stack.pop_back();
          continue;
        }
        const std::string child = *next++;
        if (state[child] == 1) return true;
        if (!state[child]) enter(child);
      }
    }
    return false;
  }

  // The marks of fed names, once every string is written.
  void settleFeeds() {
    if (!marked("percent")) return;
    if (marked("fed:percent-format")) mark("percent-format");
    if (marked("fed:texture3")) {
      mark("stated:texture3-percent");
      mark("percent-format");
    }
  }

  // Whether a value holds a printf directive other than "%%".
  static bool directive(const std::string& v) {
    for (size_t at = v.find('%'); at != std::string::npos; at = v.find('%', at + 2))
      if (at + 1 >= v.size() || v[at + 1] != '%') return true;
    return false;
  }

  static bool isNodeField(const FieldInfo& f) { return f.type == "SFNode" || f.type == "MFNode"; }

  // A DEF or a USE of name written here: every DEF still open holds it.
  void heldByOpenDefs(const std::string& name) {
    for (const Def& d : defs_)
      if (d.open) holds_[d.name].insert(name);
  }

  // ROUTE statements among the DEF names, most between fields of one type.
  void routes(int count) {
    for (int i = 0; i < count && defs_.size() > 1; ++i) {
      const Def* from = closedDef();
      const Def* to = closedDef();
      if (!from || !to) return;
      const FieldInfo& out = rng_.pick(from->type->fields);
      const FieldInfo* in = &rng_.pick(to->type->fields);
      for (int k = 0; k < 8 && in->type != out.type; ++k) in = &rng_.pick(to->type->fields);
      mark("route");
      if (out.type.ends_with("Path") || in->type.ends_with("Path")) mark("stated:binary-unchecked");
      if (!in->partType.empty() && out.type == "SFNode") mark("stated:kit-part-feed");
      fed(*to->type, *in);
      if (isNodeField(out) && isNodeField(*in)) nodeFeeds_.emplace_back(from->name, to->name);
      this->out += "ROUTE " + from->name + "." + out.name + " TO " + to->name + "." + in->name + "\n";
    }
  }

  // A PROTO whose body is a node of a registered type, some of its fields
  // given by the interface, nested prototypes inside it up to nest levels.
  std::string proto(const std::string& name, int nest) {
    std::vector<FieldInfo> interface;
    const TypeInfo& body = rng_.pick(nodeTypes());
    std::string s = "PROTO " + name + " [";
    for (const FieldInfo& f : body.fields) {
      if (!rng_.chance(40) || f.type.find("Node") != std::string::npos) continue;
      const std::string v = value(f, maxDepth_);
      if (v.empty()) continue;
      statedRefusals(body, f, v);  // the default reaches the body's field through IS
      const std::string iname = "i" + f.name;
      s += "\n  exposedField " + f.type + " " + iname + " " + v;
      interface.push_back({iname, f.type, f.enums, f.defaultText, {}, {}, true});
    }
    s += " ] {\n";
    std::string inner;
    if (nest > 0) {
      mark("proto-nest");
      const std::string innerName = name + "n";
      s += proto(innerName, nest - 1) + "\n";
      inner = innerName + " { }";
    }
    s += written(body) + " {";
    for (size_t i = 0; i < interface.size(); ++i) s += " " + interface[i].name.substr(1) + " IS " + interface[i].name;
    if (!inner.empty()) {
      for (const FieldInfo& f : body.fields)
        if (f.name == "children") s += " children [ " + inner + " ]";
    }
    s += " }\n}";
    protos_.push_back({name, interface, &body});
    return s;
  }

  // The prototypes declared: name, interface (each field the body's of
  // its name less the leading 'i'), and the body's type.
  struct Proto {
    std::string name;
    std::vector<FieldInfo> interface;
    const TypeInfo* body;
  };
  std::vector<Proto> protos_;
  void setNodes(int nodes, int depth) {
    nodesLeft_ = nodes;
    maxDepth_ = depth;
  }

 private:
  Rng& rng_;
  Dialect dialect_;
  std::vector<Def> defs_;
  // By DEF name, the names written inside it (DEFs and USEs), and the
  // ROUTEs and connections between node fields, source to target.
  std::map<std::string, std::set<std::string>> holds_;
  std::vector<std::pair<std::string, std::string>> nodeFeeds_;
  int counter_ = 0;
  int nodesLeft_ = 40;
  int maxDepth_ = 6;
};

std::string gzipped(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(text.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// ---- the forms ----

Scene randomScene(Rng& rng, Scale scale, Dialect dialect, const char* form) {
  Writer w(rng, dialect);
  w.setNodes(scale == Scale::Small ? 10 + rng.below(30) : 20 + rng.below(300), 3 + rng.below(5));
  w.out = header(dialect);
  std::string body;
  const int protos = dialect == Dialect::Vrml2 ? rng.below(3) : 0;
  for (int i = 0; i < protos; ++i) w.out += w.proto('P' + std::to_string(i), rng.chance(20) ? 1 + rng.below(3) : 0) + "\n";
  if (dialect == Dialect::Vrml2) {
    const int top = 1 + rng.below(5);
    for (int i = 0; i < top; ++i) {
      w.node(0, &body);
      body += "\n";
    }
    w.out += body + "Shape { geometry Box { } }\n";
  } else {
    body = "Separator {\n ";
    const int top = 1 + rng.below(5);
    for (int i = 0; i < top; ++i) {
      w.node(1, &body);
      body += "\n ";
    }
    // Now and then a projective matrix over the last cube, its w within
    // 0.4 of 1 there (Coin divides by it; the affine twin does not).
    if (rng.chance(6)) {
      const auto small = [&] { return "0." + std::to_string(1 + rng.below(2)); };
      std::string m = "1 0 0 " + small() + " 0 1 0 " + small() + " 0 0 1 0 0 0 0 1";
      if (twin.affineMatrices) m = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
      body += "MatrixTransform { matrix " + m + " }\n ";
      w.mark("projective-matrix");
    }
    w.out += body + "Cube { }\n";
  }
  if (dialect != Dialect::Vrml1) w.routes(rng.below(6));
  if (dialect != Dialect::Vrml2) w.out += "}\n";
  w.settleFeeds();
  w.settleCycles();
  Scene s;
  s.form = form;
  s.fileName = dialect == Dialect::Inventor ? "scene.iv" : "scene.wrl";
  s.bytes = w.out;
  s.marks = w.marks;
  return s;
}

// Chains of links, as the count of notifications and the stack see them.
Scene chainScene(Rng& rng, Scale scale) {
  static const std::vector<std::string> kinds = {"v2_rev",  "v2_fwd",  "v2_loop",   "v2_interp", "v2_mixed", "v2_proto",
                                                 "v2_use",  "iv_rev",  "iv_conn",   "iv_calc",   "iv_loop",  "iv_routeeng",
                                                 "iv_use",  "v1_conn", "v2_protoroute", "iv_fanin"};
  const std::string kind = rng.pick(kinds);
  int n;
  LimitSide side = LimitSide::None;
  if (scale == Scale::Small) {
    n = 1 + rng.below(200);
  } else {
    // Around the 4,096 links the count of notifications takes.
    const int around[] = {4095, 4096, 4097, 3000, 6000, 20000};
    n = around[rng.below(6)];
  }
  std::string t;
  int instancesOfRoutes = 1;
  const auto a = [&](const std::string& s) { t += s; };
  const std::string V2 = "#VRML V2.0 utf8\n", V1 = "#VRML V1.0 ascii\n", IV = "#Inventor V2.1 ascii\n";
  std::vector<std::string> marks = {"chain"};
  const auto I = [](int i) { return std::to_string(i); };
  if (kind == "v2_rev" || kind == "v2_fwd") {
    a(V2);
    for (int i = 0; i <= n; ++i) a("DEF T" + I(i) + " Transform { translation 1 0 0 }\n");
    a("Shape { geometry Box {} }\n");
    for (int k = 0; k < n; ++k) {
      const int i = kind == "v2_rev" ? k : n - 1 - k;
      a("ROUTE T" + I(i + 1) + ".translation_changed TO T" + I(i) + ".set_translation\n");
    }
  } else if (kind == "v2_loop" || kind == "iv_loop") {
    a(kind == "v2_loop" ? V2 : IV + "Separator {\n");
    for (int i = 0; i < n; ++i) a("DEF T" + I(i) + " Transform { translation 1 0 0 }\n");
    a(kind == "v2_loop" ? "Shape { geometry Box {} }\n" : "Cube {}\n");
    for (int i = 0; i < n; ++i) a("ROUTE T" + I(i) + ".translation TO T" + I((i + 1) % n) + ".translation\n");
    if (kind == "iv_loop") a("}\n");
  } else if (kind == "v2_interp") {
    a(V2 + "DEF TGT Transform { children Shape { geometry Box {} } }\n");
    a("DEF P PositionInterpolator { key [0 1] keyValue [0 0 0, 1 1 1] }\nROUTE P.value_changed TO TGT.set_translation\n");
    for (int i = 0; i < n; ++i) a("DEF S" + I(i) + " ScalarInterpolator { key [0 1] keyValue [0 1] }\n");
    for (int i = 0; i < n; ++i) a("ROUTE S" + I(i) + ".value_changed TO " + (i == 0 ? "P" : "S" + I(i - 1)) + ".set_fraction\n");
  } else if (kind == "v2_mixed") {
    marks.push_back("mixed-chain");
    a(V2 + "DEF T0 Transform { children Shape { geometry Box {} } }\n");
    for (int i = 1; i <= n; ++i)
      a(i % 2 ? "DEF T" + I(i) + " PositionInterpolator { key [0 1] keyValue [0 0 0, 1 1 1] }\n"
              : "DEF T" + I(i) + " Transform { translation 1 0 0 }\n");
    for (int i = 0; i < n; ++i)
      a((i + 1) % 2 ? "ROUTE T" + I(i + 1) + ".value_changed TO T" + I(i) + ".set_translation\n"
                    : "ROUTE T" + I(i + 1) + ".translation_changed TO T" + I(i) + ".set_keyValue\n");
  } else if (kind == "v2_proto") {
    a(V2 + "PROTO P [ exposedField SFVec3f t 1 0 0 ] { Transform { translation IS t children Shape { geometry Box { size 0.1 0.1 0.1 } } } }\n");
    for (int i = 0; i <= n; ++i) a("DEF P" + I(i) + " P {}\n");
    for (int i = 0; i < n; ++i) a("ROUTE P" + I(i + 1) + ".t_changed TO P" + I(i) + ".set_t\n");
  } else if (kind == "v2_protoroute") {
    marks.push_back("proto-route");
    const int links = scale == Scale::Small ? n : 4000, instances = scale == Scale::Small ? 1 + rng.below(4) : 20;
    instancesOfRoutes = instances;
    a(V2 + "PROTO R [ ] { Group { children [\n");
    for (int i = 0; i <= links; ++i) a("DEF T" + I(i) + " Transform { translation 1 0 0 }\n");
    a("Shape { geometry Box {} } ]\n");
    for (int i = 0; i < links; ++i) a("ROUTE T" + I(i + 1) + ".translation_changed TO T" + I(i) + ".set_translation\n");
    a("} }\n");
    for (int i = 0; i < instances; ++i) a("R { }\n");
  } else if (kind == "v2_use") {
    a(V2 + "DEF G0 Transform { children Shape { geometry Box {} } }\n");
    for (int i = 1; i <= n; ++i) a("DEF G" + I(i) + " Transform { children USE G" + I(i - 1) + " }\n");
  } else if (kind == "iv_rev") {
    a(IV + "Separator {\n");
    for (int i = 0; i <= n; ++i) a("DEF T" + I(i) + " Transform { translation 1 0 0 }\n");
    a("Cube {}\n");
    for (int i = 0; i < n; ++i) a("ROUTE T" + I(i + 1) + ".translation TO T" + I(i) + ".translation\n");
    a("}\n");
  } else if (kind == "iv_conn" || kind == "v1_conn") {
    a(kind == "iv_conn" ? IV : V1);
    a("Separator {\nDEF T0 Translation { translation 1 0 0 }\n");
    for (int i = 1; i <= n; ++i) a("DEF T" + I(i) + " Translation { translation = USE T" + I(i - 1) + ".translation }\n");
    a("Cube {}\n}\n");
  } else if (kind == "iv_calc") {
    a(IV + "Separator {\n Switch { whichChild -1\n  DEF M0 Material { shininess 0.5 }\n");
    a("  Material { shininess = DEF E1 Calculator { a = USE M0 . shininess expression \"oa = a\" } . oa }\n");
    for (int i = 2; i <= n; ++i)
      a("  Material { shininess = DEF E" + I(i) + " Calculator { a = USE E" + I(i - 1) + " . oa expression \"oa = a\" } . oa }\n");
    a(" }\n Material { shininess = USE E" + I(std::max(n, 1)) + " . oa }\n Cube {}\n}\n");
  } else if (kind == "iv_routeeng") {
    a(IV + "Separator {\n Switch { whichChild -1\n");
    for (int i = 0; i <= n; ++i) a("  Material { shininess = DEF E" + I(i) + " Calculator { a 0.5 expression \"oa = a\" } . oa }\n");
    a(" }\n Cube {}\n");
    for (int i = 0; i < n; ++i) a(" ROUTE E" + I(i + 1) + ".oa TO E" + I(i) + ".a\n");
    a("}\n");
  } else if (kind == "iv_use") {
    a(IV + "Separator { DEF G0 Separator { Cube {} }\n");
    for (int i = 1; i <= n; ++i) a("DEF G" + I(i) + " Group { USE G" + I(i - 1) + " }\n");
    a("}\n");
  } else {  // iv_fanin: many Calculators reading one Material
    marks.push_back("fan-in");
    const int fan = scale == Scale::Small ? n * 10 : 200000;
    a(IV + "Separator {\n Switch { whichChild -1\n  DEF M Material { shininess 0.5 }\n");
    for (int i = 0; i < fan; ++i) a("  Material { shininess = Calculator { a = USE M . shininess expression \"oa = a\" } . oa }\n");
    a(" }\n Cube {}\n}\n");
  }
  // A chain of USEs nests a group a link: past the groups the graph check
  // takes, as README states.
  std::string limit;
  if ((kind == "v2_use" || kind == "iv_use") && n + 2 > 256) {
    side = LimitSide::Over;
    limit = "group-nesting";
  }
  // A VRML chain written bottom up notifies its whole tail at each ROUTE:
  // README states 8,191 Transforms the most it takes, again in each
  // instance of a prototype whose body holds one.
  const double squareLinks = kind == "v2_rev"          ? double(n) * n
                             : kind == "v2_protoroute" ? double(scale == Scale::Small ? n : 4000) *
                                                             (scale == Scale::Small ? n : 4000) * instancesOfRoutes
                                                       : 0;
  if (squareLinks > 8191.0 * 8191.0) {
    side = LimitSide::Over;
    limit = "notifications";
  }
  // Connections from one field: 63,300 the most README states.
  if (kind == "iv_fanin" && scale == Scale::Full) {
    side = LimitSide::Over;
    limit = "connections-from-one-field";
  }
  Scene s;
  s.limit = limit;
  s.form = "chain:" + kind + ":" + std::to_string(n);
  s.fileName = t.starts_with("#Inventor") ? "scene.iv" : "scene.wrl";
  s.bytes = t;
  s.side = side;
  s.marks = marks;
  return s;
}

// Sizes on both sides of a limit the scene check states.
Scene limitScene(Rng& rng, Scale scale) {
  static const std::vector<std::string> limits = {"group-nesting", "text-nesting", "string", "unquoted-string",
                                                  "token",         "image",        "records", "protonest",
                                                  "use-depth"};
  const std::string limit = rng.pick(limits);
  const int offset = rng.below(3) - 1;  // -1, 0, +1 beside the limit
  std::string t;
  Scene s;
  s.limit = limit;
  s.side = offset > 0 ? LimitSide::Over : LimitSide::Within;
  const auto withSide = [&](int base) { return base + offset; };
  std::string IV = "#Inventor V2.1 ascii\n", V2 = "#VRML V2.0 utf8\n";
  if (limit == "group-nesting") {
    const int n = withSide(256);  // group levels in the file
    t = IV;
    for (int i = 0; i < n; ++i) t += "Separator { ";
    t += "Cube {}";
    for (int i = 0; i < n; ++i) t += " }";
    t += "\n";
  } else if (limit == "text-nesting") {
    // Records nested through engine connections, which no group counts:
    // the Separator and the Material, then one Calculator a level.
    const int depth = withSide(1024);
    t = IV + "Separator { Material { shininess ";
    for (int i = 2; i < depth; ++i) t += "= Calculator { a ";
    t += "0.5";
    for (int i = 2; i < depth; ++i) t += " expression \"oa = a\" } . oa";
    t += " } Cube {} }\n";
  } else if (limit == "string" || limit == "unquoted-string") {
    const size_t n = size_t(withSide(32768));
    t = IV + "Separator { Info { string ";
    t += limit == "string" ? "\"" + std::string(n, 'a') + "\"" : std::string(n, 'a');
    t += " } Cube {} }\n";
  } else if (limit == "token") {
    const size_t n = size_t(withSide(1024));
    t = IV + "Separator { DEF " + std::string(n, 'A') + " Cube {} }\n";
  } else if (limit == "image") {
    // Pixels declared against the rest of the text, which must hold a
    // digit and a blank for each: the edge, one byte short of it, and (at
    // full scale) far past it, where Coin allocates a gigabyte.
    const long pixels = scale == Scale::Full && offset > 0 && rng.chance(50) ? 1L << 30
                        : scale == Scale::Full                              ? 1L << 22
                                                                            : 1000;
    const std::string tail = " } Cube {} }\n";
    t = IV + "Separator { Texture2 { image 1 " + std::to_string(pixels) + " 1";
    const long rest = pixels >= (1L << 30) ? long(tail.size()) + 3 : 2 * pixels - 1 - (offset > 0 ? 1 : 0) + (offset < 0 ? 1 : 0);
    const long pad = std::max(0L, rest - long(tail.size()) - 3);
    t += "\n#" + std::string(size_t(pad), 'x') + "\n" + tail;
    s.limit += ":" + std::to_string(pixels) + "px:" + std::to_string(rest) + "B";
  } else if (limit == "records") {
    // Empty strings: records far larger than their bytes.
    const long count = scale == Scale::Small ? 1000 + rng.below(1000) : 2000000L + 100000L * offset * 10;
    t = IV + "Separator { Info { } Text2 { string [";
    t.reserve(size_t(count) * 4 + 100);
    for (long i = 0; i < count; ++i) t += "\"\",";
    t += "] } Cube {} }\n";
    // The scene's own figures against the records' caps README states.
    s.side = sgbridge::recordsRefusal(count, 4, t.size()).empty() ? LimitSide::Within : LimitSide::Over;
  } else if (limit == "protonest") {
    const int n = scale == Scale::Small ? 1 + rng.below(20) : 200 * (3 + offset);
    t = V2 + "PROTO P0 [ exposedField SFVec3f t 0 0 0 ] { Transform { translation IS t children Shape { geometry Box {} } } }\n";
    for (int i = 1; i <= n; ++i)
      t += "PROTO P" + std::to_string(i) + " [ exposedField SFVec3f t 0 0 0 ] { P" + std::to_string(i - 1) + " { t IS t } }\n";
    t += "P" + std::to_string(n) + " { t 1 0 0 }\n";
    s.marks.push_back("proto-nest");
    // README states prototypes nested 456 deep refused; the instance is
    // one level more than the definitions.
    s.side = n + 1 >= 456 ? LimitSide::Over : LimitSide::Within;
    s.limit += ":" + std::to_string(n);
  } else {  // use-depth: groups nested through USE
    const int n = withSide(256) - 2;
    t = IV + "Separator { DEF G0 Separator { Cube {} }\n";
    for (int i = 1; i <= n; ++i) t += "DEF G" + std::to_string(i) + " Group { USE G" + std::to_string(i - 1) + " }\n";
    t += "}\n";
  }
  if (offset != 0 && s.limit.find(':') == std::string::npos) s.limit += offset > 0 ? ":+1" : ":-1";
  s.form = "limit:" + s.limit + (s.side == LimitSide::Over ? ":over" : s.side == LimitSide::Within ? ":within" : "");
  s.fileName = t.starts_with("#Inventor") ? "scene.iv" : "scene.wrl";
  s.bytes = t;
  return s;
}

// External prototypes naming files written beside the scene, the scene
// itself, a missing file, and names holding printf directives.
Scene externScene(Rng& rng, Scale scale) {
  Scene s;
  s.fileName = "scene.wrl";
  s.marks = {"externproto"};
  std::string t = "#VRML V2.0 utf8\n";
  const int count = 1 + rng.below(3);
  for (int i = 0; i < count; ++i) {
    const std::string name = "E" + std::to_string(i);
    std::string lib = "lib" + std::to_string(i) + ".wrl";
    const int how = rng.below(10);
    if (how == 0) {
      lib = "scene.wrl";
      s.marks.push_back("extern-self");
    } else if (how == 1) {
      lib = "lib%s%p" + std::to_string(i) + ".wrl";  // written beside, named with directives
      s.marks.push_back("percent-format");
    } else if (how == 2) {
      lib = "missing%s" + std::to_string(i) + ".wrl";
      s.marks.push_back("percent-format");
      s.marks.push_back("extern-missing");
    }
    if (how == 3) {
      // A library nested deeper than the stack sized for the scene's own
      // bytes takes, within the nesting the check lets a file hold.
      const int levels = scale == Scale::Small ? 2000 : 20000;
      std::string text = "#VRML V2.0 utf8\nPROTO " + name + " [ exposedField SFVec3f t 0 0 0 ] { Transform { translation IS t children [\n";
      for (int k = 0; k < levels; ++k) text += "Transform { children [ ";
      text += "Shape { geometry Box {} }";
      for (int k = 0; k < levels; ++k) text += " ] }";
      text += "\n] } }\n";
      s.sideFiles.push_back({lib, text});
      s.marks.push_back("extern-deep");
      if (scale == Scale::Small) {
        s.side = LimitSide::Over;  // past the groups the graph check takes
        s.limit = "group-nesting";
      }
    } else if (how != 0 && how != 2) {
      Rng libRng(rng.next());
      Scene body = randomScene(libRng, scale, Dialect::Vrml2, "lib");
      s.marks.insert(s.marks.end(), body.marks.begin(), body.marks.end());
      std::string text = "#VRML V2.0 utf8\nPROTO " + name + " [ exposedField SFVec3f t 0 0 0 ] { Transform { translation IS t children [\n" +
                         body.bytes.substr(body.bytes.find('\n') + 1) + "\n] } }\n";
      s.sideFiles.push_back({lib, text});
    }
    t += "EXTERNPROTO " + name + " [ exposedField SFVec3f t ] \"" + lib + (rng.chance(50) ? "#" + name : "") + "\"\n";
    t += name + " { t 1 2 3 }\n";
  }
  if (s.marked("extern-self")) t += "PROTO E0 [ exposedField SFVec3f t 0 0 0 ] { Shape { geometry Box {} } }\n";
  t += "Shape { geometry Box { } }\n";
  s.form = "extern";
  s.bytes = t;
  return s;
}

// Loops of ROUTEs a scene's values settle through, one to three of them a
// scene (pieces), each with what may stand beside it: two or three fields
// of one node ROUTEd round (a Cylinder's, a Cone's, a Cube's, a
// Transform's), an engine reading such a loop (its output used or not),
// a ROUTE into a loop written after it (from another node, or from the
// node's own third field), an interpolator written before the loop of two
// nodes it feeds (or whose keys are the loop's other half), a loop of two
// Groups' children, and a drawn property node ROUTEd round with one the
// scene holds after its shape (a Coordinate, Normal, TextureCoordinate or
// Color, an Extrusion's crossSection or spine; in Inventor a vertex
// property's vertices, a Coordinate3's points, a Material's colour).
struct LoopPiece {
  std::string nodes;   // drawn, each piece beside the others
  std::string after;   // held after every piece's nodes, at the top level
  std::string routes;  // the loop's ROUTEs, then any written after it
  std::string kind;
  std::vector<std::string> marks;
};

class LoopWriter {
 public:
  explicit LoopWriter(Rng& rng) : rng_(rng) {}

  std::string real() {
    static const std::vector<std::string> kValues = {"0.5", "1", "2", "3", "0.25", "4", "1.5"};
    return rng_.pick(kValues);
  }
  std::string vec() { return real() + " " + std::to_string(rng_.below(5) - 2) + " " + real(); }
  std::string axis() { return std::string(rng_.chance(50) ? "0 0 1 " : "0 1 0 ") + real(); }
  std::string triangle() { return "0 0 0, " + real() + " 0 0, 0 " + real() + " 0"; }
  std::string colour() {
    static const std::vector<std::string> kColours = {"1 0 0", "0 0 1", "0 1 0", "1 1 0", "0.2 0.4 0.6", "1 0 1"};
    return rng_.pick(kColours);
  }
  // A square of half side s, closed, as an Extrusion's crossSection.
  static std::string square(const std::string& s) {
    return s + " " + s + ", " + s + " -" + s + ", -" + s + " -" + s + ", -" + s + " " + s + ", " + s + " " + s;
  }
  // A node's fields ROUTEd round, each to the next, the last to the first.
  static std::string round(const std::string& node, const std::vector<std::string>& fields) {
    std::string r;
    for (size_t k = 0; k < fields.size(); ++k)
      r += "ROUTE " + node + "." + fields[k] + " TO " + node + "." + fields[(k + 1) % fields.size()] + "\n";
    return r;
  }
  // Two nodes' fields ROUTEd to each other, either first.
  std::string both(const std::string& a, const std::string& fa, const std::string& b, const std::string& fb) {
    const std::string ab = "ROUTE " + a + "." + fa + " TO " + b + "." + fb + "\n";
    const std::string ba = "ROUTE " + b + "." + fb + " TO " + a + "." + fa + "\n";
    return rng_.chance(50) ? ab + ba : ba + ab;
  }

  LoopPiece vrml(int i, bool first) {
    const std::string n = std::to_string(i);
    const std::string at = "Transform { translation " + std::to_string(6 * i) + " 0 0 children ";
    LoopPiece p;
    switch (rng_.below(first ? 5 : 6)) {
      case 0: {  // a shape's own fields
        const bool cone = rng_.chance(50);
        const std::vector<std::string> fields = {cone ? "bottomRadius" : "radius", "height"};
        p.nodes = at + "Shape { geometry DEF Y" + n + (cone ? " Cone {" : " Cylinder {");
        for (const std::string& f : fields) p.nodes += " " + f + " " + real();
        p.nodes += " } } }\n";
        p.routes = round("Y" + n, fields);
        p.kind = cone ? "Cone" : "Cylinder";
        break;
      }
      case 1: {  // a Transform's fields, now and then fed after the loop
        std::vector<std::string> fields = {"translation", "scale", "center"};
        const std::string third = fields[size_t(rng_.below(3))];
        if (rng_.chance(60)) fields.erase(std::find(fields.begin(), fields.end(), third));
        p.nodes = "DEF T" + n + " Transform { translation " + vec() + " scale " + real() + " " + real() + " " + real() +
                  " center " + vec() + " rotation " + axis() + " scaleOrientation " + axis() +
                  " children Shape { geometry Box { } } }\n";
        p.routes = round("T" + n, fields);
        p.kind = "Transform:" + std::to_string(fields.size());
        if (rng_.chance(50)) {
          const std::string into = rng_.pick(fields);
          if (fields.size() == 2 && rng_.chance(50)) {
            p.routes += "ROUTE T" + n + "." + third + " TO T" + n + "." + into + "\n";
            p.kind += ":fed-by-own";
          } else {
            p.nodes += "DEF U" + n + " Transform { translation " + vec() + " }\n";
            p.routes += "ROUTE U" + n + ".translation TO T" + n + "." + into + "\n";
            p.kind += ":fed-after";
          }
          p.marks.push_back("loop-fed");
        }
        break;
      }
      case 2: {  // an interpolator into a loop of two nodes, written first
        const int which = rng_.below(4);
        const std::string I = "I" + n, A = "A" + n, B = "B" + n;
        const std::string fed = rng_.chance(50) ? A : B;
        if (which == 0 || which == 1) {
          const bool position = which == 0;
          const std::string field = position ? "translation" : "rotation";
          p.nodes = position ? "DEF " + I + " PositionInterpolator { key [ 0 1 ] keyValue [ " + vec() + ", " + vec() + " ] }\n"
                             : "DEF " + I + " OrientationInterpolator { key [ 0 1 ] keyValue [ " + axis() + ", " + axis() + " ] }\n";
          p.nodes += "DEF " + A + " Transform { " + field + " " + (position ? vec() : axis()) +
                     " children Shape { geometry Box { size " + real() + " 1 1 } } }\n";
          p.nodes += "DEF " + B + " Transform { " + field + " " + (position ? vec() : axis()) + " }\n";
          p.routes = "ROUTE " + I + ".value_changed TO " + fed + ".set_" + field + "\n";
          p.routes += "ROUTE " + A + "." + field + "_changed TO " + B + ".set_" + field + "\nROUTE " + B + "." + field +
                      "_changed TO " + A + ".set_" + field + "\n";
          p.kind = position ? "position" : "orientation";
        } else if (which == 2) {
          p.nodes = "DEF " + I + " ScalarInterpolator { key [ 0 1 ] keyValue [ " + real() + " " + real() + " ] }\n";
          p.nodes += "DEF " + A + " Cylinder { radius " + real() + " height 2 }\nDEF " + B + " Cylinder { radius " +
                     real() + " height 2 }\n";
          p.nodes += at + "Shape { geometry USE " + A + " } }\n";
          p.routes = "ROUTE " + I + ".value_changed TO " + fed + ".set_radius\nROUTE " + A + ".radius TO " + B +
                     ".radius\nROUTE " + B + ".radius TO " + A + ".radius\n";
          p.kind = "scalar";
        } else {
          p.nodes = "DEF " + I + " CoordinateInterpolator { key [ 0 1 ] keyValue [ " + triangle() + ", " + triangle() + " ] }\n";
          p.nodes += "DEF " + A + " Coordinate { point [ " + triangle() + " ] }\nDEF " + B + " Coordinate { point [ " +
                     triangle() + " ] }\n";
          p.nodes += at + "Shape { geometry IndexedFaceSet { coord USE " + A + " coordIndex [ 0 1 2 -1 ] } } }\n";
          p.routes = "ROUTE " + I + ".value_changed TO " + fed + ".set_point\n";
          p.routes += "ROUTE " + A + ".point_changed TO " + B + ".set_point\nROUTE " + B + ".point_changed TO " + A +
                      ".set_point\n";
          p.kind = "coordinate";
        }
        p.kind = "interpolator:" + p.kind;
        break;
      }
      case 3: {  // an interpolator's keys and a radius round, the interpolator first
        p.nodes = "DEF S" + n + " ScalarInterpolator { key [ 0 1 ] keyValue [ " + real() + " " + real() + " ] }\n";
        p.nodes += at + "Shape { geometry DEF Y" + n + " Cylinder { radius " + real() + " height " + real() + " } } }\n";
        p.routes = both("S" + n, "keyValue", "Y" + n, "radius");
        p.kind = "interpolator-keys";
        break;
      }
      case 4: {  // a drawn property node and one held after the shape
        const int which = rng_.below(6);
        const std::string D = "D" + n, H = "H" + n;
        static const char* const kHeld[] = {"coordinate", "normal", "texcoord", "color", "crosssection", "spine"};
        p.kind = std::string("held:") + kHeld[which];
        p.marks.push_back("loop-held");
        if (which <= 3) {
          static const char* const kField[] = {"coord", "normal", "texCoord", "color"};
          static const char* const kType[] = {"Coordinate", "Normal", "TextureCoordinate", "Color"};
          static const char* const kList[] = {"point", "vector", "point", "color"};
          const auto values = [&](bool held) {
            if (which == 0) return held ? triangle() : "0 0 0, 1 0 0, 0 1 0";
            if (which == 1) return std::string(held ? "0 0 -1, 0 0 -1, 0 0 -1" : "0 0 1, 0 0 1, 0 0 1");
            if (which == 2) return std::string(held ? "0 0, 2 0, 0 2" : "0 0, 1 0, 0 1");
            return colour() + ", " + colour();
          };
          const std::string drawn = std::string("DEF ") + D + " " + kType[which] + " { " + kList[which] + " [ " +
                                    values(false) + " ] }";
          p.nodes = at + "Shape { appearance Appearance { material Material { } } geometry IndexedFaceSet { " +
                    (which == 0 ? "" : "coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] } ") + kField[which] +
                    " " + drawn + (which == 3 ? " colorPerVertex FALSE coordIndex [ 0 1 2 -1 1 3 2 -1 ]"
                                              : " coordIndex [ 0 1 2 -1 ]") +
                    " } } }\n";
          p.after = std::string("DEF ") + H + " " + kType[which] + " { " + kList[which] + " [ " + values(true) + " ] }\n";
          p.routes = both(D, kList[which], H, kList[which]);
          if (which == 3) p.marks.push_back("colour");
        } else {
          const bool cross = which == 4;
          const std::string s = real();
          p.nodes = at + "Shape { geometry DEF " + D + " Extrusion { spine [ 0 0 0, 0 " + real() + " 0 ] crossSection [ " +
                    square(s) + " ] } } }\n";
          p.after = cross ? "DEF " + H + " TextureCoordinate { point [ " + square(real()) + " ] }\n"
                          : "DEF " + H + " Coordinate { point [ 0 0 0, 0 " + real() + " 0 ] }\n";
          p.routes = both(D, cross ? "crossSection" : "spine", H, "point");
        }
        break;
      }
      default: {  // two Groups' children round: a loop of nodes beside the others
        p.nodes = "DEF G" + n + " Group { }\nDEF K" + n + " Group { }\n";
        p.routes = both("G" + n, "children", "K" + n, "children");
        p.kind = "groups";
        break;
      }
    }
    return p;
  }

  LoopPiece inventor(int i) {
    const std::string n = std::to_string(i);
    LoopPiece p;
    p.nodes = "Separator { Translation { translation " + std::to_string(6 * i) + " 0 0 }\n ";
    switch (rng_.below(4)) {
      case 0: {  // a shape's own fields, now and then read by an engine
        struct Shape {
          const char* type;
          std::vector<std::string> fields;
        };
        static const std::vector<Shape> kShapes = {{"Cylinder", {"radius", "height"}},
                                                   {"Cone", {"bottomRadius", "height"}},
                                                   {"Cube", {"width", "height", "depth"}}};
        const Shape& shape = rng_.pick(kShapes);
        std::vector<std::string> fields = shape.fields;
        if (fields.size() == 3 && rng_.chance(50)) fields.erase(fields.begin() + rng_.below(3));
        p.nodes += "DEF N" + n + " " + shape.type + " {";
        for (const std::string& f : shape.fields) p.nodes += " " + f + " " + real();
        p.nodes += " }\n";
        p.routes = round("N" + n, fields);
        p.kind = std::string(shape.type) + ":" + std::to_string(fields.size());
        if (rng_.chance(50)) {
          const std::string read = "N" + n + "." + rng_.pick(fields);
          if (rng_.chance(50)) {
            p.after = "DEF E" + n + " Calculator { a = USE " + read + " expression \"oa = a\" }\n";
            p.kind += ":engine-unused";
          } else {
            p.nodes += " Translation { translation 0 3 0 }\n Cube { width = Calculator { a = USE " + read +
                       " expression \"oa = a\" } . oa }\n";
            p.kind += ":engine-used";
          }
          p.marks.push_back("loop-engine");
        }
        break;
      }
      case 1: {  // a Transform's fields, now and then fed after the loop
        std::vector<std::string> fields;
        if (rng_.chance(30)) {
          fields = {"rotation", "scaleOrientation"};
        } else {
          fields = {"translation", "scaleFactor", "center"};
          if (rng_.chance(50)) fields.erase(fields.begin() + rng_.below(3));
        }
        p.nodes += "DEF T" + n + " Transform { translation " + vec() + " scaleFactor " + real() + " " + real() + " " +
                   real() + " center " + vec() + " rotation " + axis() + " scaleOrientation " + axis() + " }\n Cube { }\n";
        p.routes = round("T" + n, fields);
        p.kind = "Transform:" + std::to_string(fields.size()) + (fields[0] == "rotation" ? ":rotation" : "");
        if (fields[0] != "rotation" && rng_.chance(50)) {
          p.nodes += " Separator { DEF U" + n + " Transform { translation " + vec() + " } }\n";
          p.routes += "ROUTE U" + n + ".translation TO T" + n + "." + rng_.pick(fields) + "\n";
          p.kind += ":fed-after";
          p.marks.push_back("loop-fed");
        }
        break;
      }
      case 2: {  // a vertex property's vertices and one held after the shape
        p.nodes += "FaceSet { vertexProperty DEF V" + n + " VertexProperty { vertex [ 0 0 0, 1 0 0, 0 1 0 ] } numVertices 3 }\n";
        p.nodes += " DEF W" + n + " VertexProperty { vertex [ " + triangle() + " ] }\n";
        p.routes = both("V" + n, "vertex", "W" + n, "vertex");
        p.kind = "held:vertexProperty";
        p.marks.push_back("loop-held");
        break;
      }
      default: {  // a Coordinate3's points or a Material's colour, held after the shape
        if (rng_.chance(50)) {
          p.nodes += "DEF C" + n + " Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n FaceSet { numVertices 3 }\n";
          p.nodes += " DEF D" + n + " Coordinate3 { point [ " + triangle() + " ] }\n";
          p.routes = both("C" + n, "point", "D" + n, "point");
          p.kind = "held:coordinate3";
        } else {
          p.nodes += "DEF C" + n + " Material { diffuseColor " + colour() + " }\n Cube { }\n";
          p.nodes += " DEF D" + n + " Material { diffuseColor " + colour() + " }\n";
          p.routes = both("C" + n, "diffuseColor", "D" + n, "diffuseColor");
          p.kind = "held:material";
          p.marks.push_back("colour");
        }
        p.marks.push_back("loop-held");
        break;
      }
    }
    p.nodes += "}\n";
    return p;
  }

 private:
  Rng& rng_;
};

Scene loopScene(Rng& rng, Scale) {
  LoopWriter w(rng);
  const bool vrml = rng.chance(50);
  const int count = rng.chance(40) ? 1 : 2 + rng.below(2);
  std::vector<LoopPiece> pieces;
  for (int i = 0; i < count; ++i) pieces.push_back(vrml ? w.vrml(i, i == 0) : w.inventor(i));
  // VRML 2: each piece's ROUTEs after its own nodes, or every ROUTE last.
  const bool interleaved = vrml && rng.chance(40);
  std::string t = vrml ? "#VRML V2.0 utf8\n" : "#Inventor V2.1 ascii\nSeparator {\n";
  std::string after, routes, kind;
  Scene s;
  s.marks = {"loop"};
  if (count > 1) s.marks.push_back("loop-beside");
  for (const LoopPiece& p : pieces) {
    t += p.nodes;
    if (interleaved) t += p.after + p.routes;
    else after += p.after, routes += p.routes;
    kind += (kind.empty() ? "" : "+") + p.kind;
    for (const std::string& m : p.marks)
      if (!s.marked(m)) s.marks.push_back(m);
  }
  t += vrml ? after + routes : "}\n" + after + routes;
  s.form = "loop:" + kind;
  s.fileName = vrml ? "scene.wrl" : "scene.iv";
  s.bytes = t;
  return s;
}

// Loops through engines and interpolators, the forms Coin settles by its
// own evaluation: in Inventor two to four Cubes, Cylinders and Cones,
// each drawn, in a Switch choice never drawn, in an LOD level not taken
// or in no group (held only by an engine's connection), one or two
// engines reading their fields (a Calculator, an InterpolateFloat, a
// ComposeVec3f read back by a DecomposeVec3f, a SelectOne, a Gate; the
// padded ones now and then given an empty input beside one holding
// values, which Coin cannot evaluate), a drawn shape an engine feeds
// (now and then a value written after the connection), and ROUTEs
// between the fields closing loops through them; in VRML 2 a
// ScalarInterpolator inside a loop with a Cone or a Cylinder, its ROUTEs
// in either order, now and then through a node Coin never draws.
class EngineLoopWriter {
 public:
  explicit EngineLoopWriter(Rng& rng) : rng_(rng) {}

  std::string real() {
    static const std::vector<std::string> kValues = {"0.25", "0.5", "1.5", "2", "3", "0.75"};
    return rng_.pick(kValues);
  }

  Scene inventor() {
    Scene s;
    s.fileName = "scene.iv";
    s.marks = {"loop", "loop-engine"};
    std::string text = "#Inventor V2.1 ascii\n", kinds;
    std::vector<std::string> fields, orphans;  // an orphan: its body, then " . " and its field
    const int count = 2 + rng_.below(3);
    int x = 0;
    for (int i = 0; i < count; ++i) {
      const std::string n = "N" + std::to_string(i);
      const int type = rng_.below(3);
      static const char* const kTypes[] = {"Cube", "Cylinder", "Cone"};
      static const char* const kFirst[] = {"width", "radius", "bottomRadius"};
      const std::string body = "DEF " + n + " " + kTypes[type] + " { " + kFirst[type] + " " + real() + " height " +
                               real() + " }";
      fields.push_back(n + "." + kFirst[type]);
      fields.push_back(n + ".height");
      const int place = rng_.below(100);
      if (place < 20) {
        text += "Switch { whichChild -1 " + body + " }\n";
        kinds += "switch,";
      } else if (place < 35) {
        text += "LOD { range [ 1000 ] Sphere { radius 0.1 } " + body + " }\n";
        kinds += "lod,";
      } else if (place < 45 && orphans.empty()) {
        orphans.push_back(body + " . " + kFirst[type]);
        kinds += "orphan,";
      } else {
        text += "Separator { Translation { translation " + std::to_string(x) + " 0 0 } " + body + " }\n";
        x += 6;
        kinds += "drawn,";
      }
    }
    // An orphan is defined inside the first engine's connection: read
    // before any ROUTE names it, held by nothing else.
    std::vector<std::string> outputs;
    const int engines = 1 + rng_.below(2);
    for (int j = 0; j < engines; ++j) {
      const std::string source = j == 0 && !orphans.empty() ? orphans.front() : "USE " + rng_.pick(fields);
      const std::string e = "E" + std::to_string(j);
      const bool empty = rng_.chance(8);
      switch (rng_.below(5)) {
        case 0:
          text += "DEF " + e + " Calculator { a = " + source + " expression \"" +
                  (rng_.chance(50) ? "oa = a" : "oa = a * 0.5 + 0.25") + "\" }\n";
          outputs.push_back(e + ".oa");
          kinds += "calculator,";
          break;
        case 1:
          text += "DEF " + e + " InterpolateFloat { input0 = " + source + " input1 " + (empty ? "[ ]" : real()) +
                  " alpha 0.5 }\n";
          outputs.push_back(e + ".output");
          kinds += empty ? "interpolate-empty," : "interpolate,";
          break;
        case 2:
          text += "DEF C" + std::to_string(j) + " ComposeVec3f { x = " + source + " y " + (empty ? "[ ]" : real()) +
                  " z 0 }\nDEF " + e + " DecomposeVec3f { vector = USE C" + std::to_string(j) + ".vector }\n";
          outputs.push_back(e + ".x");
          kinds += empty ? "compose-empty," : "compose,";
          break;
        case 3:
          text += "DEF " + e + " SelectOne { type MFFloat input = " + source + " index 0 }\n";
          outputs.push_back(e + ".output");
          kinds += "selectone,";
          break;
        default:
          text += "DEF " + e + " Gate { type MFFloat input = " + source + " enable TRUE }\n";
          outputs.push_back(e + ".output");
          kinds += "gate,";
          break;
      }
      if (empty && !s.marked("stated:engine-empty-input")) s.marks.push_back("stated:engine-empty-input");
    }
    // A drawn shape an engine feeds, now and then given a value after.
    const bool cube = rng_.chance(50);
    const std::string first = cube ? "width" : "radius";
    std::string fed = "height = USE " + rng_.pick(outputs);
    if (rng_.chance(25)) {
      fed += " height " + real();
      kinds += "value-after,";
    }
    text += "Separator { Translation { translation " + std::to_string(x) + " 0 0 } DEF D " +
            (cube ? "Cube { " : "Cylinder { ") + fed + " " + first + " " + real() + " } }\n";
    fields.push_back("D." + first);
    fields.push_back("D.height");
    const int routes = 2 + rng_.below(3);
    for (int r = 0; r < routes; ++r) {
      const std::string from = rng_.pick(fields);
      std::string to = rng_.pick(fields);
      while (to == from) to = rng_.pick(fields);
      text += "ROUTE " + from + " TO " + to + "\n";
    }
    s.bytes = text;
    s.form = "engineloop:inventor:" + kinds;
    return s;
  }

  Scene vrml() {
    Scene s;
    s.fileName = "scene.wrl";
    s.marks = {"loop", "loop-engine"};
    const bool cone = rng_.chance(50);
    const std::string radius = cone ? "bottomRadius" : "radius";
    std::string text = "#VRML V2.0 utf8\n", kinds = cone ? "cone" : "cylinder";
    const bool hidden = rng_.chance(40);
    if (hidden) {
      text += "Switch { whichChoice -1 choice Shape { geometry DEF H Cylinder { radius " + real() + " } } }\n";
      kinds += ",hidden";
    }
    text += "DEF I ScalarInterpolator { key [ 0 1 ] keyValue [ " + real() + " " + real() + " ] }\n";
    text += "Shape { geometry DEF C " + std::string(cone ? "Cone" : "Cylinder") + " { " + radius + " " + real() +
            " height " + real() + " } }\n";
    const std::string into = rng_.chance(50) ? radius : "height";
    const std::string from = hidden ? "H.radius" : "C." + std::string(rng_.chance(50) ? radius : "height");
    std::vector<std::string> routes = {"ROUTE I.value_changed TO C.set_" + into + "\n",
                                       "ROUTE " + from + " TO I.set_fraction\n"};
    if (hidden) routes.push_back("ROUTE C." + into + " TO H.set_radius\n");
    if (rng_.chance(40)) {
      const std::string other = into == "height" ? radius : "height";
      routes.push_back("ROUTE C." + into + " TO C.set_" + other + "\n");
      kinds += ",round";
    }
    // The ROUTEs in an order of the seed's: Coin's settling does not
    // depend on it.
    for (size_t k = routes.size(); k > 1; --k) std::swap(routes[k - 1], routes[size_t(rng_.below(int(k)))]);
    kinds += routes.front().starts_with("ROUTE I.") ? ",out-first" : ",in-first";
    for (const std::string& r : routes) text += r;
    s.bytes = text;
    s.form = "engineloop:vrml:" + kinds;
    return s;
  }

 private:
  Rng& rng_;
};

Scene engineLoopScene(Rng& rng, Scale) {
  EngineLoopWriter w(rng);
  return rng.chance(70) ? w.inventor() : w.vrml();
}

// Shapes coloured as Coin binds colours: triangle strip sets, indexed ones,
// quad meshes and face sets, their colours in a VertexProperty's
// orderedRGBA or in a Material before them, under every material binding,
// an indexed set's materialIndex now and then, normals and texture
// coordinates beside them, an indexed strip set ending in a strip of one
// index; a cube, cylinder or cone coloured part by part; in VRML 2
// face sets coloured by a Color node per face or per vertex, indexed or
// not.  Every set is one Coin takes: as many colours as any binding asks.
class ColourWriter {
 public:
  explicit ColourWriter(Rng& rng) : rng_(rng) {}

  // A shape's vertices, a strip's or a face's a run of them.
  struct Runs {
    std::vector<std::string> points;
    std::vector<std::vector<int>> runs;
    int triangles = 0;
  };

  std::string packed() {
    static const char* const kBytes[] = {"00", "33", "66", "99", "cc", "ff"};
    std::string c = "0x";
    for (int k = 0; k < 3; ++k) c += kBytes[rng_.below(6)];
    return c + (rng_.chance(90) ? "ff" : "80");
  }
  std::string colour() {
    static const char* const kChannels[] = {"0", "0.2", "0.4", "0.6", "0.8", "1"};
    return std::string(kChannels[rng_.below(6)]) + " " + kChannels[rng_.below(6)] + " " + kChannels[rng_.below(6)];
  }
  std::string binding() {
    static const std::vector<std::string> kBindings = {"OVERALL",  "PER_PART",   "PER_PART_INDEXED", "PER_FACE",
                                                       "PER_FACE_INDEXED", "PER_VERTEX", "PER_VERTEX_INDEXED", "DEFAULT"};
    return rng_.pick(kBindings);
  }
  static std::string point(double x, double y, double z) {
    char t[64];
    std::snprintf(t, sizeof t, "%g %g %g", x, y, z);
    return t;
  }

  // Strips side by side, each of 3 to 7 vertices zigzagging along x.
  Runs strips() {
    Runs r;
    const int count = 1 + rng_.below(3);
    for (int s = 0; s < count; ++s) {
      const int n = 3 + rng_.below(5);
      r.runs.emplace_back();
      for (int k = 0; k < n; ++k) {
        r.runs.back().push_back(int(r.points.size()));
        r.points.push_back(point(0.5 * (k / 2) + 0.25 * (k % 2), 2.0 * s + (k % 2), 0.1 * s));
      }
      r.triangles += n - 2;
    }
    return r;
  }
  // Faces of 3 to 5 corners, each a convex polygon about its own centre.
  Runs faces() {
    Runs r;
    const int count = 1 + rng_.below(3);
    for (int f = 0; f < count; ++f) {
      const int n = 3 + rng_.below(3);
      r.runs.emplace_back();
      for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n;
        r.runs.back().push_back(int(r.points.size()));
        r.points.push_back(point(2.5 * f + std::cos(a), std::sin(a), 0.2 * f));
      }
      r.triangles += n - 2;
    }
    return r;
  }
  // A grid of rows x columns vertices.
  Runs mesh(int rows, int columns) {
    Runs r;
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < columns; ++j) r.points.push_back(point(j, i, 0.1 * (i % 2)));
    r.runs.assign(size_t(rows - 1), {});
    r.triangles = 2 * (rows - 1) * (columns - 1);
    return r;
  }

  static std::string list(const std::vector<std::string>& values) {
    std::string s = "[ ";
    for (size_t k = 0; k < values.size(); ++k) s += (k ? ", " : "") + values[k];
    return s + " ]";
  }
  static std::string indices(const Runs& r) {
    std::string s = "[";
    for (const auto& run : r.runs) {
      for (int i : run) s += " " + std::to_string(i);
      s += " -1";
    }
    return s + " ]";
  }

  // One Inventor shape in its own Separator.
  std::string inventorShape(int at, std::vector<std::string>* kinds) {
    std::string s = "Separator { Translation { translation 0 " + std::to_string(4 * at) + " 0 }\n";
    const int which = rng_.below(6);
    if (which == 5) {  // a primitive coloured part by part
      static const char* const kTypes[] = {"Cube", "Cylinder", "Cone"};
      const std::string type = kTypes[rng_.below(3)];
      const std::string b = rng_.pick(std::vector<std::string>{"OVERALL", "PER_PART", "PER_FACE", "PER_PART_INDEXED"});
      std::vector<std::string> colours;
      for (int k = 0; k < 6; ++k) colours.push_back(colour());
      s += " Material { diffuseColor " + list(colours) + " }\n MaterialBinding { value " + b + " }\n " + type + " { }\n}\n";
      kinds->push_back(type + ":" + b);
      return s;
    }
    static const char* const kShapes[] = {"TriangleStripSet", "IndexedTriangleStripSet", "QuadMesh", "FaceSet",
                                          "IndexedFaceSet"};
    const std::string type = kShapes[which];
    const bool indexed = type.starts_with("Indexed");
    const int rows = 2 + rng_.below(3), columns = 2 + rng_.below(3);
    Runs r = type == "QuadMesh" ? mesh(rows, columns) : type.find("Strip") != std::string::npos ? strips() : faces();
    // A last strip of one index, which Coin passes over (it takes a strip's
    // first three indices before it looks for a -1: a shorter strip with
    // three indices left makes it take the -1 as a vertex).
    std::string tail;
    if (type == "IndexedTriangleStripSet" && rng_.chance(25))
      tail = " " + std::to_string(rng_.below(int(r.points.size()))) + " -1";
    // Enough colours for any binding: a vertex's, a face's, a part's.
    const int colours = int(r.points.size()) + r.triangles + 2;
    const std::string b = binding();
    const bool property = rng_.chance(60);
    std::string kind = type + ":" + b + (property ? ":vertex-property" : ":material");
    std::string fields;
    if (indexed) {
      std::string index = indices(r);
      if (!tail.empty()) index.insert(index.size() - 1, tail + " ");
      fields += " coordIndex " + index;
      if (b.ends_with("_INDEXED") && rng_.chance(60)) {
        // One index a vertex (with the -1s) under PER_VERTEX_INDEXED, one a
        // triangle (a strip's), face or strip under the others: no fewer.
        const size_t n = b == "PER_VERTEX_INDEXED" ? size_t(std::count(index.begin(), index.end(), ' '))
                                                   : size_t(r.triangles) + r.runs.size() + 1;
        std::string m = "[";
        for (size_t k = 0; k < n; ++k) m += " " + std::to_string(rng_.below(colours));
        fields += " materialIndex " + m + " ]";
        kind += ":materialIndex";
      }
      if (!tail.empty()) kind += ":short-strip";
    } else if (type == "QuadMesh") {
      fields += " verticesPerRow " + std::to_string(columns) + " verticesPerColumn " + std::to_string(rows);
    } else {
      std::string counts = "[";
      for (const auto& run : r.runs) counts += " " + std::to_string(run.size());
      fields += " numVertices " + counts + " ]";
    }
    std::vector<std::string> extra;
    if (rng_.chance(30)) {
      std::vector<std::string> normals(r.points.size(), "0 0 1");
      extra.push_back("normal " + list(normals) + " normalBinding PER_VERTEX");
    }
    if (rng_.chance(30)) {
      std::vector<std::string> uv;
      for (size_t k = 0; k < r.points.size(); ++k) uv.push_back(std::to_string(k % 2) + " " + std::to_string(k / 2 % 2));
      extra.push_back("texCoord " + list(uv));
    }
    std::vector<std::string> palette;
    for (int k = 0; k < colours; ++k) palette.push_back(property ? packed() : colour());
    if (property) {
      s += " " + type + " { vertexProperty VertexProperty { vertex " + list(r.points);
      for (const std::string& e : extra) s += " " + e;
      s += " orderedRGBA " + list(palette) + " materialBinding " + b + " }" + fields + " }\n}\n";
    } else {
      s += " Material { diffuseColor " + list(palette) + " }\n MaterialBinding { value " + b + " }\n";
      if (extra.empty()) {
        s += " Coordinate3 { point " + list(r.points) + " }\n " + type + " {" + fields + " }\n}\n";
      } else {
        s += " " + type + " { vertexProperty VertexProperty { vertex " + list(r.points);
        for (const std::string& e : extra) s += " " + e;
        s += " }" + fields + " }\n}\n";
      }
    }
    kinds->push_back(kind);
    return s;
  }

  // One VRML 2 face set coloured by a Color node.
  std::string vrmlShape(int at, std::vector<std::string>* kinds) {
    Runs r = faces();
    const bool perVertex = rng_.chance(50), indexed = rng_.chance(50);
    const size_t entries = perVertex ? r.points.size() : r.runs.size();
    std::vector<std::string> palette;
    const int colours = int(entries) + 1 + rng_.below(3);
    for (int k = 0; k < colours; ++k) palette.push_back(colour());
    std::string s = "Transform { translation 0 " + std::to_string(4 * at) +
                    " 0 children Shape { appearance Appearance { material Material { diffuseColor " + colour() +
                    " } } geometry IndexedFaceSet { coord Coordinate { point " + list(r.points) + " } coordIndex " +
                    indices(r) + " color Color { color " + list(palette) + " } colorPerVertex " +
                    (perVertex ? "TRUE" : "FALSE");
    if (indexed) {
      std::string index = "[";
      if (perVertex) {
        for (const auto& run : r.runs) {
          for (size_t k = 0; k < run.size(); ++k) index += " " + std::to_string(rng_.below(colours));
          index += " -1";
        }
      } else {
        for (size_t k = 0; k < r.runs.size(); ++k) index += " " + std::to_string(rng_.below(colours));
      }
      s += " colorIndex " + index + " ]";
    }
    s += " } } }\n";
    kinds->push_back(std::string("IndexedFaceSet:") + (perVertex ? "per-vertex" : "per-face") +
                     (indexed ? ":colorIndex" : ""));
    return s;
  }

 private:
  Rng& rng_;
};

// One to three shapes of a writer's (ColourWriter, NormalsWriter), in VRML 2
// on vrmlPercent of the scenes, else in Inventor; the form names them.
template <class Writer>
Scene writtenShapes(Rng& rng, int vrmlPercent, const std::string& form) {
  Writer w(rng);
  const bool vrml = rng.chance(vrmlPercent);
  const int count = 1 + rng.below(3);
  std::vector<std::string> kinds;
  std::string t = vrml ? "#VRML V2.0 utf8\n" : "#Inventor V2.1 ascii\nSeparator {\n";
  for (int i = 0; i < count; ++i) t += vrml ? w.vrmlShape(i, &kinds) : w.inventorShape(i, &kinds);
  if (!vrml) t += "}\n";
  Scene s;
  s.form = form + ":";
  for (size_t k = 0; k < kinds.size(); ++k) s.form += (k ? "+" : "") + kinds[k];
  s.fileName = vrml ? "scene.wrl" : "scene.iv";
  s.bytes = t;
  return s;
}

Scene colourScene(Rng& rng, Scale) {
  Scene s = writtenShapes<ColourWriter>(rng, 25, "colour");
  s.marks = {"colour"};
  return s;
}

// Shapes given normals every way Coin binds them: triangle strip sets,
// indexed ones, quad meshes and face sets, their normals in a vertex
// property under its own binding (beside an outer NormalBinding or not), or
// in a Normal node under a NormalBinding (beside a vertex property of
// points or not); as many normals as any binding asks, fewer than some,
// or none; now and then a face naming a point past its coordinates, and a
// VRML face set past its Coordinate's points.
class NormalsWriter {
 public:
  explicit NormalsWriter(Rng& rng) : rng_(rng), shapes_(rng) {}

  std::string binding() {
    static const std::vector<std::string> kBindings = {"OVERALL",  "PER_PART",   "PER_PART_INDEXED", "PER_FACE",
                                                       "PER_FACE_INDEXED", "PER_VERTEX", "PER_VERTEX_INDEXED", "DEFAULT"};
    return rng_.pick(kBindings);
  }
  // A list of count normals, each a little off +z.
  static std::string normals(int count) {
    std::vector<std::string> n;
    for (int k = 0; k < count; ++k) n.push_back(ColourWriter::point(0.1 * (k % 3), 0.1 * (k % 2), 1));
    return ColourWriter::list(n);
  }

  // One Inventor shape in its own Separator.
  std::string inventorShape(int at, std::vector<std::string>* kinds) {
    static const char* const kShapes[] = {"TriangleStripSet", "IndexedTriangleStripSet", "QuadMesh", "FaceSet",
                                          "IndexedFaceSet"};
    const std::string type = kShapes[rng_.below(5)];
    const int rows = 2 + rng_.below(3), columns = 2 + rng_.below(3);
    ColourWriter::Runs r = type == "QuadMesh"                          ? shapes_.mesh(rows, columns)
                           : type.find("Strip") != std::string::npos ? shapes_.strips()
                                                                      : shapes_.faces();
    // As many as any binding asks (a vertex's, a triangle's, a part's, a
    // quad mesh's row one more), one, a few, or none.
    const int most = int(r.points.size()) + r.triangles + rows + 2;
    const int amount = rng_.below(4);
    const int count = amount == 0 ? most : amount == 1 ? 1 : amount == 2 ? 1 + rng_.below(most) : 0;
    const int place = rng_.below(4);  // 0, 1: vertex property's; 2, 3: a Normal node's
    const std::string inner = binding(), outer = binding();
    std::string kind = type + (place < 2 ? ":vertex-property:" + inner : ":normal-node") +
                       (place == 1 || place >= 2 ? ":outer:" + outer : "") + ":" + std::to_string(count);
    std::string fields;
    if (type == "QuadMesh") {
      fields = " verticesPerRow " + std::to_string(columns) + " verticesPerColumn " + std::to_string(rows);
    } else if (type.starts_with("Indexed")) {
      std::string index = ColourWriter::indices(r);
      // A face or strip past the coordinates, now and then.
      if (rng_.chance(15)) {
        index.insert(index.size() - 1, std::to_string(r.points.size()) + " 0 1 -1 ");
        kind += ":past-coordinates";
      }
      fields = " coordIndex " + index;
    } else {
      std::string counts = "[";
      for (const auto& run : r.runs) counts += " " + std::to_string(run.size());
      fields = " numVertices " + counts + " ]";
    }
    std::string s = "Separator { Translation { translation 0 " + std::to_string(4 * at) + " 0 }\n";
    if (place == 1 || place >= 2) s += " NormalBinding { value " + outer + " }\n";
    if (place >= 2 && count > 0) s += " Normal { vector " + normals(count) + " }\n";
    if (place == 2) {
      s += " Coordinate3 { point " + ColourWriter::list(r.points) + " }\n " + type + " {" + fields + " }\n}\n";
    } else {
      s += " " + type + " { vertexProperty VertexProperty { vertex " + ColourWriter::list(r.points);
      if (place < 2 && count > 0) s += " normal " + normals(count);
      if (place < 2) s += " normalBinding " + inner;
      s += " }" + fields + " }\n}\n";
    }
    kinds->push_back(kind);
    return s;
  }

  // One VRML 2 face set, now and then naming a point past its Coordinate's.
  std::string vrmlShape(int at, std::vector<std::string>* kinds) {
    ColourWriter::Runs r = shapes_.faces();
    const bool past = rng_.chance(40), perVertex = rng_.chance(50);
    std::string index = ColourWriter::indices(r);
    if (past) index.insert(index.size() - 1, "0 1 " + std::to_string(r.points.size() + rng_.below(3)) + " -1 ");
    const int count = perVertex ? int(r.points.size()) : int(r.runs.size()) + 1;
    std::string s = "Transform { translation 0 " + std::to_string(4 * at) +
                    " 0 children Shape { geometry IndexedFaceSet { coord Coordinate { point " +
                    ColourWriter::list(r.points) + " } coordIndex " + index + " normal Normal { vector " +
                    normals(count - (rng_.chance(30) ? 1 : 0)) + " } normalPerVertex " +
                    (perVertex ? "TRUE" : "FALSE") + " } } }\n";
    kinds->push_back(std::string("IndexedFaceSet:") + (perVertex ? "per-vertex" : "per-face") +
                     (past ? ":past-coordinates" : ""));
    return s;
  }

 private:
  Rng& rng_;
  ColourWriter shapes_;
};

Scene normalsScene(Rng& rng, Scale) { return writtenShapes<NormalsWriter>(rng, 20, "normals"); }

// Shapes whose faces look one way or the other: face sets listed
// counter-clockwise or clockwise seen from outside, strips, quad meshes
// and the primitives, each under a vertex ordering of any of the three
// (shape hints now inside its separator, now left in force for the shapes
// after it; a VRML 97 face set's or extrusion's own ccw), under a mirror
// or none, now and then away from the origin or small.
Scene facingScene(Rng& rng, Scale) {
  const bool vrml97 = rng.chance(30), vrml1 = !vrml97 && rng.chance(30);
  const auto real = [&](int range) { return std::to_string(rng.below(2 * range + 1) - range); };
  // A unit box, its faces counter-clockwise seen from outside, or all
  // listed the other way round.
  const std::string boxPoints = "[0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 1, 1 0 1, 1 1 1, 0 1 1]";
  const std::string outward = "[0 3 2 1 -1, 4 5 6 7 -1, 0 1 5 4 -1, 1 2 6 5 -1, 2 3 7 6 -1, 3 0 4 7 -1]";
  const std::string inward = "[0 1 2 3 -1, 4 7 6 5 -1, 0 4 5 1 -1, 1 5 6 2 -1, 2 6 7 3 -1, 3 7 4 0 -1]";
  const char* const orderings[] = {"CLOCKWISE", "COUNTERCLOCKWISE", "UNKNOWN_ORDERING"};
  std::vector<std::string> kinds;
  std::string t = vrml97 ? "#VRML V2.0 utf8\n" : vrml1 ? "#VRML V1.0 ascii\nSeparator {\n" : "#Inventor V2.1 ascii\nSeparator {\n";
  const int count = 1 + rng.below(4);
  for (int i = 0; i < count; ++i) {
    const std::string mirror = std::string(rng.chance(50) ? "-1 " : "1 ") + (rng.chance(25) ? "-1 " : "1 ") +
                               (rng.chance(25) ? "-1" : "1");
    // Mostly near the origin at a unit's size; now and then a thousand
    // away or a thousandth across.
    const int place = rng.below(10);
    const std::string at = place == 0 ? real(9) + "e3 " + real(9) + "e3 0" : std::to_string(3 * i) + " 0 0";
    const std::string size = place == 1 ? "1e-3" : "1";
    std::string kind;
    if (vrml97) {
      const int k = rng.below(6);
      const std::string ccw = rng.chance(50) ? " ccw FALSE" : rng.chance(50) ? " ccw TRUE" : "";
      std::string geometry;
      if (k == 0 || k == 1) {
        geometry = "IndexedFaceSet {" + ccw + " coord Coordinate { point " + boxPoints + " } coordIndex " +
                   (k == 0 ? outward : inward) + " }";
        kind = std::string(k == 0 ? "IndexedFaceSet" : "IndexedFaceSet-inward") + ccw;
      } else if (k == 2) {
        geometry = "Extrusion {" + ccw + " spine [0 0 0, 0 1 0, 1 2 0] }";
        kind = "Extrusion" + ccw;
      } else {
        const char* const primitives[] = {"Box { }", "Sphere { }", "Cone { }", "Cylinder { }"};
        geometry = primitives[k - 3];
        kind = geometry.substr(0, geometry.find(' '));
      }
      t += "Transform { translation " + at + " scale " + mirror + " children Transform { scale " + size + " " + size +
           " " + size + " children Shape { geometry " + geometry + " } } }\n";
      kinds.push_back(kind);
      continue;
    }
    const std::string ordering = orderings[rng.below(3)];
    // Now and then the hints stay in force for the shapes after.
    const bool inside = rng.chance(70);
    const std::string hints = "ShapeHints { vertexOrdering " + ordering + (rng.chance(50) ? " shapeType SOLID" : "") + " }\n";
    if (!inside) t += hints;
    t += "Separator {\n";
    if (inside) t += hints;
    t += vrml1 ? "Translation { translation " + at + " }\nScale { scaleFactor " + mirror + " }\n"
               : "Transform { translation " + at + " scaleFactor " + mirror + " }\n";
    t += vrml1 ? "Scale { scaleFactor " + size + " " + size + " " + size + " }\n"
               : "Transform { scaleFactor " + size + " " + size + " " + size + " }\n";
    const int k = rng.below(vrml1 ? 6 : 10);
    const char* const primitives[] = {"Cube { }", "Sphere { }", "Cone { }", "Cylinder { }"};
    if (k < 2) {
      t += "Coordinate3 { point " + boxPoints + " }\nIndexedFaceSet { coordIndex " + (k == 0 ? outward : inward) + " }\n";
      kind = k == 0 ? "IndexedFaceSet" : "IndexedFaceSet-inward";
    } else if (k < 6) {
      t += std::string(primitives[k - 2]) + "\n";
      kind = std::string(primitives[k - 2]).substr(0, std::string(primitives[k - 2]).find(' '));
    } else if (k == 6) {
      t += "Coordinate3 { point [0 0 0, 0 1 0, 1 1 0, 1 0 0, 0 0 1, 1 0 1, 1 1 1, 0 1 1] }\n"
           "FaceSet { numVertices [4, 4] }\n";
      kind = "FaceSet";
    } else if (k == 7) {
      t += "Coordinate3 { point [0 0 0, 1 0 0, 0 1 0, 1 1 0.5, 0 2 0, 1 2 0] }\nTriangleStripSet { numVertices [6] }\n";
      kind = "TriangleStripSet";
    } else if (k == 8) {
      t += "Coordinate3 { point [0 0 0, 1 0 0, 0 1 0, 1 1 0.5, 0 2 0, 1 2 0] }\n"
           "IndexedTriangleStripSet { coordIndex [0, 1, 2, 3, 4, 5, -1] }\n";
      kind = "IndexedTriangleStripSet";
    } else {
      t += "Coordinate3 { point [0 0 0, 1 0 0, 2 0 0.5, 0 1 0, 1 1 0.5, 2 1 0] }\n"
           "QuadMesh { verticesPerRow 3 verticesPerColumn 2 }\n";
      kind = "QuadMesh";
    }
    t += "}\n";
    kinds.push_back(kind + ":" + ordering + (inside ? "" : ":carried"));
  }
  if (!vrml97) t += "}\n";
  Scene s;
  s.form = "facing:";
  for (size_t k = 0; k < kinds.size(); ++k) s.form += (k ? "+" : "") + kinds[k];
  s.fileName = vrml97 || vrml1 ? "scene.wrl" : "scene.iv";
  s.bytes = t;
  s.marks = {"facing"};
  return s;
}

using FormMaker = std::function<Scene(Rng&, Scale)>;
const std::vector<std::pair<std::string, FormMaker>>& forms() {
  static const std::vector<std::pair<std::string, FormMaker>> all = {
      {"inventor", [](Rng& r, Scale s) { return randomScene(r, s, Dialect::Inventor, "inventor"); }},
      {"vrml1", [](Rng& r, Scale s) { return randomScene(r, s, Dialect::Vrml1, "vrml1"); }},
      {"vrml2", [](Rng& r, Scale s) { return randomScene(r, s, Dialect::Vrml2, "vrml2"); }},
      {"binary",
       [](Rng& r, Scale s) {
         Scene scene = r.chance(60) ? randomScene(r, s, Dialect::Inventor, "binary") : chainScene(r, s);
         scene.form = "binary:" + scene.form;
         scene.toBinary = true;
         scene.marks.push_back("binary");
         return scene;
       }},
      {"gzip",
       [](Rng& r, Scale s) {
         Scene scene = randomScene(r, s, r.chance(50) ? Dialect::Inventor : Dialect::Vrml2, "gzip");
         scene.gzip = true;
         return scene;
       }},
      {"chain", chainScene},
      {"limit", limitScene},
      {"extern", externScene},
      {"loop", loopScene},
      {"colour", colourScene},
      {"normals", normalsScene},
      {"engineloop", engineLoopScene},
      {"facing", facingScene},
  };
  return all;
}

// ---- spellings: the same scene in the forms Coin reads alike ----

// How a scene's text is written between its tokens.  Every run of blanks
// outside strings and comments is written again: in any of Coin's blank
// classes, with comments, CRLF line ends, and (VRML 2, where a comma is a
// blank) commas.  keepLength writes each blank byte as one blank byte of any
// class, for scenes whose byte count stands beside a limit.  plainBlanks
// writes a vertical tab or form feed as a space, the same choices made
// (the twin of a scene, to tell a disagreement of those two classes).
struct Spelling {
  bool blanks = false, comments = false, crlf = false, commas = false, keepLength = false, plainBlanks = false;
  // Bytes beyond the blanks, all read by Coin: comments ended by a lone CR
  // (some) or holding a NUL, blanks left out beside braces and no blank
  // before a comment there, commas ending Inventor and VRML 1 lists before
  // their bracket, a NUL ending a string's value (Coin's string stops there).
  bool crComments = false, nulComments = false, tight = false, bracketCommas = false, nulStrings = false;
  // The file's own: a UTF-8 mark (which the import drops, and so the
  // oracle's Coin), a header line of another version or with words after
  // it or ended by a CR, a comment ending the file with no line end, NUL
  // padding, a NUL where a blank was (Coin's read ends there).
  bool bom = false, header = false, lastComment = false, nulBlank = false;
  int nulPad = 0;
  std::string name() const {
    std::string n;
    for (auto [on, what] : {std::pair{blanks, "blanks"}, {comments, "comments"}, {crlf, "crlf"}, {commas, "commas"},
                            {crComments, "cr-comments"}, {nulComments, "nul-comments"}, {tight, "tight"},
                            {bracketCommas, "bracket-commas"}, {nulStrings, "nul-strings"}, {bom, "bom"},
                            {header, "header"}, {lastComment, "last-comment"}, {nulBlank, "nul-blank"}})
      if (on) n += std::string(n.empty() ? "" : "+") + what;
    if (nulPad) n += std::string(n.empty() ? "" : "+") + "nul-pad" + std::to_string(nulPad);
    if (keepLength && blanks) n += "(bytewise)";
    return n.empty() ? "plain" : n;
  }
};

const std::vector<std::string> kCommentPieces = {"c", "{ [", "\"", "%s%n", "ROUTE a.b TO c.d", "DEF X Cube { }", "}", "'"};

sgbridge::bytes::Dialect dialectOf(const std::string& text) {
  if (text.starts_with("#VRML V2.0")) return sgbridge::bytes::Dialect::kVrml2;
  if (text.starts_with("#VRML V1.0")) return sgbridge::bytes::Dialect::kVrml1;
  return sgbridge::bytes::Dialect::kInventor;
}

class Respeller {
 public:
  Respeller(Rng& rng, const Spelling& spelling) : rng_(rng), sp_(spelling) {}

  std::string operator()(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    dialect_ = dialectOf(text);
    size_t i = 0;
    if (text.starts_with("#")) {  // the header line, kept
      const size_t end = text.find('\n');
      out += text.substr(0, end);
      if (end == std::string::npos) return out;
      out += sp_.keepLength ? "\n" : lineEnd();
      i = end + 1;
    }
    while (i < text.size()) {
      const char c = text[i];
      if (c == '"') {
        const size_t close = sgbridge::bytes::readQuoted(text, i, dialect_);
        const size_t j = std::min(text.size(), close + 1);
        out.append(text, i, close - i);
        if (sp_.nulStrings && close > i + 1 && rng_.chance(20)) out += '\0';
        out.append(text, close, j - close);
        i = j;
      } else if (c == '#') {
        const size_t end = std::min(text.size(), text.find('\n', i));
        out.append(text, i, end - i);
        i = end;
        if (i < text.size()) {
          out += sp_.keepLength ? "\n" : lineEnd();
          ++i;
        }
      } else if (isBlank(c)) {
        size_t j = i;
        while (j < text.size() && isBlank(text[j])) ++j;
        run(text.substr(i, j - i), j < text.size() ? text[j] : '\0', &out);
        i = j;
      } else {
        out += c;
        ++i;
      }
    }
    return out;
  }

 private:
  static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

  std::string lineEnd() { return sp_.crlf ? "\r\n" : "\n"; }

  char blank() {
    static const char classes[] = {' ', '\t', '\n', '\r', '\v', '\f'};
    const char b = classes[rng_.below(6)];
    return sp_.plainBlanks && (b == '\v' || b == '\f') ? ' ' : b;
  }

  // The token that ends out, and the one before it.
  static std::string_view token(std::string_view out, size_t* start) {
    size_t end = out.size();
    while (end > 0 && isBlank(out[end - 1])) --end;
    size_t begin = end;
    while (begin > 0 && !isBlank(out[begin - 1])) --begin;
    *start = begin;
    return out.substr(begin, end - begin);
  }
  static bool afterName(std::string_view out) {
    size_t at = 0;
    token(out, &at);
    const std::string_view before = token(out.substr(0, at), &at);
    return before == "DEF" || before == "USE";
  }

  // Where a blank may be left out: after a brace, or before an opening
  // brace that follows a type's name (no DEF or USE name, which would take
  // the brace, nor an Inventor string ending its line).
  bool mayLeaveOut(const std::string& out, char next) const {
    if (out.empty()) return false;
    const char last = out.back();
    if (last == '{' || last == '}') return true;
    return next == '{' && sgbridge::bytes::isIdentChar(last) && !afterName(out);
  }

  void run(const std::string& was, char next, std::string* out) {
    if (sp_.keepLength) {
      for (char c : was) *out += sp_.blanks ? blank() : c;
      return;
    }
    // A list's last value, a number or a string, followed by a comma.
    if (sp_.bracketCommas && next == ']' && !out->empty() && dialect_ != sgbridge::bytes::Dialect::kVrml2 &&
        (sgbridge::bytes::isDigit(out->back()) || out->back() == '"') && !afterName(*out) && rng_.chance(50))
      *out += ",";
    if (sp_.tight && mayLeaveOut(*out, next) && rng_.chance(60)) {
      if (sp_.comments && (out->back() == '}' || out->back() == '{') && rng_.chance(30)) *out += "#c" + commentEnd();
      return;
    }
    const int units = 1 + rng_.below(3);
    bool wrote = false;
    for (int u = 0; u < units; ++u) {
      const int what = rng_.below(10);
      if (sp_.comments && what == 0) {
        // A blank before the '#': an unquoted string or name would take it.
        *out += " #" + rng_.pick(kCommentPieces) + (sp_.nulComments && rng_.chance(30) ? std::string(1, '\0') : "") +
                commentEnd();
        wrote = true;
      } else if (sp_.commas && what == 1) {
        *out += rng_.chance(50) ? "," : " , ";
        wrote = true;
      } else if (sp_.blanks) {
        const char b = blank();
        if (b == '\n') *out += lineEnd();
        else *out += b;
        wrote = true;
      }
    }
    if (!wrote) {
      for (char c : was)
        if (c == '\n') *out += lineEnd();
        else *out += c;
    }
  }

  std::string commentEnd() { return sp_.crComments && rng_.chance(50) ? "\r" : lineEnd(); }

  Rng& rng_;
  Spelling sp_;
  sgbridge::bytes::Dialect dialect_ = sgbridge::bytes::Dialect::kInventor;
};

// Commas are blanks between any two tokens of VRML 2 text.
Spelling spellingFor(Rng& rng, const Scene& scene) {
  Spelling sp;
  if (rng.chance(15)) return sp;
  const bool vrml2 = scene.bytes.starts_with("#VRML V2.0");
  sp.keepLength = scene.form.starts_with("limit");
  do {
    sp.blanks = rng.chance(60);
    sp.comments = !sp.keepLength && rng.chance(50);
    sp.crlf = !sp.keepLength && rng.chance(40);
    sp.commas = !sp.keepLength && vrml2 && rng.chance(50);
  } while (!sp.blanks && !sp.comments && !sp.crlf && !sp.commas);
  if (sp.keepLength) return sp;
  // Drawn after the blanks, so that a seed's blanks stay as they were.
  Rng more(rng.next());
  sp.crComments = sp.comments && more.chance(40);
  sp.nulComments = sp.comments && more.chance(15);
  sp.tight = more.chance(30);
  sp.bracketCommas = !vrml2 && more.chance(30);
  sp.nulStrings = more.chance(4);
  sp.bom = !scene.gzip && !scene.toBinary && !scene.marked("externproto") && more.chance(8);
  sp.header = more.chance(15);
  sp.lastComment = more.chance(10);
  sp.nulBlank = more.chance(3);
  if (more.chance(8)) {
    static const int pads[] = {1, 16, 1024, 1025, 4096};
    sp.nulPad = pads[more.below(5)];
  }
  return sp;
}

// The header line written otherwise: another version Coin reads alike,
// words after it, a lone CR ending it.
std::string headerVariant(Rng& rng, const std::string& text) {
  const size_t end = text.find_first_of("\r\n");
  if (!text.starts_with("#") || end == std::string::npos) return text;
  std::string head = text.substr(0, end);
  if (head.starts_with("#Inventor V2.1") && rng.chance(50)) head.replace(0, 14, "#Inventor V2.0");
  if (rng.chance(60)) head += rng.chance(50) ? " written by hand" : "\t#";
  const size_t rest = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
  return head + (rng.chance(40) ? "\r" : text.substr(end, rest - end)) + text.substr(rest);
}

// The scene written in the spelling its seed picks, side files alike, then
// gzipped where its form says so.
Scene spelled(Scene scene, uint64_t seed) {
  Rng rng(seed ^ 0x5eed5be11ULL);
  Spelling sp = spellingFor(rng, scene);
  sp.plainBlanks = twin.plainBlanks;
  Respeller respell(rng, sp);
  scene.bytes = respell(scene.bytes);
  for (SideFile& side : scene.sideFiles) side.bytes = respell(side.bytes);
  // The scene file's own bytes, its side files left as they are.
  Rng bytes(rng.next());
  if (sp.header) scene.bytes = headerVariant(bytes, scene.bytes);
  for (const char* version : {"1.0", "2.0"})
    if (scene.marked(std::string("upgraded-use:") + version) &&
        scene.bytes.starts_with(std::string("#Inventor V") + version))
      scene.marks.push_back("stated:upgraded-name");
  if (sp.nulBlank) {
    // A NUL for a blank past the header: Coin's read ends there, unless in
    // a prototype's body its look for an IS takes it.
    const size_t from = scene.bytes.find_first_of("\r\n"), at = from == std::string::npos ? from :
        scene.bytes.find_first_of(" \t\n", from + 1 + size_t(bytes.below(int(scene.bytes.size() - from))));
    if (at != std::string::npos) scene.bytes[at] = '\0';
  }
  if (sp.lastComment) scene.bytes += "#" + bytes.pick(kCommentPieces);
  if (sp.nulPad) scene.bytes += std::string(size_t(sp.nulPad), '\0');
  if (sp.bom) scene.bytes = "\xef\xbb\xbf" + scene.bytes;
  if (sp.nulPad || sp.nulBlank || sp.nulComments || sp.nulStrings) scene.marks.push_back("nul");
  scene.form += "~" + sp.name();
  if (sp.blanks) scene.marks.push_back("vt-ff");
  if (scene.gzip) {
    scene.bytes = gzipped(scene.bytes);
    scene.fileName += ".gz";
  }
  return scene;
}

}  // namespace

const std::vector<std::string>& formNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& f : forms()) n.push_back(f.first);
    return n;
  }();
  return names;
}

Scene generateForm(const std::string& form, uint64_t seed, Scale scale, Twin as) {
  twin = as;
  Rng rng(seed);
  for (const auto& f : forms())
    if (f.first == form) return spelled(f.second(rng, scale), seed);
  return {};
}

// The seeds that make loops of ROUTEs, and those that make coloured sets
// (generate).
constexpr uint64_t kLoopDraw = 0x109a0ULL;
constexpr int kLoopPercent = 4;
constexpr uint64_t kColourDraw = 0xc0107ULL;  // takes none of the seeds CTest runs
constexpr int kColourPercent = 3;
constexpr uint64_t kNormalsDraw = 0x9031a15ULL;
constexpr int kNormalsPercent = 3;
constexpr uint64_t kEngineLoopDraw = 0xe61012ULL;  // takes none of the seeds CTest runs
constexpr int kEngineLoopPercent = 3;
constexpr uint64_t kFacingDraw = 0xfad47ULL;  // takes none of the seeds CTest runs, nor 96000-96059
constexpr int kFacingPercent = 3;

Scene generate(uint64_t seed, Scale scale, Twin as) {
  twin = as;
  // A few seeds in a hundred make loops of ROUTEs, a few others coloured
  // sets, each drawn apart so that every other seed keeps its scene.
  if (Rng(seed ^ kLoopDraw).below(100) < kLoopPercent) return generateForm("loop", seed, scale, as);
  if (Rng(seed ^ kColourDraw).below(100) < kColourPercent) return generateForm("colour", seed, scale, as);
  if (Rng(seed ^ kNormalsDraw).below(100) < kNormalsPercent) return generateForm("normals", seed, scale, as);
  if (Rng(seed ^ kEngineLoopDraw).below(100) < kEngineLoopPercent) return generateForm("engineloop", seed, scale, as);
  if (Rng(seed ^ kFacingDraw).below(100) < kFacingPercent) return generateForm("facing", seed, scale, as);
  // Weights: the random scenes of the three dialects most, then binary,
  // then the structured forms but loops.
  static const int weights[] = {20, 10, 20, 15, 5, 12, 10, 8};
  Rng rng(seed);
  int total = 0;
  for (int w : weights) total += w;
  int at = rng.below(total);
  size_t form = 0;
  while (at >= weights[form]) at -= weights[form++];
  Rng formRng(rng.next());
  return spelled(forms()[form].second(formRng, scale), seed);
}

}  // namespace oracle
