// The trapezoidation core; see geokern/trapezoidation.h.
#include "geokern/trapezoidation.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace trapcore {

Tables g;
Hooks hooks;

static void report(const char* where, const char* what) {
  if (hooks.report) hooks.report(where, what);
}


// Entry i of a table of `size` entries; an index outside it fails the call.
template <class T>
T& entry(T* table, int size, int i) {
  if (i < 0 || i >= size) fail();
  return table[i];
}

Segment& seg(int i) { return entry(g.seg, g.segSize, i); }
Trapezoid& tr(int i) { return entry(g.tr, g.trSize, i); }
const Point& vertexPoint(int v) {
  static constexpr Point top = {kInfinity, kInfinity}, bottom = {-kInfinity, -kInfinity};
  if (v == kTopVertex) return top;
  if (v == kBottomVertex) return bottom;
  return seg(v).start;
}
const Point& loOf(int t) { return vertexPoint(tr(t).lo); }
QNode& qs(int i) { return entry(g.qs, g.qSize, i); }
ChainElement& chain(int i) { return entry(g.chain, g.trSize, i); }
VertexChains& vert(int i) { return entry(g.vert, g.segSize, i); }
int monLimit() { return g.monSize ? g.monSize : g.segSize; }
int& mon(int i) { return entry(g.mon, monLimit(), i); }

// ---------------------------------------------------------------------------
// Point order: by y, ties (within kEps) broken by x.

// 1 when a is higher than b by more than kEps, -1 when lower, 0 when level.
int heightOrder(const Point& a, const Point& b) {
  if (a.y > b.y + kEps) return 1;
  if (a.y < b.y - kEps) return -1;
  return 0;
}
bool above(const Point& a, const Point& b) {
  const int o = heightOrder(a, b);
  return o > 0 || (o == 0 && a.x > b.x);
}
bool aboveOrEqual(const Point& a, const Point& b) {
  const int o = heightOrder(a, b);
  return o > 0 || (o == 0 && a.x >= b.x);
}
bool below(const Point& a, const Point& b) {
  const int o = heightOrder(a, b);
  return o < 0 || (o == 0 && a.x < b.x);
}
bool equal(const Point& a, const Point& b) { return std::fabs(a.x - b.x) <= kEps && std::fabs(a.y - b.y) <= kEps; }
double cross(const Point& a, const Point& b, const Point& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool LeftOfSegment(int segnum, const Point& v) {
  const Segment& s = seg(segnum);
  double area;
  if (std::fabs(s.end.y - v.y) <= kEps)
    area = v.x < s.end.x ? 1.0 : -1.0;
  else if (std::fabs(s.start.y - v.y) <= kEps)
    area = v.x < s.start.x ? 1.0 : -1.0;
  else if (above(s.end, s.start))
    area = cross(s.start, s.end, v);
  else
    area = cross(s.end, s.start, v);
  return area > 0.0;
}

// ---------------------------------------------------------------------------
// ---------------------------------------------------------------------------
// Trapezoidation.

int NewNode() {
  if (g.qIdx >= g.qSize) {
    report("NewNode", "Table overflow");
    full();
  }
  g.qs[g.qIdx] = QNode{};
  return g.qIdx++;
}

int Trapez() {
  if (g.trIdx >= g.trSize) {
    report("Trapez", "Table overflow");
    full();
  }
  Trapezoid& t = g.tr[g.trIdx];
  t = Trapezoid{};
  t.lseg = -1;
  t.rseg = -1;
  t.state = kValid;
  return g.trIdx++;
}

void makeSink(int node, int trap, int parent) {
  QNode& q = qs(node);
  q.nodetype = kSinkNode;
  q.key = trap;
  q.left = parent;
}

int FirstSegment(int segnum) {
  const Segment& s = seg(segnum);
  const int i1 = NewNode();
  QNode& root = qs(i1);
  root.nodetype = kYNode;
  const int upper = above(s.start, s.end) ? segnum : s.next;
  const int lowest = below(s.start, s.end) ? segnum : s.next;
  root.yval = vertexPoint(upper);

  const int i2 = NewNode();
  root.right = i2;
  qs(i2).nodetype = kSinkNode;
  qs(i2).left = i1;

  const int i3 = NewNode();
  root.left = i3;
  QNode& lower = qs(i3);
  lower.nodetype = kYNode;
  lower.yval = vertexPoint(lowest);
  lower.left = i1;

  const int i4 = NewNode();
  lower.left = i4;
  qs(i4).nodetype = kSinkNode;
  qs(i4).left = i3;

  const int i5 = NewNode();
  lower.right = i5;
  qs(i5).nodetype = kXNode;
  qs(i5).key = segnum;

  const int i6 = NewNode();
  qs(i5).left = i6;
  qs(i6).nodetype = kSinkNode;
  qs(i6).left = i5;

  const int i7 = NewNode();
  qs(i5).right = i7;
  qs(i7).nodetype = kSinkNode;
  qs(i7).left = i5;

  const int t1 = Trapez();  // left of s
  const int t2 = Trapez();  // right of s
  const int t3 = Trapez();  // below everything
  const int t4 = Trapez();  // above everything

  tr(t1).hi = tr(t2).hi = tr(t4).lo = upper;
  tr(t1).lo = tr(t2).lo = tr(t3).hi = lowest;
  tr(t4).hi = kTopVertex;
  tr(t3).lo = kBottomVertex;
  tr(t1).rseg = tr(t2).lseg = segnum;
  tr(t1).u0 = tr(t2).u0 = t4;
  tr(t1).d0 = tr(t2).d0 = t3;
  tr(t4).d0 = tr(t3).u0 = t1;
  tr(t4).d1 = tr(t3).u1 = t2;

  tr(t1).sink = i6;
  tr(t2).sink = i7;
  tr(t3).sink = i4;
  tr(t4).sink = i2;
  qs(i2).key = t4;
  qs(i4).key = t3;
  qs(i6).key = t1;
  qs(i7).key = t2;

  seg(segnum).isInserted = 1;
  return i1;
}

// The trapezoid holding v; vo (the other end of v's segment) settles the
// side when v is already in the structure.  With kNoteTies, tied is set
// when vo had to settle a side: without that, any vo gives the same place.
template <bool kNoteTies>
int locate(const Point& v, const Point& vo, int r, bool& tied) {
  for (int steps = 0; steps <= g.qSize; ++steps) {
    const QNode& q = qs(r);
    switch (q.nodetype) {
      case kSinkNode:
        return q.key;
      case kYNode:
        if (above(v, q.yval)) {
          r = q.right;
        } else if (equal(v, q.yval)) {
          if (kNoteTies) tied = true;
          r = above(vo, q.yval) ? q.right : q.left;
        } else {
          r = q.left;
        }
        break;
      case kXNode: {
        const Segment& s = seg(q.key);
        if (equal(v, s.start) || equal(v, s.end)) {
          if (kNoteTies) tied = true;
          if (std::fabs(v.y - vo.y) <= kEps)
            r = vo.x < v.x ? q.left : q.right;
          else
            r = LeftOfSegment(q.key, vo) ? q.left : q.right;
        } else {
          r = LeftOfSegment(q.key, v) ? q.left : q.right;
        }
        break;
      }
      default:
        report("GetEndPoint", "No Point found");
        fail();
    }
  }
  fail();
}

int GetEndPoint(const Point& v, const Point& vo, int r) {
  bool unused = false;
  return locate<false>(v, vo, r, unused);
}

// Splits trapezoid tu at the height of vertex p; tu keeps the upper part.
// Returns the new lower part.
int splitAtHeight(int tu, int p) {
  const int tl = Trapez();
  tr(tl) = tr(tu);
  tr(tu).lo = tr(tl).hi = p;
  tr(tu).d0 = tl;
  tr(tu).d1 = 0;
  tr(tl).u0 = tu;
  tr(tl).u1 = 0;
  for (int d : {tr(tl).d0, tr(tl).d1}) {
    if (d > 0 && tr(d).u0 == tu) tr(d).u0 = tl;
    if (d > 0 && tr(d).u1 == tu) tr(d).u1 = tl;
  }

  const int i1 = NewNode();  // sink of the upper part
  const int i2 = NewNode();  // sink of the lower part
  const int sk = tr(tu).sink;
  QNode& q = qs(sk);
  q.nodetype = kYNode;
  q.yval = vertexPoint(p);
  q.left = i2;
  q.right = i1;
  makeSink(i1, tu, sk);
  makeSink(i2, tl, sk);
  tr(tu).sink = i1;
  tr(tl).sink = i2;
  return tl;
}

// The segment being threaded, oriented downward.
struct Thread {
  int segnum;
  Point p, q;  // upper and lower end
  int pv, qv;  // their vertices
  bool swapped;
  bool bottomTriangle;
  int tlast;
};

// Upper links of t (kept on the left) and tn (its new right copy).
void linkUpper(int t, int tn, const Thread& s) {
  Trapezoid& T = tr(t);
  Trapezoid& N = tr(tn);
  if (T.u0 > 0 && T.u1 > 0) {
    if (T.usave > 0) {
      if (T.uside == kLeft) {
        N.u0 = T.u1;
        T.u1 = -1;
        N.u1 = T.usave;
        tr(T.u0).d0 = t;
        tr(N.u0).d0 = tn;
        tr(N.u1).d0 = tn;
      } else {
        N.u1 = -1;
        N.u0 = T.u1;
        T.u1 = T.u0;
        T.u0 = T.usave;
        tr(T.u0).d0 = t;
        tr(T.u1).d0 = t;
        tr(N.u0).d0 = tn;
      }
      T.usave = N.usave = 0;
    } else {
      N.u0 = T.u1;
      T.u1 = N.u1 = -1;
      tr(N.u0).d0 = tn;
    }
    return;
  }
  const Trapezoid& u = tr(T.u0);
  const int td0 = u.d0;
  if (td0 > 0 && u.d1 > 0) {  // upward cusp
    if (tr(td0).rseg > 0 && !LeftOfSegment(tr(td0).rseg, s.q)) {
      T.u0 = T.u1 = N.u1 = -1;
      tr(N.u0).d1 = tn;
    } else {
      N.u0 = N.u1 = T.u1 = -1;
      tr(T.u0).d0 = t;
    }
  } else {  // fresh segment
    tr(T.u0).d0 = t;
    tr(T.u0).d1 = tn;
  }
}

// t has exactly one lower neighbour (d1 when viaD1, else d0).  Returns the
// next trapezoid to thread.
int threadOneBelow(int t, int tn, bool viaD1, const Thread& s) {
  linkUpper(t, tn, s);
  Trapezoid& T = tr(t);
  Trapezoid& N = tr(tn);
  const int d = viaD1 ? T.d1 : T.d0;
  if (equal(vertexPoint(T.lo), loOf(s.tlast)) && s.bottomTriangle) {
    const int w = s.swapped ? seg(s.segnum).prev : seg(s.segnum).next;
    if (w > 0 && LeftOfSegment(w, s.p)) {
      tr(d).u0 = t;
      N.d0 = N.d1 = -1;
    } else {
      tr(viaD1 ? N.d1 : N.d0).u1 = tn;
      T.d0 = T.d1 = -1;
    }
  } else {
    Trapezoid& D = tr(d);
    if (D.u0 > 0 && D.u1 > 0) {
      if (D.u0 == t) {
        D.usave = D.u1;
        D.uside = kLeft;
      } else {
        D.usave = D.u0;
        D.uside = kRight;
      }
    }
    D.u0 = t;
    D.u1 = tn;
  }
  return viaD1 ? T.d1 : T.d0;
}

// t has two lower neighbours; the segment goes on through one of them.
int threadTwoBelow(int t, int tn, const Thread& s) {
  bool crossesD0;
  {
    const Point& lo = loOf(t);
    if (std::fabs(lo.y - s.p.y) <= kEps || s.q.y == s.p.y) {
      crossesD0 = lo.x > s.p.x;
    } else {
      const double yt = (lo.y - s.p.y) / (s.q.y - s.p.y);
      const Point at = {s.p.x + yt * (s.q.x - s.p.x), lo.y};
      crossesD0 = below(at, lo);
    }
  }
  linkUpper(t, tn, s);
  Trapezoid& T = tr(t);
  Trapezoid& N = tr(tn);
  if (equal(vertexPoint(T.lo), loOf(s.tlast)) && s.bottomTriangle) {
    tr(T.d0).u0 = t;
    tr(T.d0).u1 = -1;
    tr(T.d1).u0 = tn;
    tr(T.d1).u1 = -1;
    N.d0 = T.d1;
    T.d1 = N.d1 = -1;
    return T.d1;
  }
  if (crossesD0) {
    tr(T.d0).u0 = t;
    tr(T.d0).u1 = tn;
    tr(T.d1).u0 = tn;
    tr(T.d1).u1 = -1;
    T.d1 = -1;
    return T.d0;
  }
  tr(T.d0).u0 = t;
  tr(T.d0).u1 = -1;
  tr(T.d1).u0 = t;
  tr(T.d1).u1 = tn;
  N.d0 = T.d1;
  N.d1 = -1;
  return T.d1;
}

// Merges vertically adjacent pieces on one side of segnum that have the
// same left and right segments.
void JoinTrapezoids(int segnum, int tfirst, int tlast, Side side) {
  if (tfirst >= g.trIdx || tlast >= g.trIdx) fail();
  auto bounded = [&](int x) { return side == kLeft ? tr(x).rseg == segnum : tr(x).lseg == segnum; };
  int t = tfirst;
  for (int steps = 0; t > 0 && aboveOrEqual(loOf(t), loOf(tlast)); ++steps) {
    if (steps > 2 * g.trSize) fail();
    int tnext;
    const bool cond = ((tnext = tr(t).d0) > 0 && bounded(tnext)) || ((tnext = tr(t).d1) > 0 && bounded(tnext));
    if (!cond || tr(t).lseg != tr(tnext).lseg || tr(t).rseg != tr(tnext).rseg) {
      t = tnext;
      continue;
    }
    const int parent = qs(tr(tnext).sink).left;
    if (qs(parent).left == tr(tnext).sink)
      qs(parent).left = tr(t).sink;
    else
      qs(parent).right = tr(t).sink;
    if ((tr(t).d0 = tr(tnext).d0) > 0) {
      Trapezoid& d = tr(tr(t).d0);
      if (d.u0 == tnext)
        d.u0 = t;
      else if (d.u1 == tnext)
        d.u1 = t;
    }
    if ((tr(t).d1 = tr(tnext).d1) > 0) {
      Trapezoid& d = tr(tr(t).d1);
      if (d.u0 == tnext)
        d.u0 = t;
      else if (d.u1 == tnext)
        d.u1 = t;
    }
    tr(t).lo = tr(tnext).lo;
    tr(tnext).state = kInvalid;
  }
}

void DoIt(int segnum) {
  const Segment& so = seg(segnum);
  Thread s{segnum, so.start, so.end, segnum, so.next, false, false, 0};
  int root0 = so.root0, root1 = so.root1;
  if (above(so.end, so.start)) {
    s.p = so.end;
    s.q = so.start;
    s.pv = so.next;
    s.qv = segnum;
    root0 = so.root1;
    root1 = so.root0;
    s.swapped = true;
  }
  const bool pPresent = s.swapped ? seg(so.next).isInserted : seg(so.prev).isInserted;
  const bool qPresent = s.swapped ? seg(so.prev).isInserted : seg(so.next).isInserted;

  int tfirst;
  if (!pPresent)
    tfirst = splitAtHeight(GetEndPoint(s.p, s.q, root0), s.pv);
  else
    tfirst = GetEndPoint(s.p, s.q, root0);

  if (!qPresent) {
    const int tu = GetEndPoint(s.q, s.p, root1);
    splitAtHeight(tu, s.qv);
    s.tlast = tu;
  } else {
    s.tlast = GetEndPoint(s.q, s.p, root1);
    s.bottomTriangle = true;
  }

  int tfirstr = 0, tlastr = 0;
  int t = tfirst;
  for (int steps = 0; t > 0 && aboveOrEqual(loOf(t), loOf(s.tlast)); ++steps) {
    if (steps > g.trSize) fail();
    const int sk = tr(t).sink;
    const int i1 = NewNode();  // left piece: t itself
    const int i2 = NewNode();  // right piece: a new copy
    QNode& x = qs(sk);
    x.nodetype = kXNode;
    x.key = segnum;
    x.left = i1;
    x.right = i2;
    makeSink(i1, t, sk);
    const int tn = Trapez();
    makeSink(i2, tn, sk);

    if (t == tfirst) tfirstr = tn;
    if (equal(loOf(t), loOf(s.tlast))) tlastr = tn;
    tr(tn) = tr(t);
    tr(t).sink = i1;
    tr(tn).sink = i2;

    const int d0 = tr(t).d0, d1 = tr(t).d1;
    const int split = t;
    if (d0 <= 0 && d1 <= 0) {
      // The segment crosses the polygon: its insertion stops here (its
      // merges still run), or the polygon is given up.
      report("DoIt", "Self Insecting Polygons");
      if (!hooks.continueAfterCrossing) fail();
      tr(split).rseg = tr(tn).lseg = segnum;
      break;
    } else if (d0 > 0 && d1 <= 0)
      t = threadOneBelow(t, tn, false, s);
    else if (d0 <= 0 && d1 > 0)
      t = threadOneBelow(t, tn, true, s);
    else
      t = threadTwoBelow(t, tn, s);
    tr(split).rseg = tr(tn).lseg = segnum;
  }

  JoinTrapezoids(segnum, tfirst, s.tlast, kLeft);
  JoinTrapezoids(segnum, tfirstr, tlastr, kRight);
  seg(segnum).isInserted = 1;
}

// Locates both ends of a segment not yet inserted again, from their stored
// roots, so that later locations start deep in the structure.
void RelocateRoots(int segnum) {
  Segment& s = seg(segnum);
  if (s.isInserted) return;
  s.root0 = tr(GetEndPoint(s.start, s.end, s.root0)).sink;
  s.root1 = tr(GetEndPoint(s.end, s.start, s.root1)).sink;
}

// A vertex that is not in the structure (neither of its segments inserted)
// and has never been found on a y node's point or an x node's end is
// inside one trapezoid: both its segments are located there, whichever
// other end settles ties.  endTied keeps that over the phases, since each
// location goes on from where the last one stopped.
void RelocateAllRoots(int n) {
  for (int i = 1; i <= n; ++i) {
    Segment& s = seg(i);
    if (s.isInserted) continue;
    const int p = s.prev;
    const Segment& before = seg(p);
    if (p > 0 && p < i && before.next == i && !before.isInserted && !before.endTied)
      s.root0 = before.root1;
    else
      s.root0 = tr(GetEndPoint(s.start, s.end, s.root0)).sink;
    bool tied = false;
    s.root1 = tr(locate<true>(s.end, s.start, s.root1, tied)).sink;
    if (tied) s.endTied = 1;
  }
}

// ---------------------------------------------------------------------------
// Monotone split.

// A triangle of the trapezoidation that lies inside the polygon.
bool InsideTriangle(int t) {
  const Trapezoid& T = g.tr[t];
  if (T.state != kValid || T.lseg <= 0 || T.rseg <= 0) return false;
  if ((T.u0 <= 0 && T.u1 <= 0) || (T.d0 <= 0 && T.d1 <= 0)) return above(seg(T.rseg).end, seg(T.rseg).start);
  return false;
}

// The angle value that ranks the chains leaving `from` towards `to`: the
// cosine on the left half-plane, below -1 on the right.  A zero-length
// direction gives no value (the slot is skipped).
bool PseudoAngle(const Point& from, const Point& next, const Point& to, double* value) {
  const Point d = {next.x - from.x, next.y - from.y};
  const Point e = {to.x - from.x, to.y - from.y};
  const double ld = std::sqrt(d.x * d.x + d.y * d.y), le = std::sqrt(e.x * e.x + e.y * e.y);
  if (ld == 0.0 || le == 0.0) return false;
  const double cosine = (d.x * e.x + d.y * e.y) / ld / le;
  *value = d.x * e.y - e.x * d.y >= 0 ? cosine : -cosine - 2.0;
  return true;
}

// The slot of vertex v whose chain the diagonal towards `to` splits.
int DiagonalSlots(const VertexChains& v, const Point& to) {
  double best = -4.0;
  int slot = -1;
  for (int i = 0; i < kVertexSlots; ++i) {
    const int next = v.vnext[i];
    if (next < 1 || next >= g.segSize) continue;
    double value;
    if (PseudoAngle(v.pt, vert(next).pt, to, &value) && value > best) {
      best = value;
      slot = i;
    }
  }
  if (slot < 0) fail();
  return slot;
}

int newChainElement() {
  if (g.chainIdx + 1 >= g.trSize) full();
  g.chain[++g.chainIdx] = ChainElement{};
  return g.chainIdx;
}

// Splits monotone polygon mcur along the diagonal (v0, v1), given
// anticlockwise in mcur; returns the new polygon's number.
int AddDiagonal(int mcur, int v0, int v1) {
  if (v0 < 1 || v0 >= g.segSize || v1 < 1 || v1 >= g.segSize) fail();
  VertexChains& a = vert(v0);
  VertexChains& b = vert(v1);
  const int ip = DiagonalSlots(a, b.pt);
  const int iq = DiagonalSlots(b, a.pt);
  // A fifth chain through one vertex has no slot.
  if (a.nextfree >= kVertexSlots || b.nextfree >= kVertexSlots) fail();
  const int p = a.vpos[ip];
  const int q = b.vpos[iq];

  const int mnew = ++g.monIdx;
  if (mnew >= monLimit()) full();
  const int i = newChainElement();
  const int j = newChainElement();
  chain(i).vnum = v0;
  chain(j).vnum = v1;
  chain(i).next = chain(p).next;
  chain(chain(p).next).prev = i;
  chain(i).prev = j;
  chain(j).next = i;
  chain(j).prev = chain(q).prev;
  chain(chain(q).prev).next = j;
  chain(p).next = q;
  chain(q).prev = p;

  const int nf0 = a.nextfree, nf1 = b.nextfree;
  a.vnext[ip] = v1;
  a.vpos[nf0] = i;
  a.vnext[nf0] = chain(chain(i).next).vnum;
  b.vpos[nf1] = j;
  b.vnext[nf1] = v0;
  a.nextfree++;
  b.nextfree++;

  mon(mcur) = p;
  mon(mnew) = i;
  return mnew;
}

enum Entry { kFromAbove = 1, kFromBelow = 2 };

struct Visit {
  int mon, trap, from;
  Entry entry;
};

enum Neighbour { kU0, kU1, kD0, kD1 };
using Neighbours = std::initializer_list<Neighbour>;

// Visits trapezoid t and lists the visits it leads to, in order, in kids.
// Upper neighbours are entered from below and lower ones from above.  A
// split adds the diagonal (a, b), or (b, a) when reversed; the current
// polygon then goes on into the first list of neighbours and the new one
// into the second (the reversed lists when reversed).
int visitTrapezoid(const Visit& at, Visit kids[4]) {
  const int t = at.trap, m = at.mon, from = at.from;
  const Trapezoid& T = tr(t);
  const int u0 = T.u0, u1 = T.u1, d0 = T.d0, d1 = T.d1;
  const bool fromAbove = at.entry == kFromAbove, fromBelow = at.entry == kFromBelow;
  int count = 0;
  auto go = [&](int mon, Neighbours list) {
    for (Neighbour n : list) {
      const int x = n == kU0 ? u0 : n == kU1 ? u1 : n == kD0 ? d0 : d1;
      kids[count++] = {mon, x, t, n == kU0 || n == kU1 ? kFromBelow : kFromAbove};
    }
  };
  auto split = [&](int a, int b, bool reversed, Neighbours keep, Neighbours fresh, Neighbours keepReversed,
                   Neighbours freshReversed) {
    const int mn = reversed ? AddDiagonal(m, b, a) : AddDiagonal(m, a, b);
    go(m, reversed ? keepReversed : keep);
    go(mn, reversed ? freshReversed : fresh);
  };

  if (u0 <= 0 && u1 <= 0) {
    if (d0 > 0 && d1 > 0)  // downward opening triangle
      split(tr(d1).lseg, T.lseg, from == d1, {kD0}, {kD1}, {kD1}, {kD0});
    else
      go(m, {kU0, kU1, kD0, kD1});
  } else if (d0 <= 0 && d1 <= 0) {
    if (u0 > 0 && u1 > 0)  // upward opening triangle
      split(T.rseg, tr(u0).rseg, from == u1, {kU0}, {kU1}, {kU1}, {kU0});
    else
      go(m, {kU0, kU1, kD0, kD1});
  } else if (u0 > 0 && u1 > 0) {
    if (d0 > 0 && d1 > 0)  // downward and upward cusps
      split(tr(d1).lseg, tr(u0).rseg, (fromBelow && d1 == from) || (fromAbove && u1 == from), {kU0, kD0},
            {kU1, kD1}, {kU1, kD1}, {kU0, kD0});
    else if (equal(vertexPoint(T.lo), seg(T.lseg).end))  // downward cusp on the left
      split(tr(u0).rseg, seg(T.lseg).next, fromAbove && u0 == from, {kU1, kD0, kD1}, {kU0}, {kU0},
            {kD0, kU1, kD1});
    else  // downward cusp on the right
      split(T.rseg, tr(u0).rseg, fromAbove && u1 == from, {kU0, kD0, kD1}, {kU1}, {kU1}, {kD1, kD0, kU0});
  } else if (d0 > 0 && d1 > 0) {  // one upper neighbour: upward cusp
    if (equal(vertexPoint(T.hi), seg(T.lseg).start))
      split(tr(d1).lseg, T.lseg, !(fromBelow && d0 == from), {kD0}, {kU0, kU1, kD1}, {kU1, kD1, kU0}, {kD0});
    else
      split(tr(d1).lseg, seg(T.rseg).next, fromBelow && d1 == from, {kU0, kD0, kU1}, {kD1}, {kD1},
            {kU1, kU0, kD0});
  } else {  // one upper and one lower neighbour
    if (equal(vertexPoint(T.hi), seg(T.lseg).start) && equal(vertexPoint(T.lo), seg(T.rseg).start))
      split(T.rseg, T.lseg, fromAbove, {kD1, kD0}, {kU0, kU1}, {kU0, kU1}, {kD1, kD0});
    else if (equal(vertexPoint(T.hi), seg(T.rseg).end) && equal(vertexPoint(T.lo), seg(T.lseg).end))
      split(seg(T.rseg).next, seg(T.lseg).next, fromAbove, {kD1, kD0}, {kU0, kU1}, {kU0, kU1}, {kD1, kD0});
    else
      go(m, {kU0, kD0, kU1, kD1});
  }
  return count;
}

// Visits every trapezoid reachable from start once, in the depth-first
// order of a recursive walk, on an explicit stack: recursion would nest as
// deep as the polygon is large.
void WalkTrapezoids(int start) {
  std::vector<Visit> stack;
  const Trapezoid& first = tr(start);
  if (first.u0 > 0)
    stack.push_back({0, start, first.u0, kFromAbove});
  else if (first.d0 > 0)
    stack.push_back({0, start, first.d0, kFromBelow});
  while (!stack.empty()) {
    const Visit at = stack.back();
    stack.pop_back();
    if (at.trap <= 0 || at.trap >= g.trIdx || g.visited[at.trap]) continue;
    g.visited[at.trap] = 1;
    Visit kids[4];
    for (int k = visitTrapezoid(at, kids); k > 0; --k) stack.push_back(kids[k - 1]);
  }
}

// Walks the trapezoids inside the polygon from a triangular one, adding
// the diagonals that split it into monotone polygons.  Returns their
// number.  The walk keeps the depth-first order of visits on an explicit
// stack: recursion as deep as the trapezoid count would exhaust the thread
// stack on large polygons.
int SplitMonotone(int n) {
  int start = -1;
  for (int i = 1; i < g.trIdx && start < 0; ++i)
    if (InsideTriangle(i)) start = i;
  if (start < 0) return 0;

  for (int i = 1; i <= n; ++i) {
    const Segment& s = seg(i);
    chain(i) = {i, s.next, s.prev, 0};
    VertexChains& v = vert(i);
    v = VertexChains{};
    v.pt = s.start;
    v.vnext[0] = s.next;
    v.vpos[0] = i;
    v.nextfree = 1;
  }
  std::fill(g.visited, g.visited + g.trIdx, 0);
  g.chainIdx = n;
  g.monIdx = 0;
  mon(0) = 1;

  WalkTrapezoids(start);
  return g.monIdx + 1;
}

// ---------------------------------------------------------------------------
// Triangulation of the monotone polygons.

void emitTriangle(int (*out)[3], int a, int b, int c) {
  if (g.opIdx >= g.capacity) fail();
  out[g.opIdx][0] = a;
  out[g.opIdx][1] = b;
  out[g.opIdx][2] = c;
  ++g.opIdx;
}

// One monotone polygon from its highest element: one side is a single edge
// (the left one when leftSingle), the other is walked with a reflex chain.
void TriangulatePiece(int posmax, bool leftSingle, int* rc, int rcSize, int (*out)[3]) {
  int ri = 1, vpos, endv;
  if (!leftSingle) {
    rc[0] = chain(posmax).vnum;
    const int tmp = chain(posmax).next;
    rc[1] = chain(tmp).vnum;
    vpos = chain(tmp).next;
    endv = chain(chain(posmax).prev).vnum;
  } else {
    int tmp = chain(posmax).next;
    rc[0] = chain(tmp).vnum;
    tmp = chain(tmp).next;
    rc[1] = chain(tmp).vnum;
    vpos = chain(tmp).next;
    endv = chain(posmax).vnum;
  }
  int v = chain(vpos).vnum;
  auto push = [&] {
    if (ri + 1 >= rcSize) fail();
    rc[++ri] = v;
    vpos = chain(vpos).next;
    v = chain(vpos).vnum;
  };
  for (int steps = 0; v != endv || ri > 1; ++steps) {
    if (steps > 4 * g.trSize) fail();
    if (ri > 0 && cross(vert(v).pt, vert(rc[ri - 1]).pt, vert(rc[ri]).pt) > 0) {
      emitTriangle(out, rc[ri - 1], rc[ri], v);
      --ri;
    } else {
      push();
    }
  }
  emitTriangle(out, rc[ri - 1], rc[ri], v);
}

int TriangulatePieces(int nmonpoly, int (*out)[3]) {
  // A reflex chain holds chain elements of one piece, so the chain's
  // length bounds it: the tables may be sized for a far larger polygon
  // (one size for a whole batch), and clearing that much for each small
  // one would make a batch quadratic.
  const int rcSize = (g.chainIdx > 0 ? g.chainIdx : 0) + 2;
  std::vector<int> reflex(size_t(rcSize) + 1);
  int* rc = reflex.data();

  g.opIdx = 0;
  for (int i = 0; i < nmonpoly; ++i) {
    const int start = mon(i);
    const int vfirst = chain(start).vnum;
    Point ymax = vert(vfirst).pt, ymin = ymax;
    int posmax = start;
    int vcount = 1;
    bool processed = false;
    chain(start).marked = 1;
    int p = chain(start).next;
    for (int v, steps = 0; (v = chain(p).vnum) != vfirst; ++steps) {
      if (steps > g.trSize) fail();
      if (chain(p).marked) {
        processed = true;
        break;
      }
      chain(p).marked = 1;
      if (above(vert(v).pt, ymax)) {
        ymax = vert(v).pt;
        posmax = p;
      }
      if (below(vert(v).pt, ymin)) ymin = vert(v).pt;
      p = chain(p).next;
      ++vcount;
    }
    if (processed) continue;
    if (vcount == 3) {
      emitTriangle(out, chain(p).vnum, chain(chain(p).next).vnum, chain(chain(p).prev).vnum);
    } else {
      const int w = chain(chain(posmax).next).vnum;
      TriangulatePiece(posmax, equal(vert(w).pt, ymin), rc, rcSize, out);
    }
  }
  return g.opIdx;
}

// ---------------------------------------------------------------------------

}  // namespace trapcore
