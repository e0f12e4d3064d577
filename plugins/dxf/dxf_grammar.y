/* The DXF grammar: sections, header variables, classes, tables, blocks,
 * entities and objects over the scanner's group and value tokens.  Every
 * group token is followed by exactly one value token; a binding (b_*)
 * reduces the pair and makes its code the current group code.
 *
 * Error recovery happens at fixed points only: the file level, the header
 * variables, the classes, the tables and their items, the entity list right
 * after a 0 group, the objects, the DIMSTYLE entry head and MTEXT's first
 * group.  An error anywhere else inside ENTITIES or BLOCKS unwinds to the
 * file level, and the rest of that section is skipped.
 *
 * The parser keeps Bison's own recovery (the error token, three tokens
 * shifted before a new error is reported) and its stack: 200 entries,
 * doubling up to 10000.  The actions live in dxf_parse_actions.cpp. */

%code requires {
#include "dxf/dxf_parse_actions.h"

typedef dxfio::parse::IntValue act_int;
}

%code {
#include <cstdlib>
#include <cstring>

#include "dxf/dxf_scanner.h"

namespace act = dxfio::parse;

int yylex();
void yyerror(const char* message);

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
}

%union {
  int code;
  int integer;
  float real;
  char* text;
  struct { int code; float value; } fbind;
  struct { int code; act_int value; } ibind;
  struct { int code; char* text; } tbind;
  struct { char* name; int colorInHead; act_int color; } lhead;
}

%destructor { std::free($$); } <text>
%destructor { std::free($$.text); } <tbind>
%destructor { std::free($$.name); } <lhead>

%token <code> GC_STRING 258 GC_HEX 259 GC_COMMENT 260 GC_INTEGER 261 GC_X 262 GC_Y 263 GC_Z 264
%token <code> GC_FLOAT 265 GC_ENTITY 266 GC_NAME 267 GC_HANDLE 268 GC_LINETYPE 269 GC_TEXTSTYLE 270
%token <code> GC_LAYER 271 GC_VARIABLE 272 GC_THICKNESS 273 GC_LTSCALE 274 GC_ANGLE 275 GC_COLOR 276
%token <code> GC_VISIBILITY 277 GC_FOLLOW 278 GC_SPACE 279 GC_SUBCLASS 280 GC_CONTROL 281
%token <code> GC_DIMHANDLE 282 GC_XSTRING 283 GC_XAPP 284 GC_XCONTROL 285 GC_XLAYER 286 GC_XBINARY 287
%token <integer> V_INTEGER 288
%token <real> V_REAL 289
%token <text> V_VARIABLE 290 V_TEXT 291
%token KW_SECTION 292 KW_ENDSEC 293 KW_EOF 294 KW_HEADER 295 KW_CLASSES 296 KW_CLASS 297
%token KW_BLOCKS 298 KW_BLOCK 299 KW_ENDBLK 300 KW_BLOCK_RECORD 301 KW_TABLES 302 KW_TABLE 303
%token KW_ENDTAB 304 KW_APPID 305 KW_DIMSTYLE 306 KW_LTYPE 307 KW_LAYER 308 KW_STYLE 309 KW_UCS 310
%token KW_VIEW 311 KW_VPORT 312 KW_ENTITIES 313 KW_ARC 314 KW_CIRCLE 315 KW_ELLIPSE 316 KW_REGION 317
%token KW_SEQEND 318 KW_OLEFRAME 319 KW_OLE2FRAME 320 KW_3DFACE 321 KW_3DSOLID 322 KW_SOLID 323
%token KW_SHAPE 324 KW_POLYLINE 325 KW_VERTEX 326 KW_LWPOLYLINE 327 KW_ATTDEF 328 KW_ATTRIB 329
%token KW_BODY 330 KW_TOLERANCE 331 KW_DIMENSION 332 KW_INSERT 333 KW_LEADER 334 KW_LINE 335
%token KW_MLINE 336 KW_MTEXT 337 KW_POINT 338 KW_XLINE 339 KW_RAY 340 KW_IMAGE 341 KW_SPLINE 342
%token KW_TEXT 343 KW_TRACE 344 KW_VIEWPORT 345 KW_ACAD_PROXY_ENTITY 346 KW_ACAD 347
%token KW_OPEN_BRACE 348 KW_CLOSE_BRACE 349 KW_HATCH 350 KW_ASC_BOUNDS 351 KW_DSTYLE 352
%token KW_OBJECTS 353 KW_DICTIONARY 354 KW_XRECORD 355 KW_ACAD_REACTORS 356 KW_MLINESTYLE 357

%type <real> number
%type <text> keyword_text name_value b_varname entry_name
%type <fbind> b_thickness b_ltscale b_angle b_x b_y b_z b_real
%type <ibind> b_visibility b_follow b_space b_color b_integer int_value
%type <tbind> b_linetype b_textstyle b_string b_name b_hex
%type <lhead> layer_head

%start file
/* The one kind of conflict: in the entities whose body may begin with any
   of its groups (an entity's fields are the set of its group codes, in any
   order), a common group right after the common groups could also begin
   the body.  Shifting keeps it with the common groups, which is its
   meaning. */
%expect 121

%%

/* ---- Values and bindings ---- */

number: V_REAL { $$ = $1; }
  | V_INTEGER { $$ = float($1); }
  ;

int_value: V_INTEGER { $$.code = 0; $$.value = act_int{$1, true}; }
  | V_REAL { $$.code = 0; $$.value = act::truncateReal($1); }
  ;

keyword_text: keyword { $$ = act::takeKeywordText(); } ;

keyword: KW_SECTION | KW_ENDSEC | KW_EOF | KW_HEADER | KW_CLASSES | KW_CLASS | KW_BLOCKS | KW_BLOCK
  | KW_ENDBLK | KW_BLOCK_RECORD | KW_TABLES | KW_TABLE | KW_ENDTAB | KW_APPID | KW_DIMSTYLE | KW_LTYPE
  | KW_LAYER | KW_STYLE | KW_UCS | KW_VIEW | KW_VPORT | KW_ENTITIES | KW_ARC | KW_CIRCLE | KW_ELLIPSE
  | KW_REGION | KW_SEQEND | KW_OLEFRAME | KW_OLE2FRAME | KW_3DFACE | KW_3DSOLID | KW_SOLID | KW_SHAPE
  | KW_POLYLINE | KW_VERTEX | KW_LWPOLYLINE | KW_ATTDEF | KW_ATTRIB | KW_BODY | KW_TOLERANCE
  | KW_DIMENSION | KW_INSERT | KW_LEADER | KW_LINE | KW_MLINE | KW_MTEXT | KW_POINT | KW_XLINE | KW_RAY
  | KW_IMAGE | KW_SPLINE | KW_TEXT | KW_TRACE | KW_VIEWPORT | KW_ACAD_PROXY_ENTITY | KW_ACAD
  | KW_OPEN_BRACE | KW_CLOSE_BRACE | KW_HATCH | KW_ASC_BOUNDS | KW_DSTYLE | KW_OBJECTS | KW_DICTIONARY
  | KW_XRECORD | KW_ACAD_REACTORS | KW_MLINESTYLE
  ;

name_value: V_TEXT { $$ = $1; }
  | keyword_text { $$ = $1; }
  ;

b_thickness: GC_THICKNESS number { act::setGroupCode($1); $$.code = $1; $$.value = $2; } ;
b_ltscale: GC_LTSCALE number { act::setGroupCode($1); $$.code = $1; $$.value = $2; } ;
b_angle: GC_ANGLE number { act::setGroupCode($1); $$.code = $1; $$.value = $2; } ;
b_x: GC_X number { act::setGroupCode($1); $$.code = $1; $$.value = $2; } ;
b_y: GC_Y number { act::setGroupCode($1); $$.code = $1; $$.value = $2; } ;
b_z: GC_Z number { act::setGroupCode($1); $$.code = $1; $$.value = $2; } ;
b_real: GC_FLOAT number { act::setGroupCode($1); $$.code = $1; $$.value = $2; } ;

b_visibility: GC_VISIBILITY int_value { act::setGroupCode($1); $$ = $2; $$.code = $1; } ;
b_follow: GC_FOLLOW int_value { act::setGroupCode($1); $$ = $2; $$.code = $1; } ;
b_space: GC_SPACE int_value { act::setGroupCode($1); $$ = $2; $$.code = $1; } ;
b_color: GC_COLOR int_value { act::setGroupCode($1); $$ = $2; $$.code = $1; } ;
b_integer: GC_INTEGER int_value { act::setGroupCode($1); $$ = $2; $$.code = $1; } ;

b_linetype: GC_LINETYPE V_TEXT { act::setGroupCode($1); $$.code = $1; $$.text = $2; } ;
b_textstyle: GC_TEXTSTYLE V_TEXT { act::setGroupCode($1); $$.code = $1; $$.text = $2; } ;
b_string: GC_STRING V_TEXT { act::setGroupCode($1); $$.code = $1; $$.text = $2; } ;
b_name: GC_NAME name_value { act::setGroupCode($1); $$.code = $1; $$.text = $2; } ;
b_hex: GC_HEX V_TEXT { act::setGroupCode($1); $$.code = $1; $$.text = $2; }
  | GC_XBINARY V_TEXT { act::setGroupCode($1); $$.code = $1; $$.text = $2; }
  ;
b_varname: GC_VARIABLE V_VARIABLE { act::setGroupCode($1); $$ = $2; } ;

/* The layer group selects the layer's container in ENTITIES. */
b_layer: GC_LAYER V_TEXT { act::setGroupCode($1); act::layerGroup($2); std::free($2); } ;

/* Dropped groups. */
d_handle: GC_HANDLE V_TEXT { act::setGroupCode($1); std::free($2); }
  | GC_DIMHANDLE V_TEXT { act::setGroupCode($1); std::free($2); }
  ;
d_pointer: b_hex { std::free($1.text); } ;
d_subclass: GC_SUBCLASS V_TEXT { act::setGroupCode($1); std::free($2); } ;
d_control: GC_CONTROL name_value { act::setGroupCode($1); std::free($2); } ;
d_comment: GC_COMMENT V_TEXT { act::setGroupCode($1); std::free($2); } ;
d_string: b_string { std::free($1.text); } ;
d_name: b_name { std::free($1.text); } ;
d_linetype: b_linetype { std::free($1.text); } ;
d_textstyle: b_textstyle { std::free($1.text); } ;
d_coordinate: b_x | b_y | b_z ;

/* Handles, owner pointers and 102 groups stand together wherever a handle
   is accepted. */
handles: handle_group | handles handle_group ;
handle_group: d_handle | d_pointer | d_control ;
subclasses: %empty | subclasses d_subclass ;

/* ---- File and sections ---- */

file: %empty
  | file file_item
  ;

file_item: d_comment
  | section
  | error { act::errorSection(); }
  ;

section: GC_ENTITY KW_SECTION section_body ;

section_body: GC_ENTITY KW_ENDSEC { act::emptySection(); }
  | GC_NAME KW_HEADER { act::beginSection(KW_HEADER); } header_vars section_end { act::endSection(KW_HEADER); }
  | GC_NAME KW_CLASSES { act::beginSection(KW_CLASSES); } classes section_end { act::endSection(KW_CLASSES); }
  | GC_NAME KW_TABLES { act::beginSection(KW_TABLES); } tables section_end { act::endSection(KW_TABLES); }
  | GC_NAME KW_BLOCKS { act::beginSection(KW_BLOCKS); } blocks section_end { act::endSection(KW_BLOCKS); }
  | GC_NAME KW_ENTITIES { act::beginSection(KW_ENTITIES); } entities section_end { act::endSection(KW_ENTITIES); }
  | GC_NAME KW_OBJECTS { act::beginSection(KW_OBJECTS); } objects section_end { act::endSection(KW_OBJECTS); }
  ;

section_end: GC_ENTITY KW_ENDSEC ;

/* ---- HEADER ---- */

header_vars: %empty
  | header_vars header_var
  | header_vars error { act::headerVariable("Variable : error read in line"); }
  ;

header_var: b_varname b_integer { act::headerVariable("Variable := B_Integer read in line"); std::free($1); }
  | b_varname b_x b_y b_z { act::headerVariable("Variable := B_FloatPoint read in line"); std::free($1); }
  | b_varname b_x b_y { act::headerVariable("Variable := (FLOATX, FLOATY) read in line"); std::free($1); }
  | b_varname b_real { act::headerVariable("Variable := B_Float read in line"); std::free($1); }
  | b_varname b_string {
      act::headerVariable("Variable := B_String read in line");
      std::free($1);
      std::free($2.text);
    }
  | b_varname b_color { act::headerColor($1, $2.value); std::free($1); }
  | b_varname b_linetype {
      act::headerVariable("Variable := B_Linetype read in line");
      std::free($1);
      std::free($2.text);
    }
  | b_varname b_textstyle {
      act::headerVariable("Variable := B_Textstyle read in line");
      std::free($1);
      std::free($2.text);
    }
  | b_varname b_layer { act::headerVariable("Variable := B_Layername read in line"); std::free($1); }
  | b_varname b_angle { act::headerVariable("Variable := B_Angle read in line"); std::free($1); }
  | b_varname b_name {
      act::headerVariable("Variable := B_Name read in line");
      std::free($1);
      std::free($2.text);
    }
  | b_varname d_handle { act::headerVariable("Variable := B_EntityHandle read in line"); std::free($1); }
  ;

/* ---- CLASSES ---- */

classes: %empty
  | classes class_entry
  | classes error
  ;

class_entry: GC_ENTITY KW_CLASS d_string d_name class_application b_integer b_integer b_integer ;
class_application: %empty | d_string ;

/* ---- TABLES ---- */

tables: %empty
  | tables table
  | tables error { act::tableItem("Error read in Table Section in line"); }
  ;

table: GC_ENTITY KW_TABLE table_rest ;

table_rest: GC_ENTITY KW_ENDTAB { act::tableItem("Empty table read in line"); }
  | GC_NAME KW_APPID table_head appid_entries table_end { act::tableRead(KW_APPID); }
  | GC_NAME KW_BLOCK_RECORD table_head block_record_entries table_end { act::tableRead(KW_BLOCK_RECORD); }
  | GC_NAME KW_DIMSTYLE table_head dimstyle_entries table_end { act::tableRead(KW_DIMSTYLE); }
  | GC_NAME KW_LTYPE table_head ltype_entries table_end { act::tableRead(KW_LTYPE); }
  | GC_NAME KW_LAYER layer_table_head layer_entries table_end { act::tableRead(KW_LAYER); }
  | GC_NAME KW_STYLE table_head style_entries table_end { act::tableRead(KW_STYLE); }
  | GC_NAME KW_UCS table_head ucs_entries table_end { act::tableRead(KW_UCS); }
  | GC_NAME KW_VIEW table_head view_entries table_end { act::tableRead(KW_VIEW); }
  | GC_NAME KW_VPORT table_head vport_entries table_end { act::tableRead(KW_VPORT); }
  ;

table_end: GC_ENTITY KW_ENDTAB ;

table_head: handles subclasses b_integer
  | b_integer
  ;
layer_table_head: %empty | table_head ;

/* An entry head: its name.  The long head is that of files with handles. */
entry_name: handles subclasses b_name b_integer { $$ = $3.text; }
  | b_name b_integer { $$ = $1.text; }
  ;

appid_entries: %empty | appid_entries GC_ENTITY KW_APPID entry_name items { std::free($4); } ;
ltype_entries: %empty | ltype_entries GC_ENTITY KW_LTYPE entry_name items { std::free($4); } ;
style_entries: %empty | style_entries GC_ENTITY KW_STYLE entry_name items { std::free($4); } ;
ucs_entries: %empty | ucs_entries GC_ENTITY KW_UCS entry_name items { std::free($4); } ;
view_entries: %empty | view_entries GC_ENTITY KW_VIEW entry_name items { std::free($4); } ;
vport_entries: %empty | vport_entries GC_ENTITY KW_VPORT entry_name items { std::free($4); } ;
block_record_entries: %empty
  | block_record_entries GC_ENTITY KW_BLOCK_RECORD block_record_head items
  ;
block_record_head: handles subclasses d_name
  | d_name
  ;
dimstyle_entries: %empty
  | dimstyle_entries GC_ENTITY KW_DIMSTYLE dimstyle_head items
  ;
/* Whatever stands between the handle and the first subclass marker is
   skipped after one error. */
dimstyle_head: entry_name { std::free($1); }
  | d_handle error d_subclass d_subclass d_name b_integer
  ;
layer_entries: %empty
  | layer_entries GC_ENTITY KW_LAYER layer_head items {
      act::layerEntry($4.name, $4.colorInHead != 0, $4.color);
      std::free($4.name);
    }
  ;
layer_head: b_name b_color b_integer d_linetype {
      $$.name = $1.text;
      $$.colorInHead = 1;
      $$.color = $2.value;
    }
  | handles subclasses b_name b_integer { $$.name = $3.text; $$.colorInHead = 0; $$.color = act_int{0, false}; }
  | b_name b_integer { $$.name = $1.text; $$.colorInHead = 0; $$.color = act_int{0, false}; }
  | b_integer b_name { $$.name = $2.text; $$.colorInHead = 0; $$.color = act_int{0, false}; }
  ;

items: %empty
  | items item
  | items error { act::tableItem("TablesItem error read in line"); }
  ;

item: b_angle { act::tableItem("TablesItem B_Angle read in line"); }
  | b_color { act::tableColor($1.value); act::tableItem("TablesItem B_Color read in line"); }
  | b_integer { act::tableItem("TablesItem B_Integer read in line"); }
  | b_x { act::tableItem("TablesItem B_FloatX read in line"); }
  | b_y { act::tableItem("TablesItem B_FloatY read in line"); }
  | b_z { act::tableItem("TablesItem B_FloatZ read in line"); }
  | b_real { act::tableItem("TablesItem B_Float read in line"); }
  | b_ltscale { act::tableItem("TablesItem B_LinetypeScale read in line"); }
  | d_name { act::tableItem("TablesItem B_Name read in line"); }
  | d_textstyle { act::tableItem("TablesItem B_Textstyle read in line"); }
  | d_linetype { act::tableItem("TablesItem B_Linetype read in line"); }
  | b_layer { act::tableItem("TablesItem B_Layername read in line"); }
  | d_handle { act::tableItem("TablesItem B_EntityHandle read in line"); }
  | d_control { act::tableItem("TablesItem B_EntityHandle read in line"); }
  | d_string { act::tableItem("TablesItem B_String read in line"); }
  | d_pointer { act::tableItem("TablesItem B_Hex read in line"); }
  ;

/* ---- BLOCKS ---- */

blocks: %empty | blocks block ;

block: GC_ENTITY KW_BLOCK { act::beginBlock(); } block_head { act::endBlockHead(); }
       entities GC_ENTITY KW_ENDBLK common { act::endBlock(); }
  ;

block_head: %empty | block_head block_group ;

block_group: d_handle | d_pointer | d_subclass | d_control | d_string
  | b_space | b_follow | b_ltscale | b_integer
  | b_layer { act::blockLayer(); }
  | b_linetype { act::blockString($1.code, $1.text); std::free($1.text); }
  | b_textstyle { act::blockString($1.code, $1.text); std::free($1.text); }
  | b_color { act::blockInt($1.code, $1.value); }
  | b_name { act::blockName($1.text); std::free($1.text); }
  | b_x { act::blockCoordinate($1.code, $1.value); }
  | b_y { act::blockCoordinate($1.code, $1.value); }
  | b_z { act::blockCoordinate($1.code, $1.value); }
  | b_visibility { act::blockInt($1.code, $1.value); }
  ;

/* ---- ENTITIES ---- */

/* An entity that breaks the grammar is dropped (logged once, by the
   entity's own error rule) and the groups up to the next 0 group are
   skipped: the entities after it, and the section's end, read as usual. */
entities: %empty | entities entity | entities error ;

/* The common groups fill the entity header. */
common: %empty | common common_group ;
common_group: d_handle | d_pointer | d_subclass | d_control
  | GC_FOLLOW int_value { act::setGroupCode($1); }
  | b_space { act::headerInt($1.code, $1.value); }
  | b_layer { act::headerLayer(); }
  | b_linetype { act::headerString($1.code, $1.text); std::free($1.text); }
  | b_color { act::headerInt($1.code, $1.value); }
  | b_ltscale { act::headerFloat($1.code, $1.value); }
  | b_visibility { act::headerInt($1.code, $1.value); }
  ;

/* Body groups handed to the record's setters. */
e_point: b_x { act::entityCoordinate($1.code, $1.value); }
  | b_y { act::entityCoordinate($1.code, $1.value); }
  | b_z { act::entityCoordinate($1.code, $1.value); }
  ;
e_thickness: b_thickness { act::entityFloat($1.code, $1.value); } ;
e_real: b_real { act::entityFloat($1.code, $1.value); } ;
e_angle: b_angle { act::entityFloat($1.code, $1.value); } ;
e_integer: b_integer { act::entityInt($1.code, $1.value); } ;
e_color: b_color { act::entityInt($1.code, $1.value); } ;
e_follow: b_follow { act::entityInt($1.code, $1.value); } ;
e_string: b_string { act::entityString($1.code, $1.text); std::free($1.text); } ;
e_name: b_name { act::entityString($1.code, $1.text); std::free($1.text); } ;
e_textstyle: b_textstyle { act::entityString($1.code, $1.text); std::free($1.text); } ;
e_hex: b_hex { act::entityString($1.code, $1.text); std::free($1.text); } ;

/* Common groups that come after the body has begun: the record takes them. */
late_group: late_other
  | b_color { act::lateInt($1.code, $1.value); }
  ;
late_other: b_layer { act::lateLayer(); }
  | b_linetype { std::free($1.text); }
  | b_ltscale
  | b_visibility { act::lateInt($1.code, $1.value); }
  | b_space
  ;

/* Extended data: dropped. */
xdata: %empty | xdata xdata_application ;
xdata_application: GC_XAPP name_value xdata_items { act::setGroupCode($1); std::free($2); } ;
xdata_items: %empty | xdata_items xdata_item ;
xdata_item: GC_XSTRING V_TEXT { std::free($2); }
  | GC_XCONTROL KW_OPEN_BRACE
  | GC_XCONTROL KW_CLOSE_BRACE
  | GC_XLAYER V_TEXT { std::free($2); }
  | GC_XBINARY V_TEXT { std::free($2); }
  | GC_HEX V_TEXT { std::free($2); }
  | GC_STRING V_TEXT { std::free($2); }
  | GC_FLOAT number
  | GC_INTEGER V_INTEGER
  | GC_INTEGER V_TEXT { std::free($2); }
  ;

entity: GC_ENTITY error { act::entityError(); }
  | GC_ENTITY KW_3DFACE { act::beginEntity(KW_3DFACE); } common face_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_3DSOLID { act::beginEntity(KW_3DSOLID); } common e_integer modeller_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_ACAD_PROXY_ENTITY { act::beginEntity(KW_ACAD_PROXY_ENTITY); } common e_integer proxy_groups xdata
      { act::endEntity(); }
  | GC_ENTITY KW_ARC { act::beginEntity(KW_ARC); } common arc_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_ATTDEF { act::beginEntity(KW_ATTDEF); } common attdef_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_ATTRIB { act::beginEntity(KW_ATTRIB); } common attrib_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_BODY { act::beginEntity(KW_BODY); } common e_integer modeller_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_CIRCLE { act::beginEntity(KW_CIRCLE); } common circle_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_DIMENSION { act::beginEntity(KW_DIMENSION); } common d_name dimension_groups xdata
      { act::endLoggedEntity("Entity DXFDimension read in line"); }
  | GC_ENTITY KW_ELLIPSE { act::beginEntity(KW_ELLIPSE); } common ellipse_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_HATCH { act::beginEntity(KW_HATCH); } common d_coordinate hatch_groups xdata
      { act::endLoggedEntity("Entity DXFHatch read in line"); }
  | GC_ENTITY KW_IMAGE { act::beginEntity(KW_IMAGE); } common e_integer image_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_INSERT { act::beginEntity(KW_INSERT); } common insert_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_LEADER { act::beginEntity(KW_LEADER); } common e_string leader_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_LINE { act::beginEntity(KW_LINE); } common line_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_LWPOLYLINE { act::beginEntity(KW_LWPOLYLINE); } common lwpolyline_groups xdata
      { act::endEntity(); }
  | GC_ENTITY KW_MLINE { act::beginEntity(KW_MLINE); } common e_name mline_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_MTEXT { act::beginEntity(KW_MTEXT); } common mtext_first mtext_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_OLEFRAME { act::beginEntity(KW_OLEFRAME); } common e_integer ole_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_OLE2FRAME { act::beginEntity(KW_OLE2FRAME); } common e_integer ole_groups xdata
      { act::endEntity(); }
  | GC_ENTITY KW_POINT { act::beginEntity(KW_POINT); } common point_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_POLYLINE { act::beginEntity(KW_POLYLINE); } common polyline_groups xdata
      { act::endEntity(); }
  | GC_ENTITY KW_RAY { act::beginEntity(KW_RAY); } common ray_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_REGION { act::beginEntity(KW_REGION); } common e_integer modeller_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_SEQEND { act::beginEntity(KW_SEQEND); } common xdata { act::endEntity(); }
  | GC_ENTITY KW_SHAPE { act::beginEntity(KW_SHAPE); } common shape_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_SOLID { act::beginEntity(KW_SOLID); } common solid_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_SPLINE { act::beginEntity(KW_SPLINE); } common spline_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_TEXT { act::beginEntity(KW_TEXT); } common text_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_TOLERANCE { act::beginEntity(KW_TOLERANCE); } common e_string ray_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_TRACE { act::beginEntity(KW_TRACE); } common line_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_VERTEX { act::beginEntity(KW_VERTEX); } common vertex_groups xdata { act::endEntity(); }
  | GC_ENTITY KW_VIEWPORT { act::beginEntity(KW_VIEWPORT); } common e_point viewport_groups xdata
      { act::endEntity(); }
  | GC_ENTITY KW_XLINE { act::beginEntity(KW_XLINE); } common ray_groups xdata { act::endEntity(); }
  ;

ray_groups: %empty | ray_groups ray_group ;
ray_group: e_point | late_group ;

modeller_groups: %empty | modeller_groups modeller_group ;
modeller_group: e_string | late_group ;

face_groups: %empty | face_groups face_group ;
face_group: d_name | b_thickness | e_point | e_integer | late_group ;

proxy_groups: %empty | proxy_groups proxy_group ;
proxy_group: e_integer | e_hex | late_group ;

arc_groups: %empty | arc_groups arc_group ;
arc_group: d_subclass | e_real | e_angle | e_thickness | e_point | late_group ;

circle_groups: %empty | circle_groups circle_group ;
circle_group: e_real | e_point | e_thickness | late_group ;

ellipse_groups: %empty | ellipse_groups ellipse_group ;
ellipse_group: e_real | e_point | late_group ;

attdef_groups: %empty | attdef_groups attdef_group ;
attdef_group: e_thickness | e_angle | e_real | e_string | e_name | e_textstyle | e_integer | e_point | d_subclass
  | late_group
  ;
attrib_groups: %empty | attrib_groups attrib_group ;
attrib_group: e_thickness | e_angle | e_real | e_string | e_textstyle | e_integer | e_point | d_name | d_subclass
  | late_group
  ;
text_groups: %empty | text_groups text_group ;
text_group: d_handle | e_color | e_string | e_thickness | e_real | e_angle | e_textstyle | e_integer | e_point
  | d_subclass | late_other
  ;

dimension_groups: %empty | dimension_groups dimension_group ;
dimension_group: d_string | d_coordinate | d_subclass | b_angle | b_real | b_integer | late_group ;

hatch_groups: %empty | hatch_groups hatch_group ;
hatch_group: d_coordinate | d_name | b_integer | b_real | b_angle | d_pointer | d_subclass | d_string
  | late_group
  ;

image_groups: %empty | image_groups image_group ;
image_group: e_point | e_integer | e_hex | late_group ;

insert_name: b_name { act::insertName($1.text); std::free($1.text); } ;
insert_groups: %empty | insert_groups insert_group ;
insert_group: insert_name | e_point | e_real | e_angle | e_integer | late_group ;

leader_groups: %empty | leader_groups leader_group ;
leader_group: e_integer | e_real | e_point | e_hex | late_group ;

line_groups: %empty | line_groups line_group ;
line_group: e_thickness | e_point | late_group ;

lwpolyline_groups: %empty | lwpolyline_groups lwpolyline_group ;
lwpolyline_group: e_integer | e_thickness | e_real | e_point | late_group ;

mline_groups: %empty | mline_groups mline_group ;
mline_group: e_hex | e_real | e_integer | e_point | late_group ;

/* A 102 group before the insertion point is skipped up to its closing
   1002 "}" pair. */
mtext_first: e_point
  | GC_CONTROL error GC_XCONTROL KW_CLOSE_BRACE
  ;
mtext_groups: %empty | mtext_groups mtext_group ;
mtext_group: e_real | e_integer | e_string | e_textstyle | e_angle | e_point | late_group ;

ole_groups: %empty | ole_groups ole_group ;
ole_group: e_integer | e_hex | e_string | e_point | late_group ;

point_groups: %empty | point_groups point_group ;
point_group: e_thickness | e_angle | e_point | late_group ;

polyline_groups: %empty | polyline_groups polyline_group ;
polyline_group: e_thickness | e_follow | e_real | e_integer | e_point | late_group ;

shape_groups: %empty | shape_groups shape_group ;
shape_group: e_thickness | e_real | e_angle | e_string | e_name | e_point | late_group ;

solid_groups: %empty | solid_groups solid_group ;
solid_group: e_thickness | e_point | b_angle | late_group ;

spline_groups: %empty | spline_groups spline_group ;
spline_group: e_integer | e_real | e_point | late_group ;

vertex_groups: %empty | vertex_groups vertex_group ;
vertex_group: e_thickness | e_real | e_integer | e_point | e_angle | late_group ;

viewport_groups: %empty | viewport_groups viewport_group ;
viewport_group: e_real | e_integer | late_group ;

/* ---- OBJECTS ---- */

objects: %empty
  | objects object
  | objects error
  ;

object: GC_ENTITY object_kind object_groups ;
object_kind: KW_DICTIONARY | KW_XRECORD | KW_MLINESTYLE | V_TEXT { std::free($1); } ;
object_groups: %empty | object_groups object_group ;
object_group: d_handle | d_subclass | d_string | d_pointer | d_name | b_integer | b_color | b_angle | b_real
  | d_linetype | d_control
  | GC_CONTROL error
  ;

%%

int yylex() {
  act::TokenValue value;
  const int token = act::nextToken(&value);
  if (token >= GC_STRING && token <= GC_XBINARY) yylval.code = value.code;
  else if (token == V_INTEGER) yylval.integer = value.integer;
  else if (token == V_REAL) yylval.real = value.real;
  else if (token == V_TEXT || token == V_VARIABLE) yylval.text = value.text;
  return token;
}

void yyerror(const char* message) { act::syntaxError(message); }

// The scanner's token numbers are the grammar's.
static_assert(int(GC_STRING) == dxfio::GC_STRING && int(GC_XBINARY) == dxfio::GC_XBINARY);
static_assert(int(V_INTEGER) == dxfio::V_INTEGER && int(V_TEXT) == dxfio::V_TEXT);
static_assert(int(KW_SECTION) == dxfio::KW_SECTION && int(KW_ENTITIES) == dxfio::KW_ENTITIES);
static_assert(int(KW_LINE) == dxfio::KW_LINE && int(KW_MLINESTYLE) == dxfio::KW_MLINESTYLE);
