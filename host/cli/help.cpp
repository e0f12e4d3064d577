// kyrel's help texts: the general help and each command's.
#include <cstdio>
#include <string>

#include "cli.h"
#include "kyrelhost/plugins.h"
#include "kyrelhost/render.h"
#include "kyrelhost/samples.h"

namespace kyrelcli {

// Prints the program's usage texts to a stream the caller picks, built around one table of
// commands. findCommand looks a name up in kCommands, generalHelp walks the whole table, and
// commandHelp takes one entry, prints its synopsis and adds the text of the branch that matches
// its name. Option lines that commands share come from small helpers, which ask the host library
// for the plug-in folder and the sample scenes while printing. Write errors are not looked at
// here; commandLine checks standard output once the command is done.
std::string sampleNames() {
  std::string s;
  for (const auto& sample : kyrelhost::sampleScenes()) {
    if (!s.empty()) s += ' ';
    s += sample.name;
  }
  return s;
}

namespace {

// The names of the render styles, blank-separated.
std::string styleNames() {
  std::string s;
  // The parentheses matter: + binds tighter than ?:, so without them the first pass would add only
  // the empty string and s would stay empty. Names a and b give "a b", with no blank at either
  // end.
  for (const std::string& name : kyrelhost::renderStyleNames()) s += (s.empty() ? "" : " ") + name;
  return s;
}

// Every command, in the order the general help lists them.
constexpr CommandSynopsis kCommands[] = {
    {"selftest", "kyrel selftest", "bind the kernel, raise a fatal error inside a tool and show it caught"},
    {"tools", "kyrel tools [--quiet] [--plugins DIR]", "list the plug-in tools: what each does, its names, its extension"},
    {"export", "kyrel export [--tool NAME] [--sample NAME] [--yes] [--quiet] [--plugins DIR] [--] OUTPUT",
     "write a built-in sample scene to OUTPUT with an export plug-in"},
    {"convert", "kyrel convert [--tool NAME] [--yes] [--quiet] [--plugins DIR] [--] INPUT OUTPUT",
     "read INPUT and write what it read to OUTPUT with an export plug-in"},
    {"render",
     "kyrel render [--sample NAME] [--size WxH] [--oversample N] [--style NAME]\n"
     "             [--quiet] [--plugins DIR] [--] [INPUT] OUTPUT",
     "render a sample scene or the scene of INPUT into a picture"},
    {"print", "kyrel print [--driver NAME] [--sample NAME] [--quiet] [--plugins DIR] [--] [INPUT] OUTPUT",
     "draw a sample scene's or INPUT's view into OUTPUT with a driver plug-in"},
};

// The options several commands share, one help line each.
void pluginsOptionHelp(FILE* out) {
  std::fprintf(out,
               "  --plugins DIR  the plug-in directory; without it $KYREL_PLUGIN_PATH,\n"
               "                 else %s\n",
               kyrelhost::pluginDirectory().c_str());
}
void sampleOptionHelp(FILE* out) {
  // The default is chooseSource's rule: with neither --sample nor INPUT it takes
  // sampleScenes().front(), so reordering the scenes changes it.
  std::fprintf(out, "  --sample NAME  the built-in scene, the first by default:\n");
  for (const auto& sample : kyrelhost::sampleScenes())
    std::fprintf(out, "                   %-11s %s\n", sample.name, sample.description);
}
// The options every command that reads or writes scenes ends with, then
// its exit status.
void closingHelp(FILE* out, const char* exitStatus) {
  std::fprintf(out,
               "  --quiet        no progress and no notes on skipped plug-in files; the\n"
               "                 files written are still listed on standard output\n");
  pluginsOptionHelp(out);
  // exitStatus brings its own closing newline. This also ends the option list, so a command's own
  // options must be printed before closingHelp is called.
  std::fprintf(out, "  --             end of the options\n\nexit status: %s", exitStatus);
}
// The option is padded to 14 characters, so with two blanks before it and one after, its text
// starts after 17 columns, level with the lines spelled out by hand: "--driver NAME" has 13
// characters and gets one blank of padding.
void toolOptionHelp(FILE* out, const char* option, const char* kind) {
  std::fprintf(out,
               "  %-14s the %s, by library or declared name ('kyrel\n"
               "                 tools'); without it OUTPUT's extension picks it (any case)\n",
               option, kind);
}
// Ends in a newline, and the texts that insert it go on with another, which makes the blank line
// before "options:". It is passed as an argument for %s, so a percent sign in it would print as it
// stands.
constexpr char kOutputRules[] =
    "OUTPUT is replaced only by a complete new file; a directory, device, FIFO,\n"
    "socket, a file that may not be written, the INPUT itself or a file the\n"
    "import read beside it is refused.\n";

}  // namespace

const CommandSynopsis* findCommand(const std::string& name) {
  // The match is exact and minds case. The pointer leads into kCommands, which lasts as long as
  // the program, so callers may keep it.
  for (const CommandSynopsis& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

void generalHelp(FILE* out) {
  std::fprintf(out, "usage: kyrel [--plugins DIR] <command> [options]\n\ncommands:\n");
  for (const CommandSynopsis& c : kCommands) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
  std::fprintf(out, "\n");
  // A synopsis may hold its own line break and indent, as render's does, so its second line begins
  // at the same column here as after "usage: " in commandHelp.
  for (const CommandSynopsis& c : kCommands) std::fprintf(out, "  %s\n", c.synopsis);
  std::fprintf(out,
               "\n"
               "options:\n"
               "  --help         show this text; 'kyrel COMMAND --help' shows a command's\n"
               "                 options and exit status\n"
               "  --version      show the version\n"
               "  --plugins DIR  the plug-in directory of the commands that load plug-ins,\n"
               "                 before the command or among its options (once);\n"
               "                 without it $KYREL_PLUGIN_PATH, else\n"
               "                 %s\n"
               "\n"
               "Plug-ins keep their preference files in $KYREL_HOME, else in\n"
               "~/.config/kyrel (made when missing); where that folder cannot be\n"
               "made they take their defaults and keep none, which is said once.\n",
               kyrelhost::pluginDirectory().c_str());
}

// The branch is chosen by name; an entry added to kCommands without a branch here would show its
// usage line and nothing more.
void commandHelp(const CommandSynopsis& c, FILE* out) {
  std::fprintf(out, "usage: %s\n\n", c.synopsis);
  const std::string name = c.name;
  if (name == "selftest") {
    std::fprintf(out,
                 "Binds the kernel, allocates inside a tool, raises the out-of-memory path\n"
                 "and shows it caught.\n\n"
                 "exit status: 0 every check passed, 1 a check failed, 2 usage error\n");
  } else if (name == "tools") {
    std::fprintf(out,
                 "Lists the plug-in tools: what each does (import, export, driver, grab),\n"
                 "its library name, declared name and extension, and the plug-in's own\n"
                 "display name; names each file of the folder it skipped, and why.\n\n"
                 "options:\n"
                 "  --quiet        no notes on skipped plug-in files\n");
    pluginsOptionHelp(out);
    std::fprintf(out, "\nexit status: 0 listed, 2 usage error or a folder that cannot be read\n");
  } else if (name == "export") {
    std::fprintf(out,
                 "Writes a built-in sample scene to OUTPUT with an export plug-in and lists\n"
                 "the files the run created or replaced (in OUTPUT's directory and the\n"
                 "directories directly in it) on standard output.\n%s\noptions:\n",
                 kOutputRules);
    toolOptionHelp(out, "--tool NAME", "export plug-in");
    sampleOptionHelp(out);
    std::fprintf(out,
                 "  --yes          answer the tool's questions \"yes\" (else \"no\": an export\n"
                 "                 declined writes nothing)\n");
    closingHelp(out, "0 written, 1 export refused, failed or declined, 2 usage error\n");
  } else if (name == "convert") {
    // The .vrml and .iges aliases repeat kExtensionAliases in shared.cpp by hand, and the .gz
    // forms follow importExtension, which reads scene.wrl.gz as .wrl.
    std::fprintf(out,
                 "Reads INPUT with the import plug-in of its extension (any case; .vrml as\n"
                 ".wrl, .iges as .igs, NAME.wrl.gz and NAME.iv.gz compressed) and writes what\n"
                 "it read to OUTPUT with an export plug-in, listing the files as export does.\n"
                 "An IGES file is scaled from its unit to the scene's (inches), which\n"
                 "unitless outputs such as STL and OBJ keep.\n"
                 "%s\noptions:\n",
                 kOutputRules);
    toolOptionHelp(out, "--tool NAME", "export plug-in");
    std::fprintf(out, "  --yes          answer the tools' questions \"yes\" (else \"no\")\n");
    closingHelp(out, "0 written, 1 read or write failed (or nothing read), 2 usage\n"
                     "error (no plug-in for an extension, OUTPUT is INPUT)\n");
  } else if (name == "render") {
    // The extensions are written out by hand and must match kPictureExtensions in render.cpp,
    // which decides what is accepted.
    std::fprintf(out,
                 "Renders a built-in sample scene, or the scene read from INPUT as convert\n"
                 "reads it, as its view shows it, into the picture OUTPUT (.bmp, .tif,\n"
                 ".tiff, .pct, .pict, .tga; any case); prints the file written.\n%s\noptions:\n",
                 kOutputRules);
    sampleOptionHelp(out);
    // The limits come from the constants that pictureSettings checks against, so they follow a
    // change there; the default size 640x480 is plain text and does not.
    std::fprintf(out,
                 "  --size WxH     pixels, %d to %d each (640x480)\n"
                 "  --oversample N samples per pixel side, 1 to %d (1: none, every edge\n"
                 "                 stair-stepped; 3 smooths them)\n"
                 "  --style NAME   draw every shape with a render style: %s\n",
                 kyrelhost::kMinPictureSide, kyrelhost::kMaxPictureSide, kyrelhost::kMaxOversample,
                 styleNames().c_str());
    // Status 2 also covers an OUTPUT that the import turns out to have read, which render finds
    // only after the scene is loaded.
    closingHelp(out, "0 written, 1 read or render failed, 2 usage error\n");
  } else if (name == "print") {
    std::fprintf(out,
                 "Draws a built-in sample scene's view, or that of the scene read from\n"
                 "INPUT as convert reads it, into OUTPUT with a driver plug-in, as the\n"
                 "host's print road does; prints the file written.\n%s\noptions:\n",
                 kOutputRules);
    toolOptionHelp(out, "--driver NAME", "driver plug-in");
    sampleOptionHelp(out);
    closingHelp(out, "0 written, 1 read or print failed, 2 usage error\n");
  }
}

}  // namespace kyrelcli
