// What `kyrel convert` says of a file it cannot take whole: a file cut
// short by its end fails naming what was cut and writes nothing (or, where
// the format promises no length, keeps what was read and says so); a file
// that gives nothing says what it held; a file of another dialect is named.
// Each input is cut in the test from a file kept with the plug-ins' tests.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "convert_fixture.h"

namespace convertest {
namespace {

std::string kept(const std::string& path) { return exporttest::readFile(path); }

// The text up to the end of the line the marker's occurrence after `from`
// ends in.
std::string upToLineAfter(const std::string& text, const std::string& marker, size_t from) {
  const size_t at = text.find(marker, from);
  return text.substr(0, text.find('\n', at) + 1);
}

// The bytes as one gzip member.
std::string gzipped(const std::string& bytes) {
  z_stream z{};
  // 16 + the largest window: a gzip header.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
  std::string out(deflateBound(&z, uLong(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const bool whole = deflate(&z, Z_FINISH) == Z_STREAM_END;
  out.resize(z.total_out);
  deflateEnd(&z);
  return whole ? out : "";
}

// The bytes as one bzip2 stream.
std::string bzipped(const std::string& bytes) {
  // bzip2's bound on the growth of incompressible bytes.
  std::string out(bytes.size() + bytes.size() / 100 + 600, '\0');
  auto length = unsigned(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(bytes.data()), unsigned(bytes.size()), 9, 0,
                               0) != BZ_OK)
    return "";
  out.resize(length);
  return out;
}

struct Refusal {
  const char* name;
  const char* input;  // written in the test's folder, converted to out.obj
  std::string bytes;
  int status;
  const char* says;  // in standard error
};

std::vector<Refusal> refusals() {
  const std::string cube = kept(STLX_TEST_DATA "/corpus/20mm-xyz-cube.stl");
  const std::string bodies = kept(STLX_TEST_DATA "/corpus/multibody.stl");
  const std::string drawing = kept(DXFIO_TEST_DATA "/corpus/ae.r2000a.dxf");
  const std::string line = kept(IGES_TEST_DATA "/corpus/occt/bug24012_line.igs");
  const std::string squares = kept(OBJX_TEST_DATA "/corpus/smoothing-group-two-squares.obj");
  const std::string fan = kept(VRMLIO_TEST_DATA "/corpus/vrml2/coin/fan-in.wrl");
  const std::string view = kept(KYREL_PRINT_DATA "/sample_view.ai");
  const std::string temple = kept(IVX_TEST_DATA "/corpus/sgi/temple-binary.iv");
  return {
      // Truncated files.
      {"binary STL cut inside its facets", "t.stl", cube.substr(0, 5000), 1,
       "the file ends after 98 of the 260 facets its binary header promises"},
      {"ASCII STL cut between facets", "a.stl", upToLineAfter(bodies, "endfacet", bodies.size() / 2), 0,
       "kyrel: note: the file ends early, without its last solid's 'endsolid'"},
      {"ASCII STL cut inside a keyword", "k.stl", bodies.substr(0, bodies.find("endloop", bodies.size() / 2) + 4), 1,
       "inside the word 'endl' of a facet or its solid's end: it is cut short"},
      {"ASCII STL cut inside a facet", "f.stl", bodies.substr(0, bodies.find("vertex", bodies.size() / 2) + 7), 1,
       "inside a facet or its solid's end: it is cut short"},
      {"DXF cut inside its entities", "d.dxf", drawing.substr(0, drawing.find("ENTITIES") + 2000), 1,
       "the file ends inside its ENTITIES section, without its ENDSEC and EOF"},
      {"IGES cut inside a line", "i.igs", line.substr(0, 1500), 1, "before its T line: it is cut short"},
      {"IGES cut at a line end", "j.igs", upToLineAfter(line, "P0000011", 0), 1, "before its T line: it is cut short"},
      {"OBJ cut inside a face", "o.obj", squares.substr(0, squares.rfind("f 4//4") + 8), 1,
       "the file ends inside its last statement, \"f 4//4 3\""},
      {"VRML cut inside a field", "v.wrl", fan.substr(0, fan.find("diffuseColor 1 0") + 16), 1,
       "the file ends inside a statement, it is cut short"},
      {"Illustrator cut inside its paths", "c.ai", view.substr(0, view.size() / 2), 1,
       "before its trailer (%%Trailer or %%EOF): it is cut short"},
      // Cut inside a list of values: the count before it is more than the
      // rest of the file holds.
      {"binary Inventor cut inside its nodes", "t.iv", temple.substr(0, temple.size() / 4), 1,
       "it is cut short or damaged: the count 1788 of field \"vertex\" exceeds what the rest of the file holds"},
      // Nothing to convert: what was found.
      {"empty binary STL", "e.stl", kept(STLX_TEST_DATA "/corpus/stl_empty_bin.stl"), 1,
       "holds nothing to convert: 1 solid without a facet"},
      {"DXF of a text only", "x.dxf", "0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\nHi\n0\nENDSEC\n0\nEOF\n",
       1, "holds nothing to convert: its entities give no geometry: 1 TEXT"},
      // trimesh's face_in_group_name.obj: the "f" is a word of the group's name.
      {"OBJ of one vertex in a group named like a face", "g.obj",
       "g An f Three Other Things\nv 388.018188 778.077576 347.121552", 1,
       "holds nothing to convert: it holds 1 vertex, 0 faces, 0 lines, 0 point statements"},
      {"IGES of three points", "p.igs", kept(IGES_TEST_DATA "/corpus/occt/bug27069_points-with-comments.igs"), 1,
       "holds nothing to convert: it holds only 3 point sets, which are not imported"},
      {"IGES of a B-rep solid", "b.igs", kept(IGES_TEST_DATA "/brep_only.igs"), 1,
       "holds nothing to convert: it holds only solid-model entities (types 186, 502, 504, 508, 510, 514), which "
       "are not imported"},
      // Misleading messages.
      {"text named .stl", "s.stl", "just some words\n", 1, "syntax error at line 1"},
      {"VRML 97 with a byte-order mark", "b.wrl", "\xEF\xBB\xBF" + fan, 0, ""},
      {"gzip inside gzip", "z.wrl", gzipped(gzipped(fan)), 1,
       "the gzip data holds compressed data again (gzip), not a scene"},
      {"Illustrator of another dialect", "n.ai", kept(KYREL_PRINT_DATA "/illu10_no_preview.eps"), 1,
       "the file is an Illustrator 16.0.3 document written by \"Adobe Illustrator(R) 16.0\", and its header has no "
       "Illustrator 3 end: only the paths of Illustrator 3 documents are read"},
  };
}

class Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Refusals, SayWhatWasCutOrFound) {
  const Refusal& r = GetParam();
  exporttest::TempDir dir;
  writeBytes(dir.path(r.input), r.bytes);
  const auto run = convert(dir, std::string(r.input) + " out.obj");
  EXPECT_EQ(run.status, r.status) << run.err;
  EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  // The scene writer holds no texts of the readers' own numbers.
  EXPECT_EQ(run.err.find("wrPrintErrorMsg"), std::string::npos) << run.err;
  EXPECT_EQ(std::filesystem::exists(dir.path("out.obj")), r.status == 0);
}

INSTANTIATE_TEST_SUITE_P(Files, Refusals, testing::ValuesIn(refusals()),
                         [](const testing::TestParamInfo<Refusal>& i) {
                           std::string name = i.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Compressed scenes of several members or streams, as parallel
// compressors write them: every stream is read, as `gzip -dc` and `bzip2
// -dc` give the text, and zeros after the last one are passed over as gzip
// passes them; other bytes there are damage, and a file that ends inside a
// stream is cut short.
TEST(ConvertCompressed, EveryStreamAsTheToolsReadIt) {
  const std::string first = "#Inventor V2.1 ascii\nSeparator { Cube {} }\n";
  const std::string second = "Separator { Translation { translation 3 0 0 } Cube {} }\n";
  const std::string zeros(16, '\0');
  const std::string gz = gzipped(first) + gzipped(second), bz = bzipped(first) + bzipped(second);
  const struct {
    const char* name;
    std::string bytes;
    const char* tool;  // the outside reader of a file that converts
    std::string says;  // empty: converts
  } rows[] = {
      {"two gzip members", gz, "gzip", ""},
      {"two bzip2 streams", bz, "bzip2", ""},
      {"gzip members and zeros", gz + zeros, "gzip", ""},
      {"bzip2 streams and zeros", bz + zeros, "bzip2", ""},
      {"gzip member and other bytes", gzipped(first) + "garbage", "",
       "the gzip data is damaged: the 7 bytes after member 1 are neither another member nor zeros"},
      {"bzip2 stream, zeros and a stream", bzipped(first) + zeros + bzipped(second), "",
       "the bzip2 data is damaged: the " + std::to_string(zeros.size() + bzipped(second).size()) +
           " bytes after stream 1 are neither another stream nor zeros"},
      {"bzip2 cut inside its second stream", bz.substr(0, bz.size() - 4), "",
       "the file ends inside its bzip2 data (stream 2): it is cut short"},
      {"gzip cut inside its first member", gz.substr(0, gzipped(first).size() - 4), "",
       "the file ends inside its gzip data (member 1): it is cut short"},
      {"gzip ending in the first byte of a member", gzipped(first) + "\x1f", "",
       "the file ends inside its gzip data (member 2): it is cut short"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    exporttest::TempDir dir;
    writeBytes(dir.path("packed.iv"), row.bytes);
    const auto run = convert(dir, "packed.iv packed.stl");
    if (!row.says.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir.path("packed.stl")));
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string unpack = std::string(row.tool) + " -dc '" + dir.path("packed.iv") + "' > '" +
                               dir.path("plain.iv") + "'";
    ASSERT_EQ(exporttest::runCommand(unpack).status, 0);
    ASSERT_EQ(convert(dir, "plain.iv plain.stl").status, 0);
    const Figures packed = assimpFigures(dir.path("packed.stl")), plain = assimpFigures(dir.path("plain.stl"));
    ASSERT_TRUE(packed.read) << packed.says;
    EXPECT_EQ(packed.triangles, plain.triangles);
    EXPECT_EQ(packed.triangles, 24);
    EXPECT_EQ(exporttest::readFile(dir.path("packed.stl")), exporttest::readFile(dir.path("plain.stl")));
  }
}

size_t statements(const std::string& obj, const std::string& keyword) {
  size_t n = 0;
  for (size_t at = 0; (at = obj.find("\n" + keyword + " ", at)) != std::string::npos; ++at) ++n;
  return n;
}

// A polyline whose vertex coordinate is no number is dropped alone: the
// line and the arc after it still arrive.
TEST(ConvertSkips, AMalformedDxfPolylineOnly) {
  exporttest::TempDir dir;
  const auto pairs = [](std::initializer_list<const char*> items) {
    std::string text;
    for (const char* item : items) text += std::string(item) + "\n";
    return text;
  };
  writeBytes(dir.path("p.dxf"),
             pairs({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0", "10", "0", "20", "0", "30", "0", "11", "1",
                    "21", "0", "31", "0", "0", "POLYLINE", "8", "0", "66", "1", "10", "0", "20", "0", "30", "abc", "0",
                    "VERTEX", "8", "0", "10", "0", "20", "0", "30", "0", "0", "VERTEX", "8", "0", "10", "1", "20", "1",
                    "30", "0", "0", "SEQEND", "0", "LINE", "8", "0", "10", "0", "20", "1", "30", "0", "11", "1", "21",
                    "1", "31", "0", "0", "ARC", "8", "0", "10", "0", "20", "0", "30", "0", "40", "1", "50", "0", "51",
                    "90", "0", "ENDSEC", "0", "EOF"}));
  const auto run = convert(dir, "p.dxf out.obj");
  ASSERT_EQ(run.status, 0) << run.err;
  // Two lines and the arc's segments.
  EXPECT_GT(statements(exporttest::readFile(dir.path("out.obj")), "l"), 2u);
}

// Ghostscript's converter writes an Illustrator 3 document whose header
// ends with "[] 0 d": its two paths arrive.
TEST(ConvertReads, GhostscriptsIllustratorFiles) {
  exporttest::TempDir dir;
  writeBytes(dir.path("in.ps"),
             "%!PS\nnewpath 100 100 moveto 200 100 lineto 200 200 lineto closepath fill\n"
             "newpath 300 300 moveto 350 400 400 300 450 350 curveto stroke\nshowpage\n");
  const std::string gs = "cd '" + dir.path("") + "' && gs -q -dNODISPLAY -dNOSAFER -dBATCH ps2ai.ps in.ps > g.ai";
  ASSERT_EQ(std::system(gs.c_str()), 0);
  const auto run = convert(dir, "g.ai out.obj");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(statements(exporttest::readFile(dir.path("out.obj")), "l"), 2u);
}

// Every texture an import leaves out gets its own note.
TEST(ConvertNotes, EveryMissingTexture) {
  exporttest::TempDir dir;
  std::string mtl, obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n";
  constexpr int kTextures = 5;
  for (int i = 0; i < kTextures; ++i) {
    const std::string name = 'm' + std::to_string(i);
    mtl += "newmtl " + name + "\nmap_Kd " + name + ".png\n";
    obj += "g part" + std::to_string(i) + "\nusemtl " + name + "\nf 1/1 2/2 3/3\n";
  }
  writeBytes(dir.path("m.mtl"), mtl);
  writeBytes(dir.path("t.obj"), obj);
  const auto run = convert(dir, "t.obj out.stl");
  ASSERT_EQ(run.status, 0) << run.err;
  for (int i = 0; i < kTextures; ++i)
    EXPECT_NE(run.err.find("kyrel: note: the texture m" + std::to_string(i) + ".png is left out"), std::string::npos)
        << run.err;
  // Named as INPUT names its folder: here, by none.
  EXPECT_EQ(run.err.find(dir.path("")), std::string::npos) << run.err;
}

// A texture that is a folder or a link that loops is left out with a note
// on every road that maps textures.
TEST(ConvertNotes, ATextureThatIsAFolderOrALinkLoop) {
  exporttest::TempDir dir;
  std::filesystem::create_directory(dir.path("folder"));
  std::filesystem::create_symlink("loop2", dir.path("loop1"));
  std::filesystem::create_symlink("loop1", dir.path("loop2"));
  const std::string triangle = "Coordinate3 { point [0 0 0, 1 0 0, 0 1 0] } TextureCoordinate2 { point [0 0, 1 0, 0 1] }"
                               " IndexedFaceSet { coordIndex [0 1 2 -1] textureCoordIndex [0 1 2 -1] }";
  const auto vrml = [](const char* texture) {
    return std::string("Shape { appearance Appearance { texture ImageTexture { url \"") + texture +
           "\" } } geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2 -1]"
           " texCoord TextureCoordinate { point [0 0, 1 0, 0 1] } texCoordIndex [0 1 2 -1] } }\n";
  };
  writeBytes(dir.path("t.iv"), "#Inventor V2.1 ascii\nSeparator { Separator { Texture2 { filename \"folder\" } " +
                                   triangle + " } Separator { Texture2 { filename \"loop1\" } " + triangle + " } }\n");
  writeBytes(dir.path("t.wrl"), "#VRML V2.0 utf8\n" + vrml("folder") + vrml("loop1"));
  writeBytes(dir.path("t.obj"), "mtllib t.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                "usemtl a\nf 1/1 2/2 3/3\nusemtl b\nf 1/1 2/2 3/3\n");
  writeBytes(dir.path("t.mtl"), "newmtl a\nmap_Kd folder\nnewmtl b\nmap_Kd loop1\n");
  for (const char* input : {"t.iv", "t.wrl", "t.obj"}) {
    const auto run = convert(dir, std::string(input) + " out.stl");
    ASSERT_EQ(run.status, 0) << input << ": " << run.err;
    for (const char* texture : {"folder", "loop1"})
      EXPECT_NE(run.err.find(std::string("kyrel: note: the texture ") + texture + " is left out: "), std::string::npos)
          << input << ": " << run.err;
  }
}

// Coin's own warnings on what a file holds reach standard error as the
// import's notes, once each, not raw.
TEST(ConvertNotes, CoinsWarnings) {
  exporttest::TempDir dir;
  writeBytes(dir.path("p.iv"), "#Inventor V2.1 ascii\nSeparator { ProfileCoordinate2 { point [0 0, 1 1] }"
                               " LinearProfile { index [0 5] } Text3 { string \"AB\" parts ALL } }\n");
  const auto run = convert(dir, "p.iv out.stl");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string note = "kyrel: note: Coin warning in SoLinearProfile::getVertices(): Illegal profile coordinate";
  const size_t at = run.err.find(note);
  EXPECT_NE(at, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(note, at + 1), std::string::npos) << run.err;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("kyrel: ", 0), 0u) << line;
}

}  // namespace
}  // namespace convertest
