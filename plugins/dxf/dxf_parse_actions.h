// The semantic actions of the DXF grammar, called from the generated
// parser.  Every action works on the module-wide parse state that
// dxfParseFile sets up; texts passed in are owned by the parser and freed
// by the caller after the call.
#pragma once

namespace dxfio::parse {

// The value of an integer or colour group: dropped when it came as a real
// that has no integer value (not finite, or beyond int range).
struct IntValue {
  int value;
  bool ok;
};

// A token's value: the group code of a group token, the number of an
// integer or real, the text of a text or variable name (the receiver owns
// it).  A keyword's text is kept for takeKeywordText.
struct TokenValue {
  int code = 0;
  int integer = 0;
  float real = 0.0f;
  char* text = nullptr;
};

// The next token for the parser (0 at the end of input, after a fatal
// scanner error or an allocation failure).
int nextToken(TokenValue* value);
// The text of the keyword token just read, newly allocated (std::free).
char* takeKeywordText();
// The scanner's line of the last token read.
int line();
// A syntax error: "yyerror <message>", counted.
void syntaxError(const char* message);
// An allocation failure inside an action: the parse ends as a fatal error.
void outOfMemory();

// The group code of the last pair reduced.
void setGroupCode(int code);
// A real read in an integer or colour group: its value when it has one,
// else dropped with a line in the log.
IntValue truncateReal(float value);

// Sections.
void beginSection(int sectionToken);
void endSection(int sectionToken);
void errorSection();
void emptySection();

// Header variables: one log line by kind of value; $CECOLOR's colour is
// kept.  name is the variable's name.
void headerVariable(const char* what);
void headerColor(const char* name, IntValue color);

// Tables.
void tableRead(int tableToken);
void tableItem(const char* what);
void tableColor(IntValue color);
// The end of a LAYER entry: the colour of its head (colourInHead) or the
// pending colour goes to the container named name.
void layerEntry(const char* name, bool colourInHead, IntValue headColor);

// The layer group: in ENTITIES, selects the container named name.
void layerGroup(const char* name);

// Blocks.
void beginBlock();
void blockInt(int code, IntValue value);
void blockString(int code, const char* text);
void blockName(const char* name);
void blockLayer();
void blockCoordinate(int code, float value);
// The head has ended: the block's container becomes the current one.
void endBlockHead();
void endBlock();

// Entities: the keyword, the common groups (header), the body's groups (the
// record, created at the first of them), the end.
void beginEntity(int keywordToken);
void headerInt(int code, IntValue value);
void headerFloat(int code, float value);
void headerString(int code, const char* text);
void headerLayer();
void entityInt(int code, IntValue value);
void entityFloat(int code, float value);
void entityString(int code, const char* text);
// X, Y or Z of a point, gathered per point code until a group arrives that
// cannot extend the point.
void entityCoordinate(int code, float value);
// A colour or visibility group, or a layer group, after the body began:
// the record takes it.
void lateInt(int code, IntValue value);
void lateLayer();
// INSERT's block name: the block's container, found or added.
void insertName(const char* name);
void endEntity();
// An error caught right after a 0 group in the entity list.
void entityError();
// An entity that makes no record (DIMENSION, HATCH): only logged.
void endLoggedEntity(const char* what);

}  // namespace dxfio::parse
