// The work Coin does on a text that grows faster than the text, weighed in
// Coin's own time as it reads and frees the scene, and the links it may
// follow one call inside another.
//
// Coin notifies, one call inside another, everything a ROUTE's target
// feeds as it reads the ROUTE, so a chain written bottom up is walked
// again by each ROUTE; it builds every prototype instance the text makes
// (a prototype's body holding instances of others builds those while it
// reads the definition, and again in each instance); it scans a field's
// list of connections each time a ROUTE leaves the field, and each time it
// frees a connection into it.  Each walk is followed here as Coin follows
// it and weighed by what Coin pays for the step, measured per form (the
// figures in read_cost.cpp).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/scene_tokens.h"
#include "check/record_fields.h"

namespace sgtext {

class ReadCost {
 public:
  // types: the text's record types, which outlive the counter.  vrml2:
  // the text is VRML 2, whose nodes cost Coin more to notify.  budgetNs:
  // the nanoseconds of Coin's time the text may cost it.
  ReadCost(RecordTypes& types, std::string_view text, bool vrml2, long long budgetNs);
  ~ReadCost();
  ReadCost(const ReadCost&) = delete;
  ReadCost& operator=(const ReadCost&) = delete;

  // A word of the text outside a field value the check read itself, once
  // tokens has read it; false once the text read so far costs Coin more
  // than the budget.
  bool token(std::string_view t, const SceneTokens& tokens) {
    // Only a keyword (USE, ROUTE, IS) or '=' adds a link, and only a USE's
    // name and a ROUTE's ends add work: the other words, numbers most of
    // them, are passed by here.
    const SceneTokens::Role role = tokens.role();
    if (role == SceneTokens::Role::kKeyword || tokens.isConnect()) return wordToken(t, tokens);
    if (!counts_) return true;
    return (role == SceneTokens::Role::kUseName || role == SceneTokens::Role::kRouteFrom ||
            role == SceneTokens::Role::kRouteTarget)
               ? wordToken(t, tokens)
               : costNs_ <= budgetNs_;
  }
  // A brace or bracket opened or closed, once tokens has read it.
  void opened(char c, const SceneTokens& tokens);
  void closed(const SceneTokens& tokens);

  // What passed the budget, once token answered false.
  std::string reason() const;
  // The links Coin may follow one call inside another in the scene (ROUTE
  // statements, field connections, USE and IS, prototype instances
  // expanded): a bound on the length of any chain.
  long long links() const { return links_; }
  // Whether the text builds a prototype instance (its links then outnumber
  // what its bytes write).
  bool instances() const { return instances_; }
  // Coin's time the text read so far costs, in nanoseconds.
  long long costNs() const { return costNs_; }
  // Whether it is within the budget: a prototype instance opened may pass
  // it with no word after it.
  bool withinBudget() const { return costNs_ <= budgetNs_; }
  // What one more instance of each prototype the text defined would cost
  // at the text's top: Coin's time and the links, by the prototype's name.
  void eachInstanceWeight(
      const std::function<void(const std::string& name, long long costNs, long long links)>& take) const;

 private:
  static constexpr unsigned char kEngine = 1, kNodeEngine = 2, kDirty = 4;

  // What a node feeds and what feeds an engine's inputs are kept as lists
  // threaded through one array of edges, each appended at its tail (a walk
  // follows them in the order the text wrote them), so that a scene's tens
  // of thousands of records cost no allocation each.
  struct Node {
    int holder;
    unsigned stamp = 0;
    unsigned char state;
    int feeds = -1, feedsTail = -1;  // first and last edge out
    int feeders = -1, feedersTail = -1;  // an engine's: first and last edge in
    long long connectionsFrom = 0, routesFrom = 0;  // what Coin scans as it adds one more
  };
  struct Edge {
    int node;
    int next;
  };
  // A prototype as its instances cost: the body's own work, and the
  // records and instance levels an instance makes.
  struct Proto;
  // The prototype bodies open, innermost last.
  struct Body;

  int node(std::string_view t, const SceneTokens& tokens) const;
  void define(int name, int made);
  void used(int node, bool connection);
  void link(int from, int to);
  void append(int* head, int* tail, int node);
  bool route(int from, int to);
  void evaluate(int engine);
  long long walk(int start);
  void instance(const Proto& proto);
  // Coin's time building one instance of the prototype takes.
  static long long builtNs(const Proto& proto);
  bool charge(long long ns, const char* cause);
  void chargeLinks(long long links);
  bool wordToken(std::string_view t, const SceneTokens& tokens);

  RecordTypes& types_;
  const bool counts_;
  const bool vrml2_;
  const long long budgetNs_;
  int from_ = -1;
  std::vector<std::pair<int, int>> open_;  // node, brace depth of its body
  std::vector<int> named_;  // by DEF name index (SceneTokens::indexOf): the node, else -1
  std::vector<Node> nodes_;
  unsigned walk_ = 0;
  std::vector<Edge> edges_;  // the nodes' lists (Node::feeds, Node::feeders)
  struct Step {
    int node;
    bool fromEngine;
  };
  std::vector<Step> walking_;  // kept between walks
  std::vector<int> evaluating_;

  std::unordered_map<std::string, Proto, NameHash, std::equal_to<>> protos_;
  std::vector<Body> bodies_;

  long long costNs_ = 0;
  long long links_ = 0;
  const char* cause_ = "";
  int deepestInstance_ = 0;
  bool instances_ = false;
};

}  // namespace sgtext
