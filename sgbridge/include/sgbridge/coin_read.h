// The one sequence that reads a scene's text through Coin, for every
// import that does (the plug-ins' file import, the bridge's own import of
// the text its writer made).
//
// The text is checked (SoToJ3DAction::checkText) before Coin sees a byte
// of it; the files it names for Coin to read while it parses are followed
// by the caller, within the same budget of Coin's time and on the same
// stack; then, on the scene's stack (runOnSceneStack), Coin reads it with
// a CoinReadKeeper holding what it makes, texture messages kept quiet and
// includes never followed (a VRML Inline fetches nothing, an Inventor File
// node is read as a WWWInline, which fetches nothing either); an
// EXTERNPROTO is answered by the caller's fetch, never by Coin opening a
// file; the graph is checked (SoToJ3DAction::checkGraph), converted by the
// caller, and released, all before the keeper lets go.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "sgbridge/coin_read_keeper.h"
#include "sgbridge/export.h"

class SbString;
class SoInput;
class SoProto;
class SoSeparator;

namespace sgbridge {

struct CoinRead {
  // The text Coin reads (the caller keeps it alive).
  std::string_view text;
  // After the text check: the files the text names are read and checked,
  // lowering budgetNs (Coin's time left) and raising links (the stack's);
  // externProtos: the check found EXTERNPROTO statements Coin reads
  // (SoToJ3DAction::checkText).  False, last error set, refuses the scene.
  // May be empty.
  std::function<bool(long long* budgetNs, size_t* links, bool externProtos)> follow;
  // The prototype for an EXTERNPROTO Coin reads (the statement's URLs);
  // null, a read error posted, ends Coin's read.  Empty: every EXTERNPROTO
  // is declined, its URL named, which ends the read.
  std::function<SoProto*(SoInput* in, const SbString* urls, int count)> fetch;
  // Coin's read of the text, on the scene's stack, the keeper holding what
  // it makes: the root (not referenced), or null with the last error set.
  std::function<SoSeparator*(CoinReadKeeper* keeper)> parse;
  // Once Coin's read is over, whether it gave a root or not (what the
  // read's files lent Coin is let go of).  May be empty.
  std::function<void()> readEnded;
  // The conversion of the graph checkGraph accepted; its answer is the
  // import's.
  std::function<bool(SoSeparator* root)> convert;
};

// The sequence above; false when the check, a followed file, the stack,
// Coin's read, the graph check or the conversion refused the scene (the
// last error says why).
SGBRIDGE_API bool readThroughCoin(const CoinRead& read);

}  // namespace sgbridge
