// The DXF parser's actions and its module-wide state.
//
// One entity is filled at a time: the header takes the common groups, the
// record is made from it at the first body group (or at the entity's end),
// and at the end the record goes to the container at its layer index and
// is deleted.  A POLYLINE stays open after its head until SEQEND hands it
// over; the VERTEX records in between are given to it.
//
// Coordinates are gathered per point code, so the interleaved points of
// early files (10, 11, 20, 21, 30, 31) read like ordered ones: a point is
// handed to the record when a group arrives that cannot extend it (any
// other group, or a coordinate it already has), or at the entity's end.
//
// No exception leaves an action: an allocation failure marks the parse
// fatal, and the scanner then answers the end of input.
#include "dxf/dxf_parse_actions.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "dxf/containers/dxf_container.h"
#include "dxf/dxf_log.h"
#include "dxf/dxf_parser.h"
#include "dxf/dxf_scanner.h"
#include "dxf/entities/dxf_annotation.h"
#include "dxf/entities/dxf_polyline.h"
#include "dxf/entities/dxf_records.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "sgbridge/support.h"

int yyparse();

namespace dxfio::parse {
namespace {

// The kinds the containers are given: a layer used in ENTITIES, a block.
constexpr int kLayerKind = KW_ENTITIES;
constexpr int kBlockKind = KW_BLOCKS;
// The name of container 0, which takes entities without a layer group.
constexpr const char* kDefaultLayer = "~~ Default Layer ~~";
// Blocks live in the container list beside the layers under this prefix.
constexpr const char* kBlockPrefix = "Block_";
// $CECOLOR's value for "entities take their layer's colour".
constexpr int kColorVariableByLayer = kColorByLayer;
// The group of a lightweight polyline's elevation: a Z without X and Y.
constexpr int kElevationCode = 38;
// The common groups a record keeps.
constexpr int kColorCode = 62;
constexpr int kVisibilityCode = 60;
// The group code of a block's base point for the container.
constexpr int kBasePointCode = 10;

// ---- Records being filled ----

template <class R>
concept TakesInt = requires(R r) { r.setInt(0, 0); };
template <class R>
concept TakesFloat = requires(R r) { r.setFloat(0, 0.0f); };
template <class R>
concept TakesString = requires(R r) { r.setString(0, ""); };
template <class R>
concept TakesPoint = requires(R r, POINT3D p) { r.setPoint(0, p); };

// The sink slot of each record type; the keyword tells the kinds apart
// that share a record class.
int deliver(DXFEntitySink& s, const DXFXLine& r, int, int line) { return s.xline(r, line); }
int deliver(DXFEntitySink& s, const DXFViewPort& r, int, int line) { return s.viewPort(r, line); }
int deliver(DXFEntitySink& s, const DXFTrace& r, int, int line) { return s.trace(r, line); }
int deliver(DXFEntitySink& s, const DXFTolerance& r, int, int line) { return s.tolerance(r, line); }
int deliver(DXFEntitySink& s, const DXFText& r, int, int line) { return s.text(r, line); }
int deliver(DXFEntitySink& s, const DXFAttDef& r, int, int line) { return s.attDef(r, line); }
int deliver(DXFEntitySink& s, const DXFAttrib& r, int, int line) { return s.attrib(r, line); }
int deliver(DXFEntitySink& s, const DXFSpline& r, int, int line) { return s.spline(r, line); }
int deliver(DXFEntitySink& s, const DXFSolid& r, int, int line) { return s.solid(r, line); }
int deliver(DXFEntitySink& s, const DXFShape& r, int, int line) { return s.shape(r, line); }
int deliver(DXFEntitySink& s, const DXF3DSolid& r, int kind, int line) {
  if (kind == KW_BODY) return s.body(r, line);
  if (kind == KW_REGION) return s.region(r, line);
  return s.solid3D(r, line);
}
int deliver(DXFEntitySink& s, const DXFRay& r, int, int line) { return s.ray(r, line); }
int deliver(DXFEntitySink& s, const DXFPolyline& r, int, int line) { return s.polyline(r, line); }
int deliver(DXFEntitySink& s, const DXFPoint& r, int, int line) { return s.point(r, line); }
int deliver(DXFEntitySink& s, const DXFOleFrame& r, int, int line) { return s.oleFrame(r, line); }
int deliver(DXFEntitySink& s, const DXFOle2Frame& r, int, int line) { return s.ole2Frame(r, line); }
int deliver(DXFEntitySink& s, const DXFMText& r, int, int line) { return s.mtext(r, line); }
int deliver(DXFEntitySink& s, const DXFMLine& r, int, int line) { return s.mline(r, line); }
int deliver(DXFEntitySink& s, const DXFLWPolyline& r, int, int line) { return s.lwPolyline(r, line); }
int deliver(DXFEntitySink& s, const DXFLine& r, int, int line) { return s.line(r, line); }
int deliver(DXFEntitySink& s, const DXFLeader& r, int, int line) { return s.leader(r, line); }
int deliver(DXFEntitySink& s, const DXFInsert& r, int, int line) { return s.insert(r, line); }
int deliver(DXFEntitySink& s, const DXFImage& r, int, int line) { return s.image(r, line); }
int deliver(DXFEntitySink& s, const DXFConic& r, int, int line) { return s.conic(r, line); }
int deliver(DXFEntitySink& s, const DXFAcadProxy& r, int, int line) { return s.acadProxy(r, line); }
int deliver(DXFEntitySink& s, const DXF3DFace& r, int, int line) { return s.face3D(r, line); }

// The record of one entity, whatever its class.
class OpenRecord {
 public:
  virtual ~OpenRecord() = default;
  virtual void setInt(int code, int value) = 0;
  virtual void setFloat(int code, float value) = 0;
  virtual void setString(int code, const char* text) = 0;
  virtual void setPoint(int code, const POINT3D& p) = 0;
  virtual int layerIndex() const = 0;
  // The common part, for the common groups that come after the body began.
  virtual DXFEntity& common() = 0;
  virtual void markColorGiven() = 0;
  // Hands the record to the container's slot of its kind; the slot's
  // result code (0 for the kinds no slot takes).
  virtual int handTo(DXFEntitySink& sink, int kind, int line) = 0;
  // What the record holds, once handTo has settled it.
  virtual DxfVerdict verdict() const = 0;
};

template <class R>
class Held final : public OpenRecord {
 public:
  explicit Held(std::unique_ptr<R> record) : record_(std::move(record)) {}
  void setInt(int code, int value) override {
    if constexpr (TakesInt<R>) record_->setInt(code, value);
  }
  void setFloat(int code, float value) override {
    if constexpr (TakesFloat<R>) record_->setFloat(code, value);
  }
  void setString(int code, const char* text) override {
    if constexpr (TakesString<R>) record_->setString(code, text);
  }
  void setPoint(int code, const POINT3D& p) override {
    if constexpr (TakesPoint<R>) record_->setPoint(code, p);
  }
  int layerIndex() const override { return record_->layerIndex; }
  DXFEntity& common() override { return *record_; }
  void markColorGiven() override {
    if constexpr (std::is_base_of_v<DXFColoredEntity, R>) record_->colorGiven = 1;
  }
  int handTo(DXFEntitySink& sink, int kind, int line) override {
    if constexpr (std::is_same_v<R, DXFConic>) record_->resolve();
    if constexpr (requires { deliver(sink, *record_, kind, line); }) return deliver(sink, *record_, kind, line);
    return 0;
  }
  DxfVerdict verdict() const override { return dxfVerdict(*record_); }
  R& record() { return *record_; }
  std::unique_ptr<R> release() { return std::move(record_); }

 private:
  std::unique_ptr<R> record_;
};

template <class R, class... Args>
std::unique_ptr<OpenRecord> hold(Args&&... args) {
  return std::make_unique<Held<R>>(std::make_unique<R>(std::forward<Args>(args)...));
}

// The record of an entity keyword; null for the kinds that make none.
std::unique_ptr<OpenRecord> makeRecord(int kind, const DXFEntityHeader& h) {
  switch (kind) {
    case KW_3DFACE: return hold<DXF3DFace>(h);
    case KW_3DSOLID:
    case KW_BODY:
    case KW_REGION: return hold<DXF3DSolid>(h);
    case KW_ACAD_PROXY_ENTITY: return hold<DXFAcadProxy>(h);
    case KW_ARC:
    case KW_CIRCLE: return hold<DXFConic>(DXFConic::Kind::kCircular, h);
    case KW_ELLIPSE: return hold<DXFConic>(DXFConic::Kind::kEllipse, h);
    case KW_ATTDEF: return hold<DXFAttDef>(h);
    case KW_ATTRIB: return hold<DXFAttrib>(h);
    case KW_TEXT: return hold<DXFText>(DXFText::Kind::kText, h);
    case KW_IMAGE: return hold<DXFImage>(h);
    case KW_INSERT: return hold<DXFInsert>(h);
    case KW_LEADER: return hold<DXFLeader>(h);
    case KW_LINE: return hold<DXFLine>(h);
    case KW_LWPOLYLINE: return hold<DXFLWPolyline>(h);
    case KW_MLINE: return hold<DXFMLine>(h);
    case KW_MTEXT: return hold<DXFMText>(h);
    case KW_OLEFRAME: return hold<DXFOleFrame>(h, false);
    case KW_OLE2FRAME: return hold<DXFOle2Frame>(h);
    case KW_POINT: return hold<DXFPoint>(h);
    case KW_POLYLINE: return hold<DXFPolyline>(h);
    case KW_RAY: return hold<DXFRay>(h);
    case KW_SHAPE: return hold<DXFShape>(h);
    case KW_SOLID: return hold<DXFSolid>(h);
    case KW_SPLINE: return hold<DXFSpline>(h);
    case KW_TOLERANCE: return hold<DXFTolerance>(h);
    case KW_TRACE: return hold<DXFTrace>(h);
    case KW_VERTEX: return hold<DXFVertex>(h);
    case KW_VIEWPORT: return hold<DXFViewPort>(h);
    case KW_XLINE: return hold<DXFXLine>(h);
    default: return nullptr;
  }
}

// The log line of each kind handed to a slot.
const char* entityLogText(int kind) {
  switch (kind) {
    case KW_3DFACE: return "Entity 3DFace read in line";
    case KW_3DSOLID: return "Entity 3DSolid read in line";
    case KW_ACAD_PROXY_ENTITY: return "Entity DXFAcadProxy read in line";
    case KW_ARC: return "Entity DXFArc read in line";
    case KW_ATTDEF: return "Entity DXFAttDef read in line";
    case KW_ATTRIB: return "Entity DXFAttrib read in line";
    case KW_BODY: return "Entity DXFBody read in line";
    case KW_CIRCLE: return "Entity DXFCircle read in line";
    case KW_ELLIPSE: return "Entity DXFEllipse read in line";
    case KW_IMAGE: return "Entity DXFImage read in line";
    case KW_INSERT: return "Entity DXFInsert read in line";
    case KW_LEADER: return "Entity DXFLeader read in line";
    case KW_LINE: return "Entity DXFLine read in line";
    case KW_LWPOLYLINE: return "Entity DXFLWPolyline read in line";
    case KW_MLINE: return "Entity DXFMLine read in line";
    case KW_MTEXT: return "Entity DXFMText read in line";
    case KW_OLEFRAME: return "Entity DXFOleFrame read in line";
    case KW_OLE2FRAME: return "Entity DXFOle2Frame read in line";
    case KW_POINT: return "Entity DXFPoint read in line";
    case KW_RAY: return "Entity DXFRay read in line";
    case KW_REGION: return "Entity DXFRegion read in line";
    case KW_SHAPE: return "Entity DXFShape read in line";
    case KW_SOLID: return "Entity DXFSolid read in line";
    case KW_SPLINE: return "Entity DXFSpline read in line";
    case KW_TEXT: return "Entity DXFText read in line";
    case KW_TOLERANCE: return "Entity DXFTolerance read in line";
    case KW_TRACE: return "Entity DXFTrace read in line";
    case KW_VIEWPORT: return "Entity DXFViewPort read in line";
    case KW_XLINE: return "Entity DXFXLine read in line";
    default: return nullptr;
  }
}

// ---- Points gathered per point code ----

class PointGatherer {
 public:
  // A coordinate of the point of its code.  Hands over every pending point
  // first when this point already has that coordinate.
  template <class Hand>
  void add(int code, float value, const Hand& hand) {
    const int pointCode = dxfPointCode(code);
    const int axis = (code - pointCode) / 10;
    const int bit = 1 << axis;
    Pending* entry = find(pointCode);
    if (entry && (entry->given & bit)) {
      flush(hand);
      entry = nullptr;
    }
    if (!entry) {
      pending_.push_back(Pending{pointCode, code, {0.0f, 0.0f, 0.0f}, 0});
      entry = &pending_.back();
    }
    float* coordinates[] = {&entry->point.x, &entry->point.y, &entry->point.z};
    *coordinates[axis] = value;
    entry->given |= bit;
    entry->lastCode = code;
  }
  // Hands over the pending points in the order they began; a point without
  // its X or Y is dropped with a line in the log.
  template <class Hand>
  void flush(const Hand& hand) {
    for (const Pending& p : pending_) {
      if ((p.given & kXY) == kXY) hand(p.lastCode, p.point);
      else dxfLog(3, "Point without X or Y dropped in line", line());
    }
    pending_.clear();
  }
  void clear() { pending_.clear(); }

 private:
  static constexpr int kXY = 3;
  struct Pending {
    int pointCode;
    int lastCode;
    POINT3D point;
    int given;  // bit 0 X, bit 1 Y, bit 2 Z
  };
  Pending* find(int pointCode) {
    for (Pending& p : pending_)
      if (p.pointCode == pointCode) return &p;
    return nullptr;
  }
  std::vector<Pending> pending_;
};

// ---- The state of one parse ----

struct ParseState {
  DXFLayerList* list = nullptr;
  DxfScanner* scanner = nullptr;
  bool outOfMemory = false;
  int section = -1;
  int openSection = -1;  // begun and not yet ended by its ENDSEC
  int openEntity = -1;   // the kind of an entity begun and not yet handed on
  int entityKind = -1;
  int previousKind = -1;
  int groupCode = 0;
  int currentIndex = -1;
  // The colour a LAYER entry takes when its head has none; $CECOLOR.
  int pendingLayerColor = dxfDefaultColor;
  int colorVariable = 0;
  DXFEntityHeader header;
  DXFBlockHeader block;
  PointGatherer points;
  PointGatherer blockPoints;
  std::unique_ptr<OpenRecord> record;
  bool recordMade = false;  // the entity's record exists (or its kind makes none)
  std::unique_ptr<DXFPolyline> polyline;
  bool polylineOutOfRange = false;  // its head or a vertex held a number past the float range
  std::string keywordText;
};

ParseState gState;

// Entity kinds with their counts, in the order first met.
using EntityCounts = std::vector<std::pair<int, long>>;

// The entities the last parse began, those of them incomplete or out of
// range, the complete but degenerate ones, and the complete ones it read
// without importing them; kept past the parse for the import's account.
EntityCounts gEntitiesRead;
EntityCounts gEntitiesRefused;
EntityCounts gEntitiesDegenerate;
EntityCounts gEntitiesLeftOut;

void countEntity(EntityCounts& counts, int kind) {
  if (kind == KW_VERTEX || kind == KW_SEQEND) return;
  for (auto& [k, n] : counts)
    if (k == kind) {
      ++n;
      return;
    }
  counts.emplace_back(kind, 1);
}

// The kinds a layer draws when their records are complete.  Any other
// kind (points, texts and the other annotations, solids of the modeller)
// is read and left out, unless its container made an edge or a face of it
// (a POINT with an extrusion).
bool drawnKind(int kind) {
  switch (kind) {
    case KW_3DFACE:
    case KW_ARC:
    case KW_CIRCLE:
    case KW_ELLIPSE:
    case KW_INSERT:
    case KW_LINE:
    case KW_LWPOLYLINE:
    case KW_POLYLINE:
    case KW_SOLID:
    case KW_SPLINE: return true;
    default: return false;
  }
}

// An entity begun whose groups broke the grammar never reaches its
// container: it is named with the incomplete ones.
void dropOpenEntity() {
  if (gState.openEntity >= 0) countEntity(gEntitiesRefused, gState.openEntity);
  gState.openEntity = -1;
}

// Hands a record to its container with hand (the slot's result code) and
// counts it in the account by what the record holds, whatever the kind:
// the result code tells only whether the container drew the record, and
// its refusing a valid record is the record's being placed beyond the
// float range.  verdict is asked after the hand-over, which settles a
// conic's radius.
template <class Hand, class Verdict>
void handOverCounted(int kind, const Hand& hand, const Verdict& verdict) {
  const long refusedBefore = dxfBeyondFloatsRefusals();
  const int resultCode = hand();
  const DxfVerdict held = verdict();
  if (held == DxfVerdict::kIncomplete || dxfBeyondFloatsRefusals() != refusedBefore)
    countEntity(gEntitiesRefused, kind);
  else if (held == DxfVerdict::kDegenerate) countEntity(gEntitiesDegenerate, kind);
  else if (resultCode < 0 && !drawnKind(kind)) countEntity(gEntitiesLeftOut, kind);
}

std::string countsText(const EntityCounts& counts) {
  std::string text;
  for (const auto& [kind, n] : counts) {
    const char* name = dxfKeywordText(kind);
    text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + (name ? name : "?");
  }
  return text;
}

// Runs an action; an allocation failure ends the parse as fatal.
template <class F>
void guarded(const F& action) {
  if (gState.outOfMemory) return;
  try {
    action();
  } catch (const std::bad_alloc&) {
    gState.outOfMemory = true;
  }
}

DXFBlock* container(int index) { return gState.list ? gState.list->container(index) : nullptr; }

// The container named name: the current one when the name is its own
// (the kind stays); else found or added and given the kind, and a layer
// becomes the current container.
int dxfFindOrAddContainer(int kind, const std::string& name) {
  if (DXFBlock* current = container(gState.currentIndex); current && current->name() == name)
    return gState.currentIndex;
  const int index = gState.list->findOrAdd(name);
  container(index)->setKind(kind);
  if (kind == kLayerKind) gState.currentIndex = index;
  return index;
}

void ensureRecord() {
  if (gState.recordMade) return;
  gState.recordMade = true;
  gState.record = makeRecord(gState.entityKind, gState.header);
  gState.header.clear();
}

void flushPoints() {
  gState.points.flush([](int code, const POINT3D& p) {
    if (gState.record) gState.record->setPoint(code, p);
  });
}

// A record that held a number past the float range is refused whole: with
// the pair skipped it would stand at another value (a scale of 1 for one of
// 1e39).
void refuseOutOfRange(int kind) {
  countEntity(gEntitiesRefused, kind);
  dxfLog(2, "Entity with a number out of range refused in line", line());
}

void handPolylineOver() {
  if (gState.polylineOutOfRange) {
    gState.polylineOutOfRange = false;
    refuseOutOfRange(KW_POLYLINE);
  } else if (DXFBlock* c = container(gState.polyline->layerIndex))
    handOverCounted(
        KW_POLYLINE, [&] { return deliver(*c, *gState.polyline, KW_POLYLINE, line()); },
        [] { return dxfVerdict(*gState.polyline); });
  gState.polyline.reset();
}

void endEntityNow() {
  gState.openEntity = -1;
  flushPoints();
  const int kind = gState.entityKind;
  const bool outOfRange = gState.scanner && gState.scanner->lastRecordOutOfRange();
  if (kind == KW_POLYLINE) gState.polylineOutOfRange = outOfRange;
  if (kind == KW_VERTEX) gState.polylineOutOfRange |= outOfRange;
  if (kind == KW_SEQEND) {
    gState.entityKind = -1;
    if (gState.previousKind == KW_POLYLINE && gState.polyline) handPolylineOver();
    gState.previousKind = -1;
    return;
  }
  ensureRecord();
  std::unique_ptr<OpenRecord> record = std::move(gState.record);
  if (!record) return;
  if (kind == KW_POLYLINE) {
    gState.polyline = static_cast<Held<DXFPolyline>&>(*record).release();
    gState.polyline->finishHeader();
    gState.previousKind = KW_POLYLINE;
    dxfLog(2, "Entity DXFPolyline read in line", line());
    return;
  }
  if (kind == KW_VERTEX) {
    if (gState.previousKind == KW_POLYLINE && gState.polyline)
      gState.polyline->addVertex(static_cast<Held<DXFVertex>&>(*record).record());
    dxfLog(2, "Entity DXFVertex read in line", line());
    return;
  }
  if (outOfRange) refuseOutOfRange(kind);
  else if (DXFBlock* c = container(record->layerIndex()))
    handOverCounted(kind, [&] { return record->handTo(*c, kind, line()); }, [&] { return record->verdict(); });
  if (kind == KW_INSERT || kind == KW_ATTRIB) gState.previousKind = kind;
  if (const char* text = entityLogText(kind)) dxfLog(2, text, line());
}

const char* sectionName(int section) {
  switch (section) {
    case KW_HEADER: return "HEADER";
    case KW_CLASSES: return "CLASSES";
    case KW_BLOCKS: return "BLOCKS";
    case KW_TABLES: return "TABLES";
    case KW_ENTITIES: return "ENTITIES";
    default: return "OBJECTS";
  }
}

const char* sectionLogText(int section) {
  switch (section) {
    case KW_HEADER: return "Header section read in line";
    case KW_CLASSES: return "Classes section read in line";
    case KW_BLOCKS: return "Blocks section read in line";
    case KW_TABLES: return "Tables section read in line";
    case KW_ENTITIES: return "Entities section read in line";
    default: return "Objects section read in line";
  }
}

const char* tableLogText(int table) {
  switch (table) {
    case KW_APPID: return "APPID Table read in line";
    case KW_BLOCK_RECORD: return "BLOCK_RECORD Table read in line";
    case KW_DIMSTYLE: return "DIMSTYLE Table read in line";
    case KW_LTYPE: return "LTYPE Table read in line";
    case KW_LAYER: return "LAYER Table read in line";
    case KW_STYLE: return "STYLE Table read in line";
    case KW_UCS: return "UCS Table read in line";
    case KW_VIEW: return "VIEW Table read in line";
    default: return "VPORT Table read in line";
  }
}

void dxfParseBegin(DXFLayerList* list, DxfScanner* scanner) {
  gState = ParseState{};
  gEntitiesRead.clear();
  gEntitiesRefused.clear();
  gEntitiesDegenerate.clear();
  gEntitiesLeftOut.clear();
  gState.list = list;
  gState.scanner = scanner;
  guarded([] { dxfFindOrAddContainer(kLayerKind, kDefaultLayer); });
}

void dxfParseEnd() {
  gState.record.reset();
  gState.polyline.reset();
  gState.list = nullptr;
  gState.scanner = nullptr;
  std::string().swap(gState.keywordText);
}

}  // namespace

// ---- Tokens and errors ----

int nextToken(TokenValue* out) {
  *out = TokenValue{};
  if (gState.outOfMemory || !gState.scanner) return 0;
  DxfValue value;
  const int token = gState.scanner->next(&value);
  out->code = value.code;
  out->integer = value.integer;
  out->real = value.real;
  if (token >= KW_SECTION) {
    guarded([&] { gState.keywordText = value.text ? value.text : ""; });
    std::free(value.text);
  } else {
    out->text = value.text;
  }
  return gState.outOfMemory ? 0 : token;
}

char* takeKeywordText() {
  char* text = strdup(gState.keywordText.c_str());
  if (!text) gState.outOfMemory = true;
  return text;
}

int line() { return gState.scanner ? gState.scanner->tokenLine() : 0; }

void syntaxError(const char* message) {
  const bool overflow = std::strcmp(message, "memory exhausted") == 0;
  xavLog("yyerror %s\n", overflow ? "parser stack overflow" : "parse error");
}

void outOfMemory() { gState.outOfMemory = true; }

void setGroupCode(int code) { gState.groupCode = code; }

IntValue truncateReal(float value) {
  // Beyond these the conversion to int is undefined.
  constexpr float kBelowIntMin = -2147483904.0f;
  constexpr float kIntLimit = 2147483648.0f;
  if (std::isfinite(value) && value > kBelowIntMin && value < kIntLimit) return IntValue{int(value), true};
  dxfLog(3, "Real without an integer value in an integer group dropped in line", line());
  return IntValue{0, false};
}

// ---- Sections, header, tables ----

void beginSection(int sectionToken) { gState.section = gState.openSection = sectionToken; }
void endSection(int sectionToken) {
  guarded(dropOpenEntity);
  gState.openSection = -1;
  dxfLog(1, sectionLogText(sectionToken), line());
}
void errorSection() {
  guarded(dropOpenEntity);
  dxfLog(1, "Error section read in line", line());
  gState.section = -1;
}
void emptySection() { dxfLog(1, "Empty section read in line", line()); }

void headerVariable(const char* what) { dxfLog(3, what, line()); }

void headerColor(const char* name, IntValue color) {
  if (color.ok && std::strcmp(name, "$CECOLOR") == 0) gState.colorVariable = color.value;
  dxfLog(3, "Variable := B_Color read in line", line());
}

void tableRead(int tableToken) { dxfLog(3, tableLogText(tableToken), line()); }
void tableItem(const char* what) { dxfLog(3, what, line()); }
void tableColor(IntValue color) {
  if (color.ok) gState.pendingLayerColor = color.value;
}

void layerEntry(const char* name, bool colourInHead, IntValue headColor) {
  if (colourInHead && headColor.ok) gState.pendingLayerColor = headColor.value;
  guarded([&] {
    const int index = dxfFindOrAddContainer(kBlockKind, name ? name : "");
    container(index)->setColor(gState.pendingLayerColor);
  });
  gState.pendingLayerColor = dxfDefaultColor;
}

void layerGroup(const char* name) {
  if (gState.section != KW_ENTITIES) return;
  guarded([&] { dxfFindOrAddContainer(kLayerKind, name ? name : ""); });
}

// ---- Blocks ----

void beginBlock() {
  gState.block = DXFBlockHeader{};
  gState.blockPoints.clear();
}

void blockInt(int code, IntValue value) {
  if (value.ok) gState.block.setInt(code, value.value);
}

void blockString(int code, const char* text) {
  guarded([&] { gState.block.setString(code, text); });
}

void blockName(const char* name) {
  guarded([&] { gState.block.setString(2, (std::string(kBlockPrefix) + (name ? name : "")).c_str()); });
}

void blockLayer() {
  gState.block.setInt(8, gState.currentIndex);
  if (gState.colorVariable == kColorVariableByLayer)
    if (DXFBlock* c = container(gState.currentIndex)) gState.block.color = c->color();
}

void blockCoordinate(int code, float value) {
  gState.blockPoints.add(code, value, [](int c, const POINT3D& p) { gState.block.setPoint(c, p); });
}

void endBlockHead() {
  gState.blockPoints.flush([](int c, const POINT3D& p) { gState.block.setPoint(c, p); });
  guarded([] {
    const int index = dxfFindOrAddContainer(kBlockKind, gState.block.name);
    gState.currentIndex = index;
    container(index)->setGroup(kBasePointCode, gState.block);
  });
  gState.block = DXFBlockHeader{};
}

void endBlock() {
  guarded(dropOpenEntity);
  dxfLog(1, "Block read in line", line());
}

// ---- Entities ----

void beginEntity(int keywordToken) {
  // An entity cut short by an error is dropped with its record.
  gState.record.reset();
  gState.points.clear();
  if (keywordToken == KW_POLYLINE && gState.polyline) {
    // A polyline without its SEQEND still reaches its container.
    guarded([] { handPolylineOver(); });
    gState.polyline.reset();
    gState.previousKind = -1;
    dxfLog(2, "Polyline without SEQEND handed over in line", line());
  }
  gState.entityKind = keywordToken;
  guarded([&] {
    dropOpenEntity();
    countEntity(gEntitiesRead, keywordToken);
  });
  gState.openEntity = keywordToken;
  gState.recordMade = false;
  gState.header.reset();
}

void headerInt(int code, IntValue value) {
  if (value.ok) gState.header.setInt(code, value.value);
}

void headerFloat(int code, float value) { gState.header.setFloat(code, value); }

void headerString(int code, const char* text) {
  guarded([&] { gState.header.setString(code, text); });
}

void headerLayer() {
  gState.header.setInt(8, gState.currentIndex);
  if (gState.colorVariable == kColorVariableByLayer)
    if (DXFBlock* c = container(gState.currentIndex)) gState.header.color = c->color();
}

void entityInt(int code, IntValue value) {
  guarded([&] {
    flushPoints();
    ensureRecord();
    if (value.ok && gState.record) gState.record->setInt(code, value.value);
  });
}

void entityFloat(int code, float value) {
  guarded([&] {
    flushPoints();
    ensureRecord();
    if (gState.record) gState.record->setFloat(code, value);
  });
}

void entityString(int code, const char* text) {
  guarded([&] {
    flushPoints();
    ensureRecord();
    if (gState.record) gState.record->setString(code, text);
  });
}

void entityCoordinate(int code, float value) {
  if (code == kElevationCode) {
    entityFloat(code, value);
    return;
  }
  guarded([&] {
    ensureRecord();
    gState.points.add(code, value, [](int c, const POINT3D& p) {
      if (gState.record) gState.record->setPoint(c, p);
    });
  });
}

void lateInt(int code, IntValue value) {
  guarded([&] {
    flushPoints();
    ensureRecord();
    if (!value.ok || !gState.record) return;
    if (code == kColorCode) {
      gState.record->common().color = value.value;
      gState.record->markColorGiven();
    } else if (code == kVisibilityCode) {
      gState.record->common().visibility = value.value;
    }
  });
}

void lateLayer() {
  guarded([&] {
    flushPoints();
    ensureRecord();
    if (!gState.record) return;
    gState.record->common().layerIndex = gState.currentIndex;
    if (gState.colorVariable == kColorVariableByLayer)
      if (DXFBlock* c = container(gState.currentIndex)) gState.record->common().color = c->color();
  });
}

void insertName(const char* name) {
  guarded([&] {
    flushPoints();
    ensureRecord();
    const int index = dxfFindOrAddContainer(kBlockKind, std::string(kBlockPrefix) + (name ? name : ""));
    if (gState.record) gState.record->setInt(2, index);
  });
}

void endEntity() {
  guarded([] { endEntityNow(); });
  gState.record.reset();
}

void entityError() { dxfLog(2, "Entities Error read in line", line()); }

// DIMENSION and HATCH: read whole and left out.
void endLoggedEntity(const char* what) {
  gState.openEntity = -1;
  guarded([] { countEntity(gEntitiesLeftOut, gState.entityKind); });
  gState.points.clear();
  gState.record.reset();
  dxfLog(2, what, line());
}

}  // namespace dxfio::parse

namespace dxfio {

std::string dxfEntitiesRead() { return parse::countsText(parse::gEntitiesRead); }

std::string dxfEntitiesRefused() { return parse::countsText(parse::gEntitiesRefused); }

std::string dxfEntitiesDegenerate() { return parse::countsText(parse::gEntitiesDegenerate); }

std::string dxfEntitiesLeftOut() { return parse::countsText(parse::gEntitiesLeftOut); }

int dxfParseFile(DXFLayerList* list, std::FILE* file) {
  assert(list && "layersList");
  assert(file && "yyin = file");
  DxfScanner scanner(file);
  parse::dxfParseBegin(list, &scanner);
  int result = yyparse();
  const bool outOfMemory = parse::gState.outOfMemory || scanner.outOfMemory();
  const int openSection = parse::gState.openSection;
  parse::dxfParseEnd();
  if (scanner.failed() || outOfMemory) {
    if (outOfMemory) errSetError(kMsgOutOfMemory);
    else errSetStrError(scanner.error());
    xavExit(2);
    result = kParseFatal;
  } else if (openSection != -1 && !scanner.endPairSeen()) {
    // The file promises an ENDSEC for every section and a closing 0/EOF
    // pair: without both, it was cut short, and what was read is only a
    // part of the drawing.
    const std::string why = std::string("the file ends inside its ") + parse::sectionName(openSection) +
                            " section, without its ENDSEC and EOF: it is cut short";
    errSetStrError(why.c_str());
    xavExit(2);
    result = kParseFatal;
  }
  return result;
}

}  // namespace dxfio
