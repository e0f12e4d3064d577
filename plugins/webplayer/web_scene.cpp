// The scene file and the page of the web-player export.  Every name that
// reaches an attribute is escaped; handler names that become script paths
// keep only letters, digits and '_'.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "geokern/array.h"
#include "geokern/binding.h"
#include "geokern/bounds.h"
#include "geokern/box.h"
#include "geokern/measures.h"
#include "geokern/memory.h"
#include "geokern/messages.h"
#include "geokern/objgeom.h"
#include "geokern/prefs.h"
#include "geokern/stamps.h"
#include "kyrelplugin/float_text.h"
#include "toolhost/toolhost.h"
#include "webplayer/webx.h"

namespace webx {

namespace {

constexpr const char* kScriptFolder = "ORVANE";
constexpr const char* kPlayerClassId = "6F3C2A91-58D4-4E07-B1A2-93D5C0E4F718";
constexpr const char* kNotice = "published with Kyrel 3D";
constexpr const char* kEffectNames[] = {"none", "collidable", "absorb", "cycle"};
// Highest index into kEffectNames. writeSceneHead clamps against it, so a new effect name needs
// this raised too, and limitBox compares with it to pick the fixed box.
constexpr int kEffectCycle = 3;
constexpr float kCycleBox = 100;  // the "cycle" limit box spans -100..100
constexpr int kLightPoint = 1, kLightPointOther = 2, kLightSpot = 4;
constexpr int kArrowSpeedFactor = 10;
constexpr int kArrowStep = 10;
// Event tables by event kind.
constexpr const char* kEventElement[] = {"TimerEvent at=\"0\"", "UserEvent eventType=\"mouse_over\"",
                                         "UserEvent eventType=\"left_click_down\""};
constexpr const char* kEventName[] = {"Timer", "MouseOver", "MouseClick"};
// Closing tag names, kept apart because the kEventElement entries also carry an attribute. The
// three event tables share one index and must stay the same length as kEventKinds.
constexpr const char* kEventClose[] = {"TimerEvent", "UserEvent", "UserEvent"};
constexpr int kEventKinds = 3;

// Page-wide: the element counter, the scripts written, the camera's
// eye-target distance.
int gCounter = 0;
// Names already written as script tags to the current page, cleared by writePage. addScript
// searches it so that several solids sharing a handler load its script once.
std::vector<std::string> gScripts;
// Set by writeCamera and read by writeSceneEnd for the arrow-key speed, so the camera has to be
// written before the scene is closed.
double gEyeDistance = 0;

// Returns the counter and then advances it, so the first id after writePage is 0. Links, springs
// and event handlers draw from the same sequence, which keeps their ids distinct even when handler
// and solid repeat.
int nextId() { return gCounter++; }

std::string esc(const char* text) { return markupText(text); }

// Points straight into the stamp's own data, so the result is borrowed and must not be freed. A
// stamp too small for PROP_DATA counts as absent, which keeps the cast from reading past its end.
const PROP_DATA* propOf(GEN3D* obj) {
  const STAMP* st = stampFind(obj, kPlayerClass, kPropStamp);
  return st && st->size >= int(sizeof(PROP_DATA)) ? reinterpret_cast<const PROP_DATA*>(st->data) : nullptr;
}

// The stamp holds a pointer to the list, not the list itself. The bytes are copied out with memcpy
// because the stamp data need not be aligned for a pointer. Null means no stamp or one too short.
const BEHAVIOUR_LIST* behavioursOf(GEN3D* obj) {
  const STAMP* st = stampFind(obj, kPlayerClass, kBehaviourStamp);
  if (!st || st->size < int(sizeof(void*))) return nullptr;
  const BEHAVIOUR_LIST* list;
  std::memcpy(&list, st->data, sizeof list);
  return list;
}

// Guards the event tables: a kind read from a behaviour list is used as an index only after this
// test.
bool isEventKind(int32_t kind) { return kind >= 0 && kind < kEventKinds; }

// Expects a name already reduced by scriptName or a fixed literal, since it goes into the path
// unescaped. Tags appear in the order of first use.
void addScript(WebExportState* s, const std::string& name) {
  if (std::find(gScripts.begin(), gScripts.end(), name) != gScripts.end()) return;
  gScripts.push_back(name);
  s->page->print("<script language=\"JavaScript\" src=\"%s%s%s.js\"></script>\n", kScriptFolder, "/", name.c_str());
}

// The array of lights belongs to the caller and is freed here, while the scene array from
// winGetScene is left alone.
bool sceneHasLights() {
  ARRAY lights = _TRUN_Get_lights(winGetScene(0));
  const bool any = arraySize(lights) > 0;
  Free(lights);
  return any;
}

// Centre of the first scene object with this name, in the files' space. A null or unknown name
// gives the origin, so callers cannot tell a missing solid from one that sits there.
POINT3D solidPosition(const char* name) {
  ARRAY scene = winGetScene(0);
  for (int i = 0, n = arraySize(scene); name && i < n; ++i) {
    auto* obj = static_cast<GEN3D*>(scene[i]);
    // The bound is the size of the name field, so a stored name that fills it without a terminator
    // is still compared within the object.
    if (std::strncmp(obj->name, name, sizeof obj->name) != 0) continue;
    POINT3D centre{};
    GC_GEN3D(&centre, obj);
    return transformPoint(&centre);
  }
  return {0, 0, 0};
}

POINT3D minus(const POINT3D& a, const POINT3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// Each component is widened to double before the multiplication, so large coordinates neither
// overflow float nor lose digits in the squares.
double length(const POINT3D& v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z); }
bool isZero(const POINT3D& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// ---- Page ---------------------------------------------------------------------------------

void writePage(WebExportState* s) {
  // Restarting the counter and the script list here makes each export number its elements from 0
  // and load its own scripts, so the page must be written before anything that calls nextId.
  gCounter = 0;
  gScripts.clear();
  kyrelplugin::OutputFile* p = s->page;
  p->put("<html>\n<head>\n<title>Orvane export from Kyrel 3D</title>\n");
  addScript(s, "OrvaneLib");
  for (int i = 0, n = arraySize(s->shapes); i < n; ++i) {
    auto* obj = static_cast<GEN3D*>(s->shapes[i]);
    const BEHAVIOUR_LIST* list = propOf(obj) ? behavioursOf(obj) : nullptr;
    for (int b = 0; list && b < list->count; ++b) {
      const BEHAVIOUR* behaviour = list->behaviours[b];
      // Handlers with "Link" in the name get no script tag: AxisLink, FreeLink and SpringLink
      // become scene elements in writeBehaviour instead of script events.
      if (!behaviour || !behaviour->handler || std::strstr(behaviour->handler, "Link")) continue;
      // The same cleaned name plus "Behavior" starts the handler attribute in writeHandler, so the
      // script file and the event calls agree. Change both together.
      addScript(s, scriptName(behaviour->handler) + "Behavior");
    }
  }
  // writeSceneEnd names this script's start event in its arrow-key events under the same setting.
  if (s->settings && s->settings->arrowKeys) addScript(s, "CameraRotateBehavior");
  p->put("</head>\n<body bgcolor=\"#000000\" >\n");
  const std::string base = esc(s->baseName);
  p->print("<xml id=\"OrvaneXML\" VALIDATEONPARSE=\"true\" ASYNC=\"false\" SRC=\"%s.xml\" ></xml>\n", base.c_str());
  p->print("<OBJECT ID=\"OVPlayer\" CLASSID=\"CLSID:%s\" CODEBASE=\"ORVANE.CAB\" "
           "STYLE=\"width:100%%;height:100%%\" >\n",
           kPlayerClassId);
  p->put("<PARAM NAME=\"XMLID\" VALUE=\"OrvaneXML\">\n");
  // Without settings the player starts as the EMBED line says.
  const bool examiner = !s->settings || s->settings->examiner;
  p->print("<PARAM NAME=\"EXAMINER\" VALUE=\"%s\">\n", examiner ? "ON" : "OFF");
  p->print("<EMBED TYPE=\"application/x-z3d\" NAME=\"OVPlayer\" width=\"100%%\" height=\"100%%\" MAYSCRIPT=\"true\" "
           "SRC=\"%s.xml\" EXAMINER=\"ON\" />\n",
           base.c_str());
  p->put("</OBJECT>\n</body>\n</html>\n");
}

// ---- Scene head -------------------------------------------------------------------------

// The box of the shapes and the eye, in the files' space, three times as
// large about its centre (or the fixed box of the "cycle" effect).
BOX limitBox(WebExportState* s) {
  BOX box;
  Limit_Array_GEN3D(&box, reinterpret_cast<GEN3D**>(s->shapes), arraySize(s->shapes));
  VIEW3D view{};
  _TRUN_Get_current_view(&view);
  // The eye joins the box before the transform, so the viewer's starting point also lies within
  // the limits.
  UpdateBOXbyPOINT3D(&view.eye, &box);
  POINT3D corners[8];
  BOXtoPOINT3D(&box, corners);
  // The bounds of the moved corners: a transform that turns an axis round
  // must not leave a minimum above its maximum.
  InitBOX(&box);
  for (POINT3D& c : corners) {
    const POINT3D t = transformPoint(&c);
    UpdateBOXbyPOINT3D(&t, &box);
  }
  // Treats BOX as six consecutive floats, minimum then maximum for each axis in turn. Reordering
  // its fields would break this loop.
  float* bounds = &box.xmin;
  for (int axis = 0; axis < 3; ++axis) {
    // The extent is taken before either bound moves, then added on both sides. An axis from 0 to 2
    // has extent 2 and becomes -2 to 4, three times as long about the same centre 1.
    const float extent = bounds[2 * axis + 1] - bounds[2 * axis];
    bounds[2 * axis] -= extent;
    bounds[2 * axis + 1] += extent;
  }
  if (s->settings && s->settings->limitEffect == kEffectCycle) box = {-kCycleBox, kCycleBox, -kCycleBox, kCycleBox,
                                                                      -kCycleBox, kCycleBox};
  return box;
}

// Opens the Scene element that writeSceneEnd closes. Ambient light, limit effect, gravity, fog and
// damping come from the settings and are left out when there are none; the limit box is written
// either way.
void writeSceneHead(WebExportState* s) {
  kyrelplugin::OutputFile* x = s->scene;
  x->put(" <Scene id=\"OVScene\" \n");
  x->print("        xmlns=\"x-schema:%s%sSchemas.xml\"\n", kScriptFolder, "/");
  x->print("        notice=\"%s\"\n", kNotice);
  if (s->settings) x->print("        ambientLight=\"%.2f\" ", double(s->settings->ambientLight));
  x->put(" >\n");
  const BOX b = limitBox(s);
  x->print("  <Limit id=\"limit\" min=\"%f %f %f\" max=\"%f %f %f\"", double(b.xmin), double(b.ymin), double(b.zmin),
           double(b.xmax), double(b.ymax), double(b.zmax));
  if (s->settings) {
    const int effect = s->settings->limitEffect;
    // An effect number outside the table falls back to entry 0, "none", rather than reading beyond
    // it.
    x->print(" effect=\"%s\"", kEffectNames[effect >= 0 && effect <= kEffectCycle ? effect : 0]);
  }
  x->put("/>\n");
  // Longest side of the enlarged limit box, which scales the fog. With a side of 200 and fog 0.25,
  // visibility is (1 - 0.25) * 200 = 150.
  const double size = std::max({double(b.xmax - b.xmin), double(b.ymax - b.ymin), double(b.zmax - b.zmin)});
  if (!s->settings) return;
  if (s->settings->gravity) x->put("  <GravityForce id=\"gravity\"/>\n");
  if (s->settings->fog != 0)
    x->print("  <Fog id=\"fog\" color=\"0. 0. 0.\" visibility=\"%f\"/>\n", (1 - double(s->settings->fog)) * size);
  x->print("  <DampingForce id=\"globalDamping\" angular=\"%f\" linear=\"%f\"/>\n", double(s->settings->damping),
           double(s->settings->damping));
}

// ---- Behaviours ---------------------------------------------------------------------------

const BEHAVIOUR_PARAM* param(const BEHAVIOUR* b, const char* name) {
  for (int i = 0; i < b->paramCount; ++i)
    if (b->params[i].name && std::strcmp(b->params[i].name, name) == 0) return &b->params[i];
  return nullptr;
}
// The text of a name or text parameter; null when absent or empty.
const char* textOf(const BEHAVIOUR_PARAM* p) { return p && p->text && *p->text ? p->text : nullptr; }
// An absent parameter reads as 0, and one stored as an integer is converted, so callers need not
// know which number type was used.
float realOf(const BEHAVIOUR_PARAM* p) {
  if (!p) return 0;
  return p->type == kParamInt ? float(p->integer) : p->real;
}

// Escapes both name and value, so callers pass raw text; escaping beforehand would turn an
// ampersand into a doubly escaped one. The temporary strings live until print returns, which keeps
// the c_str pointers valid.
void extraText(WebExportState* s, const char* name, const char* value) {
  s->scene->print("     <ExtraParam name=\"%s\">%s</ExtraParam>\n", esc(name).c_str(), esc(value).c_str());
}
void extraInt(WebExportState* s, const char* name, int value) {
  s->scene->print("     <ExtraParam name=\"%s\">%d</ExtraParam>\n", esc(name).c_str(), value);
}
void extraReal(WebExportState* s, const char* name, double value) {
  s->scene->print("     <ExtraParam name=\"%s\">%.2f</ExtraParam>\n", esc(name).c_str(), value);
}
void extraTriple(WebExportState* s, const char* name, const POINT3D& v) {
  s->scene->print("     <ExtraParam name=\"%s\">%.2f %.2f %.2f</ExtraParam>\n", esc(name).c_str(), double(v.x),
                  double(v.y), double(v.z));
}

void writeLink(WebExportState* s, const BEHAVIOUR* b, const char* solid) {
  const char* target = textOf(param(b, "targetSolid"));
  if (!target) return;  // a link to nothing
  const BEHAVIOUR_PARAM* constraint = param(b, "translationConstraint");
  const char* element = constraint && constraint->flag ? "AxisLink" : "CylindricalLink";
  const BEHAVIOUR_PARAM* axisParam = param(b, "axis");
  POINT3D axis = axisParam ? axisParam->point : POINT3D{0, 0, 0};
  // Without a usable axis the link runs from this solid's centre to the target's: centres (1,0,0)
  // and (4,0,0) give axis (3,0,0). The result is not normalised.
  if (isZero(axis)) axis = minus(solidPosition(target), solidPosition(solid));
  s->scene->print("   <%s id=\"%s_%d\" axis=\"%f %f %f\" target=\"%s\" />\n", element, element, nextId(),
                  double(axis.x), double(axis.y), double(axis.z), esc(target).c_str());
}

// Writes one ExtraParam for each named parameter that has a usable value. The names "geom" and
// "camera" are handled before the type switch, so their stored type and value are ignored.
void writeParams(WebExportState* s, const BEHAVIOUR* b, const char* solid) {
  const char* firstSolid = nullptr;
  // Finds the first solid parameter with non-empty text; empty ones are passed over. A "geom"
  // parameter then refers to that solid, wherever it stands in the list.
  for (int i = 0; i < b->paramCount && !firstSolid; ++i)
    if (b->params[i].type == kParamSolid) firstSolid = textOf(&b->params[i]);
  for (int i = 0; i < b->paramCount; ++i) {
    const BEHAVIOUR_PARAM& p = b->params[i];
    if (!p.name) continue;
    if (std::strcmp(p.name, "geom") == 0) {
      // Must match the GeomURL id that writeSolid builds: "geom" plus the solid's name, so "Box"
      // gives "geomBox".
      extraText(s, "geom", ("geom" + std::string(firstSolid ? firstSolid : solid)).c_str());
      continue;
    }
    if (std::strcmp(p.name, "camera") == 0) {
      // Refers to the id of the SolidCamera element that writeCamera emits.
      extraText(s, "camera", "camera");
      continue;
    }
    switch (p.type) {
      case kParamFlag: extraInt(s, p.name, p.flag); break;
      case kParamInt: extraInt(s, p.name, p.integer); break;
      case kParamChoice:
        // A choice is stored as an index and written as its text. An index out of range or a null
        // entry writes nothing.
        if (p.choices && p.integer >= 0 && p.integer < p.choiceCount && p.choices[p.integer])
          extraText(s, p.name, p.choices[p.integer]);
        break;
      case kParamReal: extraReal(s, p.name, p.real); break;
      case kParamText:
      case kParamSolid:
        if (p.text) extraText(s, p.name, p.text);
        break;
      // A point is a position, so it is moved into the files' space; a vector, in the next case,
      // is written as stored.
      case kParamPoint: extraTriple(s, p.name, transformPoint(&p.point)); break;
      case kParamVector: extraTriple(s, p.name, p.point); break;
      default: break;
    }
  }
}

void writeHandler(WebExportState* s, int event, const BEHAVIOUR* b, const char* solid) {
  const std::string handler = scriptName(b->handler);
  const std::string solidText = esc(solid);
  // The id joins handler, event name, counter and solid. A "Shoot" click numbered 7 on "Box" gives
  // "ShootMouseClick7_Box" with handler "ShootBehaviorStartEvent".
  s->scene->print("   <%s id=\"%s%s%d_%s\" handler=\"%sBehavior%sEvent\"> \n", kEventElement[event], handler.c_str(),
                  kEventName[event], nextId(), solidText.c_str(), handler.c_str(), "Start");
  if (std::strcmp(b->handler, "Shoot") == 0) {
    if (const char* target = textOf(param(b, "targetSolid"))) extraText(s, "targetSolid", target);
    extraReal(s, "intensity", realOf(param(b, "intensity")));
    const BEHAVIOUR_PARAM* direction = param(b, "direction");
    // A missing or zero direction cannot aim anything, so the camera is passed in its place.
    if (direction && !isZero(direction->point)) extraTriple(s, "direction", direction->point);
    else extraText(s, "camera", "camera");
  } else {
    writeParams(s, b, solid);
  }
  s->scene->print("   </%s>\n", kEventClose[event]);
  // Hovering has an end as well as a beginning, so a mouse-over gets a second element for the
  // mouse leaving, which calls the Stop event. It takes a fresh number, so its id differs from the
  // first.
  if (event != kEventMouseOver) return;
  s->scene->print("   <%s id=\"%s%s%d_%s\" handler=\"%sBehavior%sEvent\"> \n", "UserEvent eventType=\"mouse_out\"",
                  handler.c_str(), kEventName[event], nextId(), solidText.c_str(), handler.c_str(), "Stop");
  for (int i = 0; i < b->paramCount; ++i)
    if (b->params[i].name && std::strcmp(b->params[i].name, "camera") == 0) extraText(s, "camera", "camera");
  s->scene->put("   </UserEvent>\n");
}

// Chooses the output by the raw handler name. Links and springs ignore the event kind once it has
// passed the range test. prop must not be null, because the spring reads its mass; writeSolid
// calls this only when it has one.
void writeBehaviour(WebExportState* s, int event, const BEHAVIOUR* b, const char* solid, const PROP_DATA* prop) {
  if (!b->handler || !isEventKind(event)) return;
  if (std::strcmp(b->handler, "AxisLink") == 0) {
    writeLink(s, b, solid);
  } else if (std::strcmp(b->handler, "FreeLink") == 0) {
    if (const char* target = textOf(param(b, "targetSolid")))
      s->scene->print("   <SphericalLink id=\"SphericalLink_%d\" target=\"%s\" />\n", nextId(), esc(target).c_str());
  } else if (std::strcmp(b->handler, "SpringLink") == 0) {
    const char* target = textOf(param(b, "targetSolid"));
    if (!target) return;
    // The spring rests at the present distance between the two centres. Its constant is twice the
    // force times the solid's mass: force 3 and mass 0.5 give 3.
    const double rest = length(minus(solidPosition(target), solidPosition(solid)));
    s->scene->print(
        "   <SpringForce id=\"SpringForce_%d\" restingLength=\"%f\" constant=\"%f\" damping=\"%f\" target=\"%s\" />\n",
        nextId(), rest, 2 * double(realOf(param(b, "force"))) * prop->mass, double(realOf(param(b, "damping"))),
        esc(target).c_str());
  } else {
    writeHandler(s, event, b, solid);
  }
}

}  // namespace

// Works byte by byte over the input, so the ampersands it inserts are not escaped again. Null
// gives an empty string, and bytes other than the five special characters pass unchanged.
std::string markupText(const char* text) {
  std::string out;
  for (const char* c = text ? text : ""; *c; ++c) {
    switch (*c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += *c;
    }
  }
  return out;
}

std::string scriptName(const char* handler) {
  std::string out;
  for (const char* c = handler ? handler : ""; *c; ++c) {
    // Explicit ranges keep the result independent of the locale. Each other byte becomes one '_',
    // so "My-Fx 2" turns into "My_Fx_2" and the length stays the same.
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_';
    out += plain ? *c : '_';
  }
  return out;
}

// Call this first: writePage resets the element counter that the solids draw on. Both output files
// in the state must already be open.
void writePageAndSceneHead(WebExportState* s) {
  writePage(s);
  writeSceneHead(s);
}

void writeCamera(WebExportState* s, const POINT3D& eye, const POINT3D& target, double focal) {
  // The eye and the target read back as the same floats at any scale.
  const auto real = [](float v) { return kyrelplugin::FixedText(v); };
  s->scene->print("  <SolidCamera id=\"camera\" fixed=\"1\" position=\"%s %s %s\" targetPoint=\"%s %s %s\" "
                  "fieldOfView=\"%.2f\" ",
                  real(eye.x).c_str(), real(eye.y).c_str(), real(eye.z).c_str(), real(target.x).c_str(),
                  real(target.y).c_str(), real(target.z).c_str(), focal);
  // Kept for writeSceneEnd, which derives the arrow-key speed from it.
  gEyeDistance = length(minus(eye, target));
  // Settings decide the headlight when present. Without them it is switched off if the scene has
  // lights of its own, and otherwise the attribute is omitted.
  if (s->settings) s->scene->print("headLight=\"%.2f\" ", double(s->settings->headlight));
  else if (sceneHasLights()) s->scene->put("headLight=\"0.\" ");
  s->scene->put("/>\n");
}

void writeLights(WebExportState* s) {
  // The host answers the lights among the shapes it is given: the scene's.
  ARRAY lights = _TRUN_Get_lights(winGetScene(0));
  for (int i = 0, n = arraySize(lights); i < n; ++i) {
    const auto* light = static_cast<const SPOT3D*>(lights[i]);
    const POINT3D at = transformPoint(&light->ctrlPts[0]);
    const std::string name = esc(light->name);
    const double r = light->params[0], g = light->params[1], b = light->params[2];
    // Both point types share one element. A light that is neither a point nor a spot is skipped
    // without output.
    if (light->lightType == kLightPoint || light->lightType == kLightPointOther) {
      s->scene->print(" <SolidPointLight id=\"%s\" fixed=\"1\" position=\"%f %f %f\" color=\"%f %f %f\">\n",
                      name.c_str(), double(at.x), double(at.y), double(at.z), r, g, b);
      s->scene->put("  </SolidPointLight>\n");
    } else if (light->lightType == kLightSpot) {
      // The second control point is where the spot aims. Both ends are transformed before
      // subtracting, so the direction is in the files' space too.
      const POINT3D d = minus(transformPoint(&light->ctrlPts[1]), at);
      s->scene->print(" <SolidSpotLight id=\"%s\" fixed=\"1\" position=\"%f %f %f\" direction=\"%f %f %f\" "
                      "cutOffAngle=\"%f\" color=\"%f %f %f\">\n",
                      name.c_str(), double(at.x), double(at.y), double(at.z), double(d.x), double(d.y), double(d.z),
                      double(_TRUN_Get_angle_SPOT3D(const_cast<SPOT3D*>(light))), r, g, b);
      s->scene->put("  </SolidSpotLight>\n");
    }
  }
  Free(lights);
}

// Also stores the centre, dimensions, largest and smallest extent in the state, overwriting those
// of the previous solid. The geometry name in the state must be set before the call.
void writeSolid(GEN3D* obj, const char* name, WebExportState* s) {
  POINT3D centre{}, extent{};
  GC_GEN3D(&centre, obj);
  Dimensions(&extent, obj);
  s->centre = transformPoint(&centre);
  const POINT3D d = transformPoint(&extent);
  // Extents stay lengths under a transform that turns an axis round.
  s->dimensions = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
  s->largest = std::max({s->dimensions.x, s->dimensions.y, s->dimensions.z});
  s->smallest = std::min({s->dimensions.x, s->dimensions.y, s->dimensions.z});
  const PROP_DATA* prop = propOf(obj);
  const std::string id = esc(name), geometry = esc(s->geometryName);
  kyrelplugin::OutputFile* x = s->scene;
  // A solid without player properties is written as fixed, with no mass, volume or behaviours.
  x->print("  <Solid id=\"%s\" fixed=\"%d\" position=\"%f %f %f\" ", id.c_str(), !prop || prop->fixed ? 1 : 0,
           double(s->centre.x), double(s->centre.y), double(s->centre.z));
  if (prop) x->print(" mass=\"%f\" stiffness=\"%f\"", double(prop->mass), double(prop->stiffness));
  x->put(" roughness=\"0.3\">\n");
  const char* visible = obj->status & kStatusVisible ? "1" : "0";
  if (!gPrefsPtr || !gPrefsPtr->envMapOn) {
    x->print("   <GeomURL id=\"geom%s\" url=\"%s\" name=\"%s\" visible=\"%s\"/>\n", id.c_str(), geometry.c_str(),
             id.c_str(), visible);
  } else {
    x->print("   <GeomURL id=\"geom%s\" url=\"%s\" name=\"%s\" visible=\"%s\">\n", id.c_str(), geometry.c_str(),
             id.c_str(), visible);
    RENDU_PARAMS p{};
    // The host function is reached through a pointer that may be null, so it is tested before the
    // call. The map is written only for a value above 0.
    if (_TRUN_rendu_get_basic_params && _TRUN_rendu_get_basic_params(obj, &p) && p.unused0 > 0) {
      // The length is bounded by the array, so a path that fills it without a terminator is still
      // read correctly.
      std::string map(gPrefsPtr->envMapPath, strnlen(gPrefsPtr->envMapPath, sizeof gPrefsPtr->envMapPath));
      std::replace(map.begin(), map.end(), '\\', '/');
      x->print("     <EnvMap id=\"envMap%s\" transparency=\"%f\" url=\"%s\"/>\n", id.c_str(), double(p.unused0),
               esc(map.c_str()).c_str());
    }
    x->put("   </GeomURL>\n");
  }
  if (prop) {
    if (prop->volume == 2) x->print("   <VolBounding id=\"vol_%s\"/>\n", id.c_str());
    else if (prop->volume == 1) x->print("   <VolSphere id=\"vol_%s\" radius=\"%f\"/>\n", id.c_str(), s->largest / 2.0);
    else if (prop->volume == 4)
      x->print("   <VolGeom id=\"vol_%s\" url=\"%s\" name=\"%s\"/>\n", id.c_str(), geometry.c_str(), id.c_str());
    const BEHAVIOUR_LIST* list = behavioursOf(obj);
    // events and behaviours run in parallel, so one index serves both. Null and disabled entries
    // are skipped.
    for (int i = 0; list && i < list->count; ++i)
      if (list->behaviours[i] && list->behaviours[i]->enabled)
        writeBehaviour(s, list->events[i], list->behaviours[i], name, prop);
  }
  x->put("  </Solid>\n");
}

void writeSceneEnd(WebExportState* s) {
  if (s->settings && s->settings->arrowKeys) {
    static const char* const kKeys[] = {"left", "right", "up", "down"};
    for (const char* key : kKeys) {
      s->scene->print(" <UserEvent id=\"arrow%s\" eventType=\"key_up\" key=\"%s\" "
                      "handler=\"CameraRotateBehaviorStartEvent\">\n",
                      key, key);
      extraText(s, "camera", "camera");
      // The speed grows with the distance from eye to target and loses its fraction: a distance of
      // 12.34 gives 123.
      extraInt(s, "speed", int(gEyeDistance * kArrowSpeedFactor));
      extraInt(s, "step", kArrowStep);
      extraText(s, "direction", key);
      s->scene->put(" </UserEvent>\n");
    }
  }
  s->scene->put(" </Scene>");
}

}  // namespace webx
