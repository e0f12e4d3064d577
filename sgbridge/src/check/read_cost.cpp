#include "check/read_cost.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace sgtext {

namespace {

// What Coin pays for each step, in nanoseconds of processor time: a plain
// Coin program (SoDB::readAll of the file, then the root's unref), the
// smallest of three runs, each form written at two sizes and the
// difference taken, on the 8-way build machine while it was building
// (about 1.5 to 2 times a quiet machine's figures, so the budget holds
// with that much to spare).
//
// A notification walk costs more a step once the nodes it walks outgrow
// the processor's caches: each weight is given for a walk of kCachedWalk
// nodes and of kUncachedWalk (engines beside them not counted), and taken
// between them by the nodes the walk reaches.
constexpr long long kCachedWalk = 4096, kUncachedWalk = 8000;
struct StepNs {
  long long cached, uncached;
};
// A node notified in VRML 2 text, interpolators too: n VRML Transforms
// routed bottom up (make_chain.py v2_rev: 4,096 links 1.47 s, 8,000 links
// 14.6 s, n (n + 1) / 2 steps), and Transforms alternating with
// PositionInterpolators (v2_mixed: 8,000 links 14.7 s).
constexpr StepNs kVrmlNodeStep{175, 458};
// A node notified in Inventor and VRML 1 text: Transforms routed bottom up
// (iv_rev: 4,096 links 0.94 s, 8,000 links 5.8 s), Materials connected
// field to field and SceneTexture2 nodes each holding the one before,
// under ROUTEs into the chain's head (make_chain_under_routes.py fields and
// nodes, 4,096 and 8,000 links under 1,000 to 3,000 ROUTEs: 122 to 211 and
// 128 to 173 a step).
constexpr StepNs kNodeStep{130, 215};
// An engine notified, beside the node its output feeds: Calculators each
// reading the one before under ROUTEs into the chain's head (engines,
// 4,096 links under 3,000 ROUTEs 5.6 s, 8,000 under 2,000 17.3 s, less the
// Material each feeds).
constexpr StepNs kEngineStep{320, 836};
// An engine evaluated by a connection from its output: the same chain with
// a Material connected from its end after each ROUTE (engines ... 1:
// 4,096 links under 1,000 ROUTEs 3.4 s, 8,000 under 1,000 11.9 s, less the
// chain's notifications).
constexpr long long kEvaluateNs = 380;
// A ROUTE from a field from which k ROUTEs leave already: Coin scans them
// (10,000 ROUTEs from one Material's field 4.4 s, k (k - 1) / 2 steps; the
// same number into one field 0.2 s).
constexpr long long kRouteScanNs = 87;
// A connection from a field from which k leave already, when the scene is
// freed (make_fan.py fanin: 50,000 Calculators reading one Material, freed
// in 5.5 s; fanout and flat free in linear time).
constexpr long long kReleaseScanNs = 5;
// A prototype instance: each record it makes, and each level of instance
// it builds, one level inside a few others or deeper (a prototype of three
// records, 20,000 instances 1.32 s; of one holding it, 1.76 s;
// make_chain.py v2_protonest: 400 levels 7.9 s, 1,000 levels 48 s, the
// levels n (n + 1) / 2, each definition building the one it holds).
constexpr long long kInstanceRecordNs = 17'000;
// The notifications of a ROUTE in a prototype's body, in each instance,
// against the same ROUTE outside (a chain of 2,000 Transforms routed bottom
// up in a body, 4 instances 7.7 s; outside, 0.35 s): 5.4 times.
constexpr long long kInstanceRouteTimes = 27, kInstanceRouteTimesPer = 5;
constexpr long long kShallowLevelNs = 22'000, kDeepLevelNs = 96'000;
constexpr int kShallowLevels = 2;

constexpr long long kMost = std::numeric_limits<long long>::max() / 4;

long long sum(long long a, long long b) { return std::min(kMost, a + std::min(kMost, b)); }
long long product(long long a, long long b) {
  return b != 0 && a > kMost / b ? kMost : std::min(kMost, a * b);
}

long long weighed(StepNs w, long long walked) {
  if (walked <= kCachedWalk) return w.cached;
  if (walked >= kUncachedWalk) return w.uncached;
  return w.cached + (w.uncached - w.cached) * (walked - kCachedWalk) / (kUncachedWalk - kCachedWalk);
}

constexpr std::string_view kRoute = "ROUTE";
constexpr const char* kInstances = "prototype instances";
constexpr const char* kNotifications = "notifications along ROUTE statements";

}  // namespace

struct ReadCost::Proto {
  long long costNs = 0;  // the body's own work, again in each instance
  long long records = 0;
  long long levels[kShallowLevels + 1] = {1, 0, 0};  // at each depth, the last any deeper
  int depth = 1;
  long long links = 0;
};

struct ReadCost::Body {
  std::string name;
  int depth;
  Proto proto;
  bool over = false;  // an instance passes the budget: its walks are left
  std::vector<std::pair<int, int>> shadowed;  // names the body defined, what they named before
};

ReadCost::ReadCost(RecordTypes& types, std::string_view text, bool vrml2, long long budgetNs)
    : types_(types),
      counts_(text.find(kRoute) != std::string_view::npos || text.find("PROTO") != std::string_view::npos ||
              text.find('=') != std::string_view::npos),
      vrml2_(vrml2),
      budgetNs_(budgetNs) {}

ReadCost::~ReadCost() = default;

bool ReadCost::wordToken(std::string_view t, const SceneTokens& tokens) {
  using Keyword = SceneTokens::Keyword;
  const bool keyword = tokens.role() == SceneTokens::Role::kKeyword;
  const Keyword k = tokens.keyword();
  if (tokens.isConnect() || (keyword && (k == Keyword::kUse || k == Keyword::kRoute || k == Keyword::kIs)))
    chargeLinks(1);
  if (!counts_) return true;
  switch (tokens.role()) {
    case SceneTokens::Role::kUseName: used(node(t, tokens), tokens.connects()); break;
    case SceneTokens::Role::kRouteFrom: from_ = node(t, tokens); break;
    case SceneTokens::Role::kRouteTarget: return route(from_, node(t, tokens));
    default: break;
  }
  return costNs_ <= budgetNs_;
}

void ReadCost::opened(char c, const SceneTokens& tokens) {
  if (!counts_) return;
  const SceneTokens::Bracket opens = tokens.bracket();
  if (opens == SceneTokens::Bracket::kInterface) return;
  if (opens == SceneTokens::Bracket::kBody) {
    bodies_.push_back({tokens.protoName(), tokens.depth(), {}, false, {}});
    return;
  }
  if (c != '{') return;
  const std::string_view type = tokens.lastWord();
  const int made = int(nodes_.size());
  const int holder = open_.empty() ? -1 : open_.back().first;
  const EngineKind engine = types_.engineKind(type);
  const unsigned char state = engine == EngineKind::kEngine       ? kEngine
                              : engine == EngineKind::kNodeEngine ? kNodeEngine
                                                                  : 0;
  Node& added = nodes_.emplace_back();
  added.holder = holder;
  added.state = state;
  if (opens == SceneTokens::Bracket::kDefRecord) define(tokens.defIndex(), made);
  if (holder >= 0 && (nodes_[size_t(holder)].state & (kEngine | kNodeEngine)))
    append(&nodes_[size_t(holder)].feeders, &nodes_[size_t(holder)].feedersTail, made);
  open_.emplace_back(made, tokens.depth());
  if (const auto proto = protos_.empty() ? protos_.end() : protos_.find(type); proto != protos_.end())
    instance(proto->second);
  else if (!bodies_.empty()) bodies_.back().proto.records = sum(bodies_.back().proto.records, 1);
}

void ReadCost::closed(const SceneTokens& tokens) {
  if (!counts_) return;
  const int depth = tokens.depth();
  while (!open_.empty() && open_.back().second > depth) open_.pop_back();
  // An external prototype's instances are what its file makes: that file
  // is no part of this text, and Coin is kept from reading it.
  if (tokens.bracket() == SceneTokens::Bracket::kInterface) {
    if (tokens.externProto()) protos_[tokens.protoName()] = Proto{};
    return;
  }
  if (tokens.bracket() != SceneTokens::Bracket::kBody || bodies_.empty()) return;
  Body body = std::move(bodies_.back());
  bodies_.pop_back();
  for (auto at = body.shadowed.rbegin(); at != body.shadowed.rend(); ++at) named_[size_t(at->first)] = at->second;
  if (body.over) body.proto.costNs = kMost;
  protos_[body.name] = body.proto;
}

std::string ReadCost::reason() const {
  std::string why = cause_;
  if (why == kInstances && deepestInstance_ > 1) why += " nested " + std::to_string(deepestInstance_) + " deep";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", double(budgetNs_) / 1e9);
  return why + " that would keep Coin busy more than about " + seconds + " s";
}

// The node a "Name" or "Name.field" names; -1 when none.
int ReadCost::node(std::string_view t, const SceneTokens& tokens) const {
  const int name = tokens.nodeIndex(t);
  return name < 0 || size_t(name) >= named_.size() ? -1 : named_[size_t(name)];
}

// A name a prototype's body defines is the body's own.
void ReadCost::define(int name, int made) {
  // Names get their indices in order: most are new, the next one.
  if (size_t(name) == named_.size()) named_.push_back(-1);
  else if (size_t(name) > named_.size()) named_.resize(size_t(name) + 1, -1);
  if (!bodies_.empty()) bodies_.back().shadowed.emplace_back(name, named_[size_t(name)]);
  named_[size_t(name)] = made;
}

// A USE in a node's body: a child, a node field's value or a field
// connected from the node used (connection: after "="); each feeds the
// holder.  Coin scans a field's connections as it frees each.
void ReadCost::used(int node, bool connection) {
  if (node < 0 || open_.empty()) return;
  link(node, open_.back().first);
  if (connection) {
    long long& from = nodes_[size_t(node)].connectionsFrom;
    charge(product(kReleaseScanNs, from), "connections from one field");
    ++from;
  }
}

void ReadCost::append(int* head, int* tail, int node) {
  const int added = int(edges_.size());
  edges_.push_back({node, -1});
  if (*tail >= 0) edges_[size_t(*tail)].next = added;
  else *head = added;
  *tail = added;
}

void ReadCost::link(int from, int to) {
  append(&nodes_[size_t(from)].feeds, &nodes_[size_t(from)].feedsTail, to);
  if (nodes_[size_t(to)].state & (kEngine | kNodeEngine))
    append(&nodes_[size_t(to)].feeders, &nodes_[size_t(to)].feedersTail, from);
  evaluate(from);
}

bool ReadCost::route(int from, int to) {
  if (from < 0 || to < 0) return costNs_ <= budgetNs_;
  // Coin routes one node's field to another's only: a ROUTE from or into an
  // engine (not a node) it reports and drops, having connected nothing
  // ("Couldn't find both node references"; 20,000 Calculators routed bottom
  // up read in 0.8 s).
  if ((nodes_[size_t(from)].state | nodes_[size_t(to)].state) & kEngine) return costNs_ <= budgetNs_;
  long long& routes = nodes_[size_t(from)].routesFrom;
  charge(product(kRouteScanNs, routes), "ROUTE statements leaving one field");
  ++routes;
  link(from, to);
  if (bodies_.empty()) charge(walk(to), kNotifications);
  else if (!bodies_.back().over) charge(product(walk(to), kInstanceRouteTimes) / kInstanceRouteTimesPer, kNotifications);
  return costNs_ <= budgetNs_;
}

// A connection from an engine's output evaluates it, and the dirty engines
// that feed it.
void ReadCost::evaluate(int engine) {
  // Most links leave a node, or an engine evaluated already.
  const unsigned char first = nodes_[size_t(engine)].state;
  if (!(first & (kEngine | kNodeEngine)) || !(first & kDirty)) return;
  std::vector<int>& stack = evaluating_;
  stack.assign(1, engine);
  long long evaluated = 0;
  while (!stack.empty()) {
    const int at = stack.back();
    stack.pop_back();
    unsigned char& state = nodes_[size_t(at)].state;
    if (!(state & (kEngine | kNodeEngine)) || !(state & kDirty)) continue;
    state &= ~kDirty;
    ++evaluated;
    for (int e = nodes_[size_t(at)].feeders; e >= 0; e = edges_[size_t(e)].next) stack.push_back(edges_[size_t(e)].node);
  }
  if (evaluated) charge(product(kEvaluateNs, evaluated), "engine evaluations");
}

// What one notification from start costs: every node it reaches, each
// once, as Coin passes it on.  A node passes it to the node holding it and
// to what it feeds; an engine marks itself dirty and passes it on (Coin's
// engines notify their outputs whatever they were); a VRML interpolator
// already dirty passes on nothing that came from an engine's output, and
// passes on what came through a field connected from a node's field.
long long ReadCost::walk(int start) {
  ++walk_;
  const unsigned walk = walk_;
  Node* const nodes = nodes_.data();
  const bool startFromEngine = from_ >= 0 && (nodes[from_].state & (kEngine | kNodeEngine));
  // Each node enters the stack once a walk: plain indices, no growth
  // (chains walk millions of steps, in sanitized builds too).
  walking_.resize(nodes_.size());
  Step* const stack = walking_.data();
  size_t top = 0;
  stack[top++] = {start, startFromEngine};
  nodes[start].stamp = walk;
  long long plain = 0, engines = 0;
  while (top > 0) {
    const Step step = stack[--top];
    unsigned char& state = nodes[step.node].state;
    if (state & kEngine) {
      ++engines;
      state |= kDirty;
    } else if (state & kNodeEngine) {
      ++plain;
      const bool stops = (state & kDirty) && step.fromEngine;
      state |= kDirty;
      if (stops) continue;
    } else {
      ++plain;
    }
    const bool engine = state & (kEngine | kNodeEngine);
    const int holder = nodes[step.node].holder;
    if (holder >= 0 && nodes[holder].stamp != walk) {
      nodes[holder].stamp = walk;
      stack[top++] = {holder, engine};
    }
    const Edge* const edges = edges_.data();
    for (int e = nodes[step.node].feeds; e >= 0; e = edges[e].next) {
      const int next = edges[e].node;
      if (nodes[next].stamp != walk) {
        nodes[next].stamp = walk;
        stack[top++] = {next, engine};
      }
    }
  }
  // The nodes walked, not the engines beside them, measure the walk as the
  // weights were measured.
  const long long walked = plain;
  return sum(product(plain, weighed(vrml2_ ? kVrmlNodeStep : kNodeStep, walked)),
             product(engines, weighed(kEngineStep, walked)));
}

// An instance of the prototype: Coin builds it where it stands, and a body
// holding it builds it again in each of its own instances.
long long ReadCost::builtNs(const Proto& proto) {
  long long levels = 0;
  for (int d = 0; d < kShallowLevels; ++d) levels = sum(levels, proto.levels[d]);
  return sum(sum(proto.costNs, product(proto.records, kInstanceRecordNs)),
             sum(product(levels, kShallowLevelNs), product(proto.levels[kShallowLevels], kDeepLevelNs)));
}

void ReadCost::eachInstanceWeight(
    const std::function<void(const std::string& name, long long costNs, long long links)>& take) const {
  for (const auto& [name, proto] : protos_) take(name, builtNs(proto), proto.links);
}

void ReadCost::instance(const Proto& proto) {
  const long long built = builtNs(proto);
  if (!bodies_.empty()) {
    Proto& outer = bodies_.back().proto;
    outer.costNs = sum(outer.costNs, proto.costNs);
    outer.records = sum(outer.records, proto.records);
    for (int d = kShallowLevels; d > 0; --d) outer.levels[d] = sum(outer.levels[d], proto.levels[d - 1]);
    outer.levels[kShallowLevels] = sum(outer.levels[kShallowLevels], proto.levels[kShallowLevels]);
    outer.depth = std::max(outer.depth, proto.depth + 1);
    outer.links = sum(outer.links, proto.links);
    if (outer.costNs > budgetNs_) bodies_.back().over = true;
  }
  links_ = sum(links_, proto.links);
  instances_ = true;
  deepestInstance_ = std::max(deepestInstance_, proto.depth + (bodies_.empty() ? 0 : 1));
  // Built once here, while the text is read (in a body: as the definition
  // is read).
  const long long kept = bodies_.size() > 1 ? 1 : 0;
  if (kept) {
    Proto& enclosing = bodies_[bodies_.size() - 2].proto;
    enclosing.costNs = sum(enclosing.costNs, built);
  } else {
    costNs_ = sum(costNs_, built);
    if (costNs_ > budgetNs_ && !*cause_) cause_ = kInstances;
  }
}

// Work the text costs Coin where it stands: in a prototype's body, each
// instance's.
bool ReadCost::charge(long long ns, const char* cause) {
  if (!bodies_.empty()) {
    Body& body = bodies_.back();
    body.proto.costNs = sum(body.proto.costNs, ns);
    if (body.proto.costNs > budgetNs_) body.over = true;
    return true;
  }
  costNs_ = sum(costNs_, ns);
  if (costNs_ <= budgetNs_) return true;
  if (!*cause_) cause_ = cause;
  return false;
}

void ReadCost::chargeLinks(long long links) {
  if (bodies_.empty()) links_ = sum(links_, links);
  else bodies_.back().proto.links = sum(bodies_.back().proto.links, links);
}

}  // namespace sgtext
