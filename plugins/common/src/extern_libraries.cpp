#include "extern_libraries.h"

#include <sys/stat.h>

#include <Inventor/SbString.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/misc/SoProto.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>

#include "geokern/memory.h"
#include "geokern/messages.h"
#include "kyrelplatform/input_file.h"
#include "kyrelplugin/compressed_text.h"
#include "last_error.h"
#include "sgbridge/coin_read_keeper.h"
#include "sgbridge/scene_bytes.h"
#include "sgbridge/shown_name.h"
#include "sgbridge/so_to_j3d_action.h"

namespace scenefile {

namespace {

namespace bytes = sgbridge::bytes;

// ---- The statements ------------------------------------------------------------------

// The words, strings and brackets of a VRML 2 text (Coin reads prototypes
// in no other), by Coin's byte classes: commas are blanks, '#' outside a
// string starts a comment, a NUL ends a word or a string's value, and
// where a token is due at the top level Coin reads nothing past it.
// Inside braces or brackets such a NUL is passed over: Coin's look for an
// IS in a prototype's body takes it (sgbridge::bytes::lookForIs), and
// anywhere else Coin's read fails there.
class Tokens {
 public:
  enum class Kind : unsigned char { End, Word, String, Open, Close };
  explicit Tokens(std::string_view text) : text_(text) {}

  Kind next() {
    skipBlanks();
    value_.clear();
    while (at_ < text_.size() && bytes::endsRead(text_[at_])) {
      if (depth_ == 0) at_ = text_.size();
      else ++at_, skipBlanks();
    }
    if (at_ >= text_.size()) return Kind::End;
    const char c = text_[at_];
    if (c == '[' || c == '{' || c == ']' || c == '}') {
      ++at_;
      value_ = c;
      const bool open = c == '[' || c == '{';
      depth_ = open ? depth_ + 1 : depth_ > 0 ? depth_ - 1 : 0;
      return open ? Kind::Open : Kind::Close;
    }
    if (c == bytes::kQuote) {
      at_ = bytes::readQuoted(text_, at_, kDialect, &value_) + 1;
      return Kind::String;
    }
    while (at_ < text_.size() && !ends(text_[at_])) value_ += text_[at_++];
    return Kind::Word;
  }
  const std::string& value() const { return value_; }

 private:
  static constexpr bytes::Dialect kDialect = bytes::Dialect::kVrml2;
  static bool blank(char c) { return bytes::isBlankIn(c, kDialect); }
  static bool ends(char c) {
    return blank(c) || c == bytes::kComment || c == bytes::kQuote || bytes::isBracket(c) || bytes::endsWord(c);
  }
  void skipBlanks() {
    while (at_ < text_.size()) {
      if (blank(text_[at_])) ++at_;
      else if (text_[at_] == bytes::kComment) while (at_ < text_.size() && !bytes::endsComment(text_[at_])) ++at_;
      else break;
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  size_t depth_ = 0;  // braces and brackets open
  std::string value_;
};

using Kind = Tokens::Kind;

// The interface and URLs after "EXTERNPROTO name"; what Coin would not
// read as an interface leaves the statement without URLs (Coin stops
// there and fetches nothing).
ExternStatement statementAfter(Tokens* tokens, std::string name) {
  ExternStatement statement{std::move(name), {}, {}};
  if (tokens->next() != Kind::Open) return statement;
  std::vector<std::string> words;
  for (Kind k = tokens->next(); k != Kind::Close; k = tokens->next()) {
    if (k != Kind::Word) return statement;
    words.push_back(tokens->value());
  }
  if (words.size() % 3 != 0) return statement;
  for (size_t i = 0; i < words.size(); i += 3) statement.interface.push_back({words[i], words[i + 1], words[i + 2]});
  const Kind k = tokens->next();
  if (k == Kind::String) statement.urls.push_back(tokens->value());
  if (k != Kind::Open) return statement;
  for (Kind u = tokens->next(); u == Kind::String; u = tokens->next()) statement.urls.push_back(tokens->value());
  return statement;
}

// How often each word of the text opens a record ("E {"): the instances
// of a prototype so named.
std::unordered_map<std::string, long long> recordCounts(std::string_view text) {
  std::unordered_map<std::string, long long> counts;
  Tokens tokens(text);
  std::string word;
  for (Kind k = tokens.next(); k != Kind::End; k = tokens.next()) {
    if (k == Kind::Open && tokens.value() == "{" && !word.empty()) ++counts[word];
    word = k == Kind::Word ? tokens.value() : std::string();
  }
  return counts;
}

// The name of the text's first PROTO, else empty.
std::string firstPrototype(std::string_view text) {
  Tokens tokens(text);
  for (Kind k = tokens.next(); k != Kind::End; k = tokens.next())
    if (k == Kind::Word && tokens.value() == "PROTO" && tokens.next() == Kind::Word) return tokens.value();
  return {};
}

// ---- Following a URL -----------------------------------------------------------------

// "http:", "urn:", "file:": the URL is not a local name.
bool hasScheme(std::string_view url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (char c : url.substr(1)) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

constexpr char kRefused[] = "the scene is refused: ";

// The reason of the last error without the words every refusal starts with.
std::string lastReason() {
  std::string reason = errGetLongError();
  if (reason.starts_with(kRefused)) reason.erase(0, sizeof kRefused - 1);
  return reason;
}

bool readsAsBinary(const std::string& text) {
  SoInput probe;
  probe.setBuffer(text.data(), text.size());
  return probe.isBinary();
}

}  // namespace

std::vector<ExternStatement> externStatements(std::string_view text) {
  std::vector<ExternStatement> statements;
  Tokens tokens(text);
  for (Kind k = tokens.next(); k != Kind::End; k = tokens.next()) {
    if (k != Kind::Word || tokens.value() != "EXTERNPROTO") continue;
    if (tokens.next() != Kind::Word) continue;
    statements.push_back(statementAfter(&tokens, tokens.value()));
  }
  return statements;
}

namespace {

// A fresh field's value as Coin writes it, every number in it 0: Coin
// leaves the numbers of a fresh vector, colour or matrix field
// uninitialised, and what they happen to hold may be written as "nan",
// which Coin's reader refuses.
std::string zeroedValue(SoField& field) {
  SbString written;
  field.get(written);
  const std::string value = written.getString();
  std::string zeroed;
  for (size_t at = 0; at < value.size();) {
    const size_t end = std::min(value.find_first_of(" \t\r\n", at), value.size());
    if (end == at) {
      zeroed += value[at++];
      continue;
    }
    double number = 0;
    const auto read = std::from_chars(value.data() + at, value.data() + end, number);
    const bool isNumber = read.ec != std::errc::invalid_argument && read.ptr == value.data() + end;
    zeroed += isNumber ? std::string("0") : value.substr(at, end - at);
    at = end;
  }
  return zeroed;
}

}  // namespace

std::string standInText(const ExternStatement& statement) {
  std::string text = "#VRML V2.0 utf8\nPROTO " + statement.name + " [\n";
  for (const ExternDeclaration& d : statement.interface) {
    const SoType type = SoType::fromName(d.type.c_str());
    if (type.isBad() || !type.isDerivedFrom(SoField::getClassTypeId()) || !type.canCreateInstance()) continue;
    text += d.kind + " " + d.type + " " + d.name;
    // Events carry no value.
    if (d.kind != "eventIn" && d.kind != "eventOut" && d.kind != "inputOnly" && d.kind != "outputOnly") {
      const std::unique_ptr<SoField> field(static_cast<SoField*>(type.createInstance()));
      text += " " + zeroedValue(*field);
    }
    text += "\n";
  }
  return text + "] { }\n";
}

std::string folderOf(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

bool dropUtf8Mark(std::string* text) {
  constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
  if (!text->starts_with(kUtf8Mark)) return false;
  text->erase(0, kUtf8Mark.size());
  return true;
}

std::string shownUrl(std::string_view url) {
  std::string text = sgbridge::shown(url);
  for (char& c : text)
    if (std::iscntrl(static_cast<unsigned char>(c))) c = '?';
  return text;
}

// ---- The libraries -------------------------------------------------------------------

ExternLibraries::ExternLibraries() = default;

ExternLibraries::~ExternLibraries() { endReading(); }

bool ExternLibraries::follow(const char* scenePath, std::string_view text, bool externProtos, long long* budgetNs,
                             size_t* links) {
  File& scene = files_.emplace_back();
  if (!externProtos) return true;
  struct stat st {};
  if (stat(scenePath, &st) == 0) scene.device = st.st_dev, scene.inode = st.st_ino;
  scene.folder = folderOf(scenePath);
  scene.statements = externStatements(text);
  if (!scene.statements.empty()) scene.instances = recordCounts(text);
  std::vector<size_t> chain{0};
  try {
    return followFile(0, 0, &chain, budgetNs, links) && checkExternValues(text);
  } catch (const std::bad_alloc&) {
    errSetError(kMsgOutOfMemory);
    return false;
  }
}

bool ExternLibraries::followFile(size_t file, int depth, std::vector<size_t>* chain, long long* budgetNs,
                                 size_t* links) {
  // files_ grows as libraries are read: the file is found by its index.
  for (size_t s = 0; s < files_[file].statements.size(); ++s) {
    const ExternStatement statement = files_[file].statements[s];
    Outcome outcome;
    if (!followStatement(file, statement, depth, chain, budgetNs, links, &outcome)) return false;
    files_[file].outcomes.push_back(std::move(outcome));
  }
  return true;
}

bool ExternLibraries::followStatement(size_t file, const ExternStatement& statement, int depth,
                                      std::vector<size_t>* chain, long long* budgetNs, size_t* links,
                                      Outcome* outcome) {
  for (const std::string& url : statement.urls) {
    if (hasScheme(url)) continue;
    const size_t hash = url.find('#');
    const std::string name = url.substr(0, hash);
    if (name.empty()) continue;
    const std::string path = name[0] == '/' ? name : files_[file].folder + name;
    struct stat st {};
    // A device, a FIFO or a folder is never opened.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string shown = '"' + shownUrl(url) + '"';
    for (size_t open : *chain)
      if (files_[open].device == st.st_dev && files_[open].inode == st.st_ino)
        return fail(kRefused + std::string("the EXTERNPROTO ") + shownUrl(statement.name) + " names " + shown +
                    ", a file that leads back to itself");
    if (depth + 1 > kMaxLibraryDepth)
      return fail(kRefused + std::string("its EXTERNPROTO libraries name libraries more than ") +
                  std::to_string(kMaxLibraryDepth) + " deep (" + shown + ")");
    size_t library = kNone;
    for (size_t f = 1; f < files_.size() && library == kNone; ++f)
      if (files_[f].device == st.st_dev && files_[f].inode == st.st_ino) library = f;
    if (library == kNone) {
      if (!readLibrary(path, url, &library, budgetNs, links)) return false;
      if (library == kNone) continue;
      files_[library].device = st.st_dev;
      files_[library].inode = st.st_ino;
      chain->push_back(library);
      if (!followFile(library, depth + 1, chain, budgetNs, links)) return false;
      chain->pop_back();
    }
    outcome->library = library;
    outcome->protoName = hash == std::string::npos ? std::string() : url.substr(hash + 1);
    const auto made = files_[file].instances.find(statement.name);
    if (made == files_[file].instances.end()) return true;
    return chargeInstances(library, outcome->protoName, made->second, shown, budgetNs, links);
  }
  note("EXTERNPROTO " + shownUrl(statement.name) + " stands in empty: no URL of it names a file that can be read (\"" +
       shownUrl(statement.urls.empty() ? std::string() : statement.urls.front()) + "\")");
  return true;
}

// The library read and checked as a scene, *index its file; *index kNone
// (the statement's next URL is tried) when it went between its look and
// its opening, or is binary Inventor: Coin reads a PROTO from VRML 2 text
// only, and no binary header it knows is VRML 2.
bool ExternLibraries::readLibrary(const std::string& path, const std::string& url, size_t* index,
                                  long long* budgetNs, size_t* links) {
  *index = kNone;
  const std::unique_ptr<FILE, int (*)(FILE*)> file(kyrelplatform::openRegularFile(path.c_str()), std::fclose);
  if (!file) return true;
  std::string bytes;
  char chunk[1 << 16];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) bytes.append(chunk, got);
  const std::string shown = '"' + shownUrl(url) + '"';
  const auto refused = [&] {
    return fail(kRefused + std::string("its EXTERNPROTO file ") + shown + " is refused: " + lastReason());
  };
  if (std::ferror(file.get())) return fail(kRefused + std::string("its EXTERNPROTO file ") + shown + " cannot be read");
  std::string text;
  if (!sceneTextOf(std::move(bytes), &text)) return refused();
  dropUtf8Mark(&text);
  if (readsAsBinary(text)) {
    note("EXTERNPROTO file " + shown + " is binary Inventor, which holds no prototype Coin reads");
    return true;
  }
  size_t libraryLinks = 0;
  long long cost = 0;
  SoToJ3DAction::InstanceWeights weights;
  bool externProtos = false;
  if (!SoToJ3DAction::checkText(text.data(), text.size(), &libraryLinks, *budgetNs, &cost, &weights, nullptr,
                                &externProtos))
    return refused();
  *budgetNs -= cost;
  *links += libraryLinks;
  *index = files_.size();
  File& library = files_.emplace_back();
  library.weights = std::move(weights);
  library.shown = shown;
  library.folder = folderOf(path);
  if (externProtos) library.statements = externStatements(text);
  if (!library.statements.empty()) library.instances = recordCounts(text);
  library.text = std::move(text);
  return true;
}

// The check of a text knows what its own prototypes hand to fields naming
// files, not what a library's do: an instance's value for such a field of
// an EXTERNPROTO would reach Coin unchecked.
bool ExternLibraries::checkExternValues(std::string_view sceneText) {
  for (size_t f = 0; f < files_.size(); ++f) {
    const File& file = files_[f];
    SoToJ3DAction::ExternFileFields externs;
    for (size_t s = 0; s < file.statements.size() && s < file.outcomes.size(); ++s) {
      const Outcome& outcome = file.outcomes[s];
      if (outcome.library == kNone) continue;
      const File& library = files_[outcome.library];
      const auto weight =
          library.weights.find(outcome.protoName.empty() ? firstPrototype(library.text) : outcome.protoName);
      if (weight != library.weights.end() && !weight->second.fileFields.empty())
        externs[file.statements[s].name] = weight->second.fileFields;
    }
    if (externs.empty()) continue;
    const std::string_view text = f == 0 ? sceneText : std::string_view(file.text);
    if (SoToJ3DAction::checkText(text.data(), text.size(), nullptr, SoToJ3DAction::kReadBudgetNs, nullptr, nullptr,
                                 &externs))
      continue;
    if (f == 0) return false;
    return fail(kRefused + std::string("its EXTERNPROTO file ") + file.shown + " is refused: " + lastReason());
  }
  return true;
}

// What instances of the library's prototype cost Coin, weighed as the
// check weighs the instances of a prototype a text defines, from what the
// library's one check found an instance of it costs.
bool ExternLibraries::chargeInstances(size_t library, const std::string& protoName, long long instances,
                                      const std::string& shown, long long* budgetNs, size_t* links) {
  const File& file = files_[library];
  const auto weight = file.weights.find(protoName.empty() ? firstPrototype(file.text) : protoName);
  if (weight == file.weights.end() || instances <= 0) return true;
  const auto refuse = [&](const std::string& why) {
    return fail(kRefused + std::to_string(instances) + " instances of the prototype of EXTERNPROTO file " + shown +
                ": " + why);
  };
  if (!weight->second.refusal.empty()) return refuse(weight->second.refusal);
  // Past the time left, whatever the product.
  if (weight->second.costNs > 0 && instances > *budgetNs / weight->second.costNs) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", double(*budgetNs) / 1e9);
    return refuse(std::string("prototype instances that would keep Coin busy more than about ") + seconds + " s");
  }
  *budgetNs -= instances * weight->second.costNs;
  const size_t most = std::numeric_limits<size_t>::max();
  const auto each = size_t(std::max(0LL, weight->second.links));
  *links = each > 0 && size_t(instances) > (most - *links) / each ? most : *links + size_t(instances) * each;
  return true;
}

SoProto* ExternLibraries::fetch(SoInput* in, const SbString* urls, int count) {
  const size_t reading = reading_.empty() ? 0 : reading_.back();
  if (files_.empty() || reading >= files_.size()) {
    SoReadError::post(in, "%s", "an EXTERNPROTO is read only with its scene");
    return nullptr;
  }
  File& file = files_[reading];
  const auto same = [&](const ExternStatement& s) {
    if (s.urls.size() != size_t(std::max(count, 0))) return false;
    for (int u = 0; u < count; ++u)
      if (s.urls[size_t(u)] != urls[u].getString()) return false;
    return true;
  };
  size_t at = file.fetched;
  while (at < file.statements.size() && !same(file.statements[at])) ++at;
  if (at >= file.statements.size() || at >= file.outcomes.size()) {
    SoReadError::post(in, "%s", "an EXTERNPROTO the scene check did not find is not read");
    return nullptr;
  }
  file.fetched = at + 1;
  const ExternStatement statement = file.statements[at];
  const Outcome outcome = file.outcomes[at];
  if (outcome.library != kNone) {
    if (SoProto* proto = libraryPrototype(outcome.library, outcome.protoName)) return proto;
    note("EXTERNPROTO " + shownUrl(statement.name) + " stands in empty: its file holds no prototype" +
         (outcome.protoName.empty() ? std::string() : " named " + shownUrl(outcome.protoName)) + " that Coin reads");
  }
  SoProto* proto = standIn(statement);
  if (!proto) SoReadError::post(in, "%s", "an EXTERNPROTO's interface cannot stand in for it");
  return proto;
}

namespace {

// The prototype so named among the graph's top nodes (the first one for
// no name); Coin keeps a file's prototype definitions there.
SoProto* prototypeIn(SoNode* root, const std::string& name) {
  auto* group = static_cast<SoSeparator*>(root);
  for (int c = 0; c < group->getNumChildren(); ++c) {
    SoNode* child = group->getChild(c);
    if (!child->isOfType(SoProto::getClassTypeId())) continue;
    auto* proto = static_cast<SoProto*>(child);
    if (name.empty() || name == proto->getProtoName().getString()) return proto;
  }
  return nullptr;
}

SoNode* readText(const std::string& text) {
  sgbridge::CoinReadKeeper::Input input(text);
  input.setBuffer(text.data(), text.size());
  SoSeparator* root = SoDB::readAll(&input);
  if (root) root->ref();
  return root;
}

}  // namespace

SoProto* ExternLibraries::libraryPrototype(size_t library, const std::string& name) {
  if (!files_[library].parsed) {
    files_[library].parsed = true;
    // Its own statements are fetched while Coin reads it.
    reading_.push_back(library);
    SoNode* root = readText(files_[library].text);
    reading_.pop_back();
    files_[library].root = root;
  }
  return files_[library].root ? prototypeIn(files_[library].root, name) : nullptr;
}

SoProto* ExternLibraries::standIn(const ExternStatement& statement) {
  SoNode* root = readText(standInText(statement));
  if (!root) return nullptr;
  standIns_.push_back(root);
  return prototypeIn(root, statement.name);
}

void ExternLibraries::endReading() {
  for (File& file : files_)
    if (file.root) std::exchange(file.root, nullptr)->unref();
  for (SoNode* root : standIns_) root->unref();
  standIns_.clear();
}

void ExternLibraries::note(const std::string& text) {
  if (std::find(notes_.begin(), notes_.end(), text) == notes_.end()) notes_.push_back(text);
}

}  // namespace scenefile
