// Scan-line point-in-polygon test over a stored list of edges.
#include <cmath>
#include <limits>

#include "geokern/containers.h"
#include "geokern/memory.h"
#include "geokern/seglist.h"

namespace {

constexpr double kTolerance = 0.0001;
constexpr float kLargest = std::numeric_limits<float>::max();
constexpr int kCellsPerChunk = 30;

// One polygon edge.  slope and intercept are set only for edges whose ends
// differ in x (exact comparison).
struct SegCell {
  float xmin, xmax, ymin, ymax;
  float slope, intercept;
  SegCell* next;
};

struct CrossCell {
  float x;
  CrossCell* next;
};

// The list outlives the tool that builds it (a failed tool must not free it
// behind the module's back), so its blocks are untracked.
LIST* gSegments = nullptr;
SegCell* gHead = nullptr;
SegCell* gTail = nullptr;
BOX gBox = {kLargest, -kLargest, kLargest, -kLargest, 0, 0};

void releaseList() {
  if (gSegments) {
    garbyEnterSafe();
    listFree(gSegments);
    garbyGoOutSafe();
  }
  gSegments = nullptr;
  gHead = gTail = nullptr;
  gBox = {kLargest, -kLargest, kLargest, -kLargest, 0, 0};
}

// Appends the edge from (xj, yj) to (xk, yk); the caller has suspended
// tracking.
void addEdge(double xj, double yj, double xk, double yk) {
  auto* cell = static_cast<SegCell*>(listAddCell(gSegments));
  cell->xmin = float(std::fmin(xj, xk));
  cell->xmax = float(std::fmax(xj, xk));
  cell->ymin = float(std::fmin(yj, yk));
  cell->ymax = float(std::fmax(yj, yk));
  if (xj != xk) {
    cell->slope = float((yj - yk) / (xj - xk));
    cell->intercept = float(yj - xj * double(cell->slope));
  }
  if (gTail)
    gTail->next = cell;
  else
    gHead = cell;
  gTail = cell;
  gBox.xmin = std::fmin(gBox.xmin, cell->xmin);
  gBox.xmax = std::fmax(gBox.xmax, cell->xmax);
  gBox.ymin = std::fmin(gBox.ymin, cell->ymin);
  gBox.ymax = std::fmax(gBox.ymax, cell->ymax);
}

template <class XOf, class YOf>
void build(int n, XOf xOf, YOf yOf) {
  releaseList();
  garbyEnterSafe();
  gSegments = listNew(sizeof(SegCell), kCellsPerChunk);
  for (int j = 0; j < n; ++j) {
    const int k = (j + 1) % n;
    addEdge(xOf(j), yOf(j), xOf(k), yOf(k));
  }
  garbyGoOutSafe();
}

// Keeps the chain sorted by x; a value goes after the crossings equal to it.
void insertCrossing(LIST* list, CrossCell** head, double x) {
  auto* cell = static_cast<CrossCell*>(listAddCell(list));
  cell->x = float(x);
  CrossCell** link = head;
  while (*link && (*link)->x <= cell->x) link = &(*link)->next;
  cell->next = *link;
  *link = cell;
}

// The x where a non-vertical edge meets the scan line.  A slope that
// underflowed to zero stands for an edge flat within float precision.
double crossingX(const SegCell& s, double y) {
  if (s.slope == 0.0f) return s.xmin;
  return (y - double(s.intercept)) / double(s.slope);
}

void collectCrossings(LIST* list, CrossCell** head, double y) {
  for (const SegCell* s = gHead; s; s = s->next) {
    const bool horizontal = std::fabs(double(s->ymin) - s->ymax) < kTolerance;
    const bool vertical = std::fabs(double(s->xmin) - s->xmax) < kTolerance;
    if (horizontal && std::fabs(y - s->ymin) < kTolerance) {
      insertCrossing(list, head, s->xmin);
      insertCrossing(list, head, s->xmax);
    }
    if (s->ymin > y + kTolerance || std::fabs(y - s->ymin) < kTolerance || s->ymax < y - kTolerance) continue;
    if (std::fabs(y - s->ymax) < kTolerance) {
      insertCrossing(list, head, vertical ? double(s->xmin) : crossingX(*s, y));
    } else if (!vertical) {
      const double c = float(crossingX(*s, y));
      if (c < s->xmin - kTolerance || c > s->xmax + kTolerance) continue;
      insertCrossing(list, head, c);
    } else if (y >= s->ymin - kTolerance && y <= s->ymax + kTolerance) {
      insertCrossing(list, head, s->xmin);
    }
  }
}

}  // namespace

void Make_seg_list(const int points[][2], int n) {
  build(n, [&](int j) { return double(points[j][0]); }, [&](int j) { return double(points[j][1]); });
}

void Make_seg_list_POINT3D(const POINT3D* points, int n) {
  build(n, [&](int j) { return double(points[j].x); }, [&](int j) { return double(points[j].y); });
}

void Release_seg_list(void) { releaseList(); }

int Inside_seg_list(const int point[2]) { return Inside_seg_list_FLOAT(double(point[0]), double(point[1])); }

int Inside_seg_list_FLOAT(double x, double y) {
  if (x < gBox.xmin - kTolerance || x > gBox.xmax + kTolerance || y < gBox.ymin - kTolerance ||
      y > gBox.ymax + kTolerance)
    return 0;
  LIST* list = listNew(sizeof(CrossCell), kCellsPerChunk);
  CrossCell* head = nullptr;
  collectCrossings(list, &head, y);
  int inside = 0;
  for (const CrossCell* c = head; c && !inside; c = c->next->next) {
    if (!c->next) break;
    inside = x >= c->x - kTolerance && x <= c->next->x + kTolerance;
  }
  listFree(list);
  return inside;
}
