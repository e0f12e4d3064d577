// The rules of the scene checks that hold for a value wherever it comes
// from: the text check's tokens and the binary scan's records alike.
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <Inventor/SoInput.h>
#include <Inventor/SoType.h>
#include <Inventor/lists/SbStringList.h>

#include "sgbridge/class_fields.h"
#include "sgbridge/so_to_j3d_action.h"

namespace {

// A name quoted in a reason is cut to this many bytes.
constexpr size_t kShownNameBytes = 48;

std::string shown(std::string_view name) {
  return name.size() <= kShownNameBytes ? std::string(name) : std::string(name.substr(0, kShownNameBytes)) + "...";
}

// The fields that name files, and the places Coin looks for one: the name
// as given, and in each of SoInput's directories the name and its last
// part, directly and in these folders.
constexpr std::string_view kFileFields[] = {"filename", "filenames", "url"};
constexpr const char* kImageFolders[] = {"", "texture/", "textures/", "images/", "pics/", "pictures/"};

// Something other than a regular file or a folder (which Coin's image
// reading refuses at once) stands at the path.
bool isSpecialFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool namesSpecialFile(const std::string& name) {
  if (name.empty()) return false;
  std::vector<std::string> names{name};
  if (const size_t cut = name.find_last_of("/\\"); cut != std::string::npos && cut + 1 < name.size())
    names.push_back(name.substr(cut + 1));
  const SbStringList& directories = SoInput::getDirectories();
  for (const std::string& n : names) {
    if (isSpecialFile(n)) return true;
    if (n[0] == '/') continue;
    for (int i = 0; i < directories.getLength(); ++i)
      for (const char* folder : kImageFolders)
        if (isSpecialFile(std::string(directories[i]->getString()) + "/" + folder + n)) return true;
  }
  return false;
}

}  // namespace

bool SoToJ3DAction::namesFiles(std::string_view field) {
  return std::find(std::begin(kFileFields), std::end(kFileFields), field) != std::end(kFileFields);
}

std::string SoToJ3DAction::fileRefusal(const std::string& name) {
  return namesSpecialFile(name) ? "the file \"" + name + "\" is not a regular file" : std::string();
}

std::string SoToJ3DAction::declaredFieldRefusal(const SoType& type, std::string_view field) {
  if (!sgbridge::addsFieldToClass(type, field)) return {};
  return "a field " + shown(field) + " declared on a node of a type Coin defines without it";
}
