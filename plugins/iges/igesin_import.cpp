// The import road: the reader's exit leaves as IGESReadError and ends in
// translateFile, never past the plug-in's entry.
#include <new>
#include <string>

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

}  // namespace

void igesThrowReadError(int) { throw IGESReadError{}; }

int igesReadAndConvert(const char* path, std::string* solidsOnly, std::string* solidsLeftOut) {
  iges::igesRegisterClasses();
  FileObject file;
  const iges::IgesFileClass& cls = iges::fileClass(file.get());
  cls.init(file.get(), path, "");
  if (cls.read(file.get()) != 0 || cls.convert(file.get()) != 0) return 0;
  if (solidsOnly) *solidsOnly = iges::igesSolidsOnly(file.get());
  if (solidsLeftOut) {
    *solidsLeftOut = iges::igesSolidsLeftOut(file.get());
    if (const std::string annotations = iges::igesAnnotationsLeftOut(file.get()); !annotations.empty())
      *solidsLeftOut += (solidsLeftOut->empty() ? "" : "\n") + annotations;
  }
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
    if (!igesReadAndConvert(path, &solidsOnly_, &solidsLeftOut_)) throw IGESReadError{};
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
  if (solidsLeftOut_.empty()) return true;
  const std::string said = errGetLongError();
  const char* between = said.empty() ? "" : builtNothing() ? ", and " : "\n";
  errSetStrError((said + between + solidsLeftOut_).c_str());
  return true;
}

bool igesImportFile(const char* path) {
  IgesImport importer;
  return importer.import(path);
}
