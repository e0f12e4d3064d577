// The import road: the reader's exit leaves as IGESReadError and ends in
// translateFile, never past the plug-in's entry.
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "geokern/memory.h"
#include "geokern/messages.h"
#include "iges/iges_file.h"
#include "iges/iges_messages.h"
#include "iges/igesin.h"
#include "kyrelplugin/empty_file.h"
#include "sgbridge/writer.h"

namespace {

// Destroys the file object on every way out.
class FileObject {
 public:
  FileObject() : file_(iges::igesCloneAs(iges::gIgesFilePrototype)) {}
  ~FileObject() { iges::igesDestroy(file_); }
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;
  iges::IgesFile* get() const { return file_; }

 private:
  iges::IgesFile* file_;
};

std::string joined(const std::vector<std::string>& notes, const char* between) {
  std::string all;
  for (const std::string& note : notes) all += (all.empty() ? "" : between) + note;
  return all;
}

}  // namespace

void igesThrowReadError(int) { throw IGESReadError{}; }

int igesReadAndConvert(const char* path, std::string* nothing, std::vector<std::string>* leftOut) {
  iges::igesRegisterClasses();
  FileObject file;
  const iges::IgesFileClass& cls = iges::fileClass(file.get());
  cls.init(file.get(), path, "");
  if (cls.read(file.get()) != 0 || cls.convert(file.get()) != 0) return 0;
  std::string why = iges::igesSolidsOnly(file.get());
  std::vector<std::string> notes;
  if (why.empty()) {
    notes = iges::igesLeftOut(file.get());
    if (iges::igesOnlyLeftOut(file.get())) {
      why = "it holds only " + joined(notes, ", and ");
      notes.clear();
    }
  }
  if (nothing) *nothing = why;
  if (leftOut) *leftOut = std::move(notes);
  cls.finish(file.get());
  return 1;
}

const char* IgesImport::translateFile(const char* path) {
  // Only the line ends between records are passed over: a space is a
  // column of a fixed 80-column card, so a file of spaces holds cards
  // (without their section letter) and is read, and said wrong, as such.
  if (kyrelplugin::holdsOnlyBlanks(path, "\r\n")) {
    kyrelplugin::refuseEmptyFile(path);
    return nullptr;
  }
  iges::igesSetExitHook(igesThrowReadError);
  iges::igesClearEndingText();
  wrBeginScene();
  wrBeginProduct(path);
  try {
    if (!igesReadAndConvert(path, &nothingHeld_, &leftOut_)) throw IGESReadError{};
  } catch (const IGESReadError&) {
    const std::string& text = iges::igesEndingText();
    errSetStrError(text.empty() ? "the IGES reader stopped" : text.c_str());
    return nullptr;
  } catch (const std::bad_alloc&) {
    errSetError(::kMsgOutOfMemory);
    return nullptr;
  }
  wrEndProduct();
  return wrEndScene();
}

bool IgesImport::import(const char* path) {
  if (!Sgbridge::import(path)) return false;
  if (leftOut_.empty()) return true;
  const std::string said = errGetLongError();
  // After the reason a file gave nothing, the notes continue its sentence.
  const char* between = builtNothing() ? ", and " : "\n";
  errSetStrError((said + (said.empty() ? "" : between) + joined(leftOut_, between)).c_str());
  return true;
}

bool igesImportFile(const char* path) {
  IgesImport importer;
  return importer.import(path);
}
