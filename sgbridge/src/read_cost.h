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

#include "scene_tokens.h"
#include "text_fields.h"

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
    // Where nothing is counted only a USE, ROUTE, IS or '=' adds a link:
    // the other words, numbers most of them, are passed by here.
    const char c = t[0];
    return (!counts_ && c != 'U' && c != 'R' && c != 'I' && c != '=') || wordToken(t, tokens);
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

  struct Node {
    int holder;
    unsigned stamp;
    unsigned char state;
  };
  // A prototype as its instances cost: the body's own work, and the
  // records and instance levels an instance makes.
  struct Proto;
  // The prototype bodies open, innermost last.
  struct Body;

  int node(std::string_view t) const;
  void define(std::string_view name, int made);
  void used(int node, bool connection);
  void link(int from, int to);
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
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> named_;
  std::vector<Node> nodes_;
  unsigned walk_ = 0;
  // By node: what is routed, connected or used from it; what an engine's
  // inputs take.
  std::vector<std::vector<int>> feeds_, feeders_;
  struct Step {
    int node;
    bool fromEngine;
  };
  std::vector<Step> walking_;  // kept between walks
  std::vector<int> evaluating_;
  std::unordered_map<int, long long> connectionsFrom_, routesFrom_;

  std::unordered_map<std::string, Proto, NameHash, std::equal_to<>> protos_;
  std::vector<Body> bodies_;

  long long costNs_ = 0;
  long long links_ = 0;
  const char* cause_ = "";
  int deepestInstance_ = 0;
  bool instances_ = false;
};

}  // namespace sgtext
