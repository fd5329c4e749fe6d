// Live variables at each location, the guard and updates of a path, and a
// check against Z3 that the basic paths of loop-free programs mean what the
// programs mean.
#include <algorithm>
#include <functional>
#include <map>

#include "cfg_support.h"

namespace cfgtest {
namespace {

using CfgLiveTest = CfgTest;

// Runs every pass up to the live variables on a program whose main has
// `body`, and returns the inlined graph of main.
CFG* analysed(Program& prog, Instruction* body) {
  procedure(&prog, "main", false, {}, body);
  prog.setUpMainProcedure();
  prog.buildCFGs();
  prog.inlineProcedures();
  prog.buildBasicPaths();
  prog.optimize();
  prog.liveVariables();
  return prog.getMainProcedure()->getInlinedCFG();
}

std::string liveText(CFG* g) {
  std::ostringstream os;
  g->printLiveVariables(os);
  return os.str();
}

TEST_F(CfgLiveTest, LiveSetsOfALoop) {
  Tnode* x = ivar("x");
  Tnode* n = ivar("n");
  Tnode* unused = ivar("unused");
  Program prog;
  CFG* g = analysed(prog, seq({assign(x, num(0)), assign(unused, n),
                               loop(tstore->mkLt(x, n), assign(x, tstore->mkPlus(x, num(1)))),
                               assertion(tstore->mkEq(x, n))}));
  // x is overwritten before any read on the way from the start; a variable
  // that is assigned and never read is live nowhere.
  EXPECT_EQ(liveText(g), "location 1: \nlocation 2: n;\nlocation 3: \nlocation 4: x;n;\n");
}

TEST_F(CfgLiveTest, EachCallReadsEveryPathOnce) {
  Tnode* x = ivar("x");
  CFG g;
  g.buildCFG(seq({loop(tstore->mkLt(x, num(5)), assign(x, tstore->mkPlus(x, num(1)))),
                  assertion(tstore->mkEq(x, num(5)))}));
  g.buildBasicPaths();
  config->verbosity = 2;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(g.liveVariables());
  bool changed_again = g.liveVariables();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "checking path 0\nchecking path 1\nchecking path 2\nchecking path 3\n"
            "checking path 0\nchecking path 1\nchecking path 2\nchecking path 3\n");
  EXPECT_FALSE(changed_again);
}

// Three nested loops; z is written in the innermost body and read only
// after the outermost loop. z must be live at every loop head, or the
// inner loop's transition would leave z unchanged and the assertion would
// look safe.
Instruction* nestedLoops(Instruction* inner_write) {
  Tnode* i = ivar("i");
  Tnode* j = ivar("j");
  Tnode* k = ivar("k");
  Tnode* n = ivar("n");
  Tnode* z = ivar("z");
  auto inc = [](Tnode* v) { return assign(v, tstore->mkPlus(v, num(1))); };
  return seq({assign(z, num(0)), assign(i, num(0)),
              loop(tstore->mkLt(i, n),
                   seq({assign(j, num(0)),
                        loop(tstore->mkLt(j, n),
                             seq({assign(k, num(0)),
                                  loop(tstore->mkLt(k, n), seq({inner_write, inc(k)})), inc(j)})),
                        inc(i)})),
              assertion(tstore->mkEq(z, num(0)))});
}

TEST_F(CfgLiveTest, NestedLoopsReachTheFixpoint) {
  // Loop heads: 4 (outer), 6 (middle), 8 (inner).
  struct Case {
    const char* name;
    std::function<Instruction*()> write;
  };
  std::vector<Case> cases = {
      {"z = 1", [] { return assign(ivar("z"), num(1)); }},
      {"z++", [] { return assign(ivar("z"), tstore->mkPlus(ivar("z"), num(1))); }},
  };
  for (const Case& c : cases) {
    Program prog;
    CFG* g = analysed(prog, nestedLoops(c.write()));
    Tnode* z = ivar("z");
    for (unsigned head : {4u, 6u, 8u})
      EXPECT_EQ(g->live_variables[head].count(z), 1u) << c.name << " at " << head << "\n"
                                                      << liveText(g);
    // The inner self-loop's transition really changes z.
    for (BasicPath* p : g->getBasicPaths()) {
      if (p->getStartingLocation() != 8 || p->getEndingLocation() != 8) continue;
      TnodeMap<Tnode*> updates;
      p->generateGuardAndUpdates(updates, g->live_variables[8]);
      ASSERT_EQ(updates.count(z), 1u) << c.name;
      EXPECT_NE(updates[z], z) << c.name;
    }
  }
}

TEST_F(CfgLiveTest, OneCallCarriesLivenessAcrossEveryLoop) {
  // With z overwritten in the innermost loop and read only after the
  // outermost one, z reaches the inner loop head only through the two
  // heads around it: one pass over the paths would not carry it that far.
  CFG g;
  g.buildCFG(nestedLoops(assign(ivar("z"), num(1))));
  g.buildBasicPaths();
  g.optimize();
  EXPECT_TRUE(g.liveVariables());
  EXPECT_EQ(g.live_variables[8].count(ivar("z")), 1u);
  EXPECT_FALSE(g.liveVariables());
}

// The least sets closed under every path's transfer, found by running over
// all paths until nothing changes: what the pass must compute.
std::map<unsigned, TnodeSet> fixpointByRounds(CFG* g) {
  std::map<unsigned, TnodeSet> live;
  for (BasicPath* p : g->getBasicPaths()) {
    live[p->getStartingLocation()];
    live[p->getEndingLocation()];
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (BasicPath* p : g->getBasicPaths()) {
      TnodeSet l = live[p->getEndingLocation()];
      p->liveVariables(l);
      TnodeSet& at = live[p->getStartingLocation()];
      for (Tnode* v : l) changed = at.insert(v).second || changed;
    }
  }
  return live;
}

TEST_F(CfgLiveTest, SetsAreTheLeastFixpointOfThePaths) {
  const char* programs[] = {
      // Loops nested three deep, each with its own counter, a sum read after.
      "int main() { int i; int j; int k; int n; int s = 0;\n"
      "  for (i = 0; i < n; i++) for (j = 0; j < n; j++) for (k = 0; k < n; k++) s = s + k;\n"
      "  assert (s >= 0); }\n",
      // Arrays written in a branch inside a loop, a value carried out of it.
      "int main() { int a[10]; int b[10]; int i = 0; int n; int t;\n"
      "  while (i < n) { if (a[i] > 0) { b[i] = a[i]; t = i; } else { a[i] = t; } i++; }\n"
      "  assert (b[0] >= 0); }\n",
      // A callee with a loop, called inside a loop; a variable read only at the end.
      "int f(int v) { int r = 0; while (r < v) { r = r + 2; } return r; }\n"
      "int main() { int x; int y = 0; int z = 3; int n;\n"
      "  while (y < n) { x = f(y); if (x > 5) { z = x; } y++; }\n"
      "  assert (z >= 3); }\n",
      // A variable assigned and never read, and one read before any write.
      "int main() { int u; int w; int n; int c = 0;\n"
      "  while (c < n) { u = c; if (w > c) { c = c + 2; } else { c++; } }\n"
      "  assert (c >= 0); }\n",
  };
  for (const char* text : programs) {
    freshStores();
    Program* p = parse(text);
    p->setUpMainProcedure();
    p->buildCFGs();
    p->inlineProcedures();
    p->buildBasicPaths();
    p->optimize();
    CFG* g = p->getMainProcedure()->getInlinedCFG();
    const std::map<unsigned, TnodeSet> expected = fixpointByRounds(g);
    p->liveVariables();
    EXPECT_EQ(liveText(g), [&] {
      CFG shown;
      shown.live_variables = expected;
      return liveText(&shown);
    }()) << text;
  }
}

TEST_F(CfgLiveTest, LoopsNestedHundredsDeep) {
  // Loop k (counter c<k>) is left into loop k - 1, which increments its own
  // counter: at the head of loop k the counters of loops 0 .. k are live,
  // with n, the sum s and z (written innermost, read after the outermost
  // loop); the counters of the loops inside are set before they are read.
  // (Each head lies one loop further from the reads that make a counter
  // live, so a pass that carries liveness one loop per run over the paths
  // takes as many runs as there are loops.)
  const unsigned depth = 300;
  Tnode* n = ivar("n");
  Tnode* s = ivar("s");
  Tnode* z = ivar("z");
  std::vector<Tnode*> c;
  for (unsigned k = 0; k < depth; ++k) c.push_back(ivar(("c" + std::to_string(k)).c_str()));
  Instruction* body = seq({assign(z, s), assign(s, tstore->mkPlus(s, num(1)))});
  for (unsigned k = depth; k-- > 0;)
    body = seq({assign(c[k], num(0)),
                loop(tstore->mkLt(c[k], n), seq({body, assign(c[k], tstore->mkPlus(c[k], num(1)))}))});
  Program prog;
  CFG* g = analysed(prog, seq({assign(s, num(0)), body, assertion(tstore->mkLeq(z, s))}));
  // The heads in nesting order: the location every path into a body starts at.
  std::vector<unsigned> heads;
  for (Block* b : g->getCFGBlocks())
    if (b->isDiamond()) heads.push_back(g->getLocation(b));
  ASSERT_EQ(heads.size(), depth);
  std::sort(heads.begin(), heads.end());
  for (unsigned k = 0; k < depth; ++k) {
    TnodeSet expected{n, s, z};
    for (unsigned j = 0; j <= k; ++j) expected.insert(c[j]);
    ASSERT_EQ(g->live_variables[heads[k]], expected) << "head of loop " << k;
  }
}

TEST_F(CfgLiveTest, GuardAndUpdatesOfOnePath) {
  Tnode* x = ivar("x");
  Tnode* y = ivar("y");
  BasicPath p(0, nullptr);
  p.addInstruction(assume(tstore->mkLt(num(0), x)));
  p.addInstruction(assign(x, tstore->mkPlus(x, num(1))));
  p.addInstruction(assign(y, x));
  TnodeSet live{y};
  TnodeMap<Tnode*> updates;
  Tnode* guard = p.generateGuardAndUpdates(updates, live);
  EXPECT_EQ(guard, tstore->mkLt(num(0), x));
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[y], tstore->mkPlus(x, num(1)));

  // No assumptions: guard true. No assignments: identity updates.
  BasicPath q(1, nullptr);
  q.addInstruction(assign(x, num(3)));
  TnodeMap<Tnode*> u2;
  EXPECT_TRUE(q.generateGuardAndUpdates(u2, live)->isTrue());
  EXPECT_EQ(u2[y], y);
  BasicPath r(2, nullptr);
  r.addInstruction(assume(tstore->mkLt(x, y)));
  TnodeSet both{x, y};
  TnodeMap<Tnode*> u3;
  EXPECT_EQ(r.generateGuardAndUpdates(u3, both), tstore->mkLt(x, y));
  EXPECT_EQ(u3[x], x);
  EXPECT_EQ(u3[y], y);
}

TEST_F(CfgLiveTest, GuardReadsAssumptionsThatFollowAssignments) {
  // A path whose assumptions were not moved forward still has them all
  // in its guard, as weakest preconditions.
  Tnode* x = ivar("x");
  BasicPath p(0, nullptr);
  p.addInstruction(assign(x, tstore->mkPlus(x, num(1))));
  p.addInstruction(assume(tstore->mkLt(num(5), x)));
  TnodeSet live{x};
  TnodeMap<Tnode*> updates;
  Tnode* guard = p.generateGuardAndUpdates(updates, live);
  EXPECT_EQ(guard, tstore->mkLt(num(5), tstore->mkPlus(x, num(1))));
  EXPECT_EQ(updates[x], tstore->mkPlus(x, num(1)));
  EXPECT_EQ(p.getSize(), 2u);
  EXPECT_TRUE(p.getInstruction(0)->isAssignment()) << "the path itself is left as it was";
}

// ---- Soundness against Z3.

struct Meaning {
  const char* name;
  std::function<Instruction*()> body;
  // Relation between the values at the start (x, y, t, a) and at the end
  // (primed) of every run that reaches the end of main.
  std::function<z3::expr(z3::expr x, z3::expr y, z3::expr t, z3::expr a, z3::expr xp,
                         z3::expr yp, z3::expr tp, z3::expr ap)>
      end;
  // Initial states from which an assertion fails.
  std::function<z3::expr(z3::expr x, z3::expr y, z3::expr t, z3::expr a)> error;
};

TEST_F(CfgLiveTest, PathsOfLoopFreeProgramsMeanWhatTheProgramMeans) {
  std::vector<Meaning> cases = {
      {"swap through a temporary",
       [] {
         return seq({assign(ivar("t"), ivar("x")), assign(ivar("x"), ivar("y")),
                     assign(ivar("y"), ivar("t"))});
       },
       [](z3::expr x, z3::expr y, z3::expr, z3::expr a, z3::expr xp, z3::expr yp, z3::expr tp,
          z3::expr ap) { return xp == y && yp == x && tp == x && ap == a; },
       [](z3::expr, z3::expr, z3::expr, z3::expr) { return z3ctx.bool_val(false); }},
      {"if-then-else followed by an increment",
       [] {
         Tnode* x = ivar("x");
         Tnode* y = ivar("y");
         return seq({ite(tstore->mkLt(x, y), assign(x, y), assign(y, tstore->mkPlus(x, num(1)))),
                     assign(x, tstore->mkPlus(x, num(1)))});
       },
       [](z3::expr x, z3::expr y, z3::expr t, z3::expr a, z3::expr xp, z3::expr yp, z3::expr tp,
          z3::expr ap) {
         return tp == t && ap == a &&
                ((x < y && xp == y + 1 && yp == y) || (!(x < y) && xp == x + 1 && yp == x + 1));
       },
       [](z3::expr, z3::expr, z3::expr, z3::expr) { return z3ctx.bool_val(false); }},
      {"assumption after assignments",
       [] {
         Tnode* x = ivar("x");
         return seq({assign(x, tstore->mkPlus(x, num(1))), assume(tstore->mkLt(num(5), x)),
                     assign(ivar("y"), tstore->mkTimes(2, x))});
       },
       [](z3::expr x, z3::expr, z3::expr t, z3::expr a, z3::expr xp, z3::expr yp, z3::expr tp,
          z3::expr ap) {
         return 5 < x + 1 && xp == x + 1 && yp == 2 * (x + 1) && tp == t && ap == a;
       },
       [](z3::expr, z3::expr, z3::expr, z3::expr) { return z3ctx.bool_val(false); }},
      {"array write then a read and a branch on it",
       [] {
         Tnode* a = avar("a");
         Tnode* x = ivar("x");
         Tnode* y = ivar("y");
         return seq({store(a, x, y), assign(y, tstore->mkSelect(a, num(0))),
                     ite(tstore->mkLt(num(3), tstore->mkSelect(a, num(0))), assign(x, num(9)))});
       },
       [](z3::expr x, z3::expr y, z3::expr t, z3::expr a, z3::expr xp, z3::expr yp, z3::expr tp,
          z3::expr ap) {
         z3::expr w = z3::store(a, x, y);
         z3::expr r = z3::select(w, 0);
         return ap == w && yp == r && tp == t && z3::ite(3 < r, xp == 9, xp == x);
       },
       [](z3::expr, z3::expr, z3::expr, z3::expr) { return z3ctx.bool_val(false); }},
      {"assertion after a branch",
       [] {
         Tnode* x = ivar("x");
         Tnode* y = ivar("y");
         return seq({ite(tstore->mkLt(num(0), x), assign(y, x), assign(y, tstore->mkMinus(num(0), x))),
                     assertion(tstore->mkLt(num(0), y)), assign(ivar("t"), y)});
       },
       [](z3::expr x, z3::expr, z3::expr, z3::expr a, z3::expr xp, z3::expr yp, z3::expr tp,
          z3::expr ap) {
         z3::expr abs = z3::ite(0 < x, x, -x);
         return 0 < abs && xp == x && yp == abs && tp == abs && ap == a;
       },
       [](z3::expr x, z3::expr, z3::expr, z3::expr) { return x == 0; }},
      {"nested branches with an assertion inside",
       [] {
         Tnode* x = ivar("x");
         Tnode* y = ivar("y");
         return ite(tstore->mkLt(x, y),
                    ite(tstore->mkEq(x, num(0)), assertion(tstore->mkLt(num(1), y)),
                        assign(y, x)),
                    assign(x, y));
       },
       [](z3::expr x, z3::expr y, z3::expr t, z3::expr a, z3::expr xp, z3::expr yp, z3::expr tp,
          z3::expr ap) {
         return tp == t && ap == a &&
                ((x < y && x == 0 && 1 < y && xp == x && yp == y) ||
                 (x < y && x != 0 && xp == x && yp == x) || (!(x < y) && xp == y && yp == y));
       },
       [](z3::expr x, z3::expr y, z3::expr, z3::expr) { return x < y && x == 0 && !(1 < y); }},
  };

  for (const Meaning& m : cases) {
    SCOPED_TRACE(m.name);
    CFG g;
    g.buildCFG(m.body());
    g.buildBasicPaths();
    g.optimize();

    Tnode* x = ivar("x");
    Tnode* y = ivar("y");
    Tnode* t = ivar("t");
    Tnode* a = avar("a");
    TnodeSet vars{x, y, t, a};
    TnodeMap<Tnode*> identity;
    for (Tnode* v : vars) identity[v] = v;
    std::vector<std::pair<Tnode*, TnodeMap<Tnode*>>> to_end;
    std::vector<Tnode*> to_error;
    compose(&g, 2, tstore->mkTrue(), identity, vars, to_end, to_error);

    Tnode* xp = ivar("x_post");
    Tnode* yp = ivar("y_post");
    Tnode* tp = ivar("t_post");
    Tnode* ap = avar("a_post");
    TnodeMap<Tnode*> post{{x, xp}, {y, yp}, {t, tp}, {a, ap}};
    z3::expr paths_to_end = z3ctx.bool_val(false);
    for (auto& run : to_end) {
      z3::expr f = run.first->getZ3Expr();
      for (auto& e : post) f = f && e.second->getZ3Expr() == run.second[e.first]->getZ3Expr();
      paths_to_end = paths_to_end || f;
    }
    z3::expr paths_to_error = z3ctx.bool_val(false);
    for (Tnode* guard : to_error) paths_to_error = paths_to_error || guard->getZ3Expr();

    z3::expr X = x->getZ3Expr(), Y = y->getZ3Expr(), T = t->getZ3Expr(), AA = a->getZ3Expr();
    EXPECT_TRUE(valid(paths_to_end == m.end(X, Y, T, AA, xp->getZ3Expr(), yp->getZ3Expr(),
                                            tp->getZ3Expr(), ap->getZ3Expr())))
        << paths(&g);
    EXPECT_TRUE(valid(paths_to_error == m.error(X, Y, T, AA))) << paths(&g);
  }
}

}  // namespace
}  // namespace cfgtest
