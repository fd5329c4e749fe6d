/*
 * Checks how a transition system is turned into engine text: which letter each variable gets,
 * which systems are refused and for what reason, and the exact text of those accepted. Letters are
 * dealt out by setUpVarsNames, so a test that reads names calls it after adding its state
 * variables. Tests about rules add them through path, then ask checkTESK for a verdict or compare
 * what engineInput writes. One test stands apart and prints a single Transition built by hand.
 */
#include <string>
#include <vector>

#include "ts_support.h"

namespace tstest {
namespace {

// Holds one system with its program counter, initial location 2 and goal location 1 already set.
// The member ts is constructed before SetUp has made the fresh stores and destroyed after
// TearDown, so terms can be handed to it only from SetUp onwards.
class Writer : public TsTest {
 protected:
  void SetUp() override {
    // The base step must run first: intVar and mkEq work on the global store it creates.
    TsTest::SetUp();
    pc = intVar("pc");
    ts.setProgramCounter(pc);
    ts.setInitial(tstore->mkEq(pc, num(2)));
    ts.addGoal(tstore->mkEq(pc, num(1)));
  }
  // Adds a rule from location 4 to location 5, which the written text shows as (= a 4) in the
  // guard and :val 5 as the counter's new value.
  void path(Tnode* guard, TnodeMap<Tnode*> updates) { ts.generateTransitions(guard, updates, 4, 5); }
  // Expects the system to be refused and returns the explanation checkTESK stored. The expectation
  // is not fatal, so a system accepted by mistake still reaches the caller's search in the text.
  std::string reason() {
    std::string r;
    EXPECT_FALSE(ts.checkTESK(r));
    return r;
  }

  TransitionSystem ts;
  Tnode* pc = nullptr;
};

TEST_F(Writer, LettersSkipTheEngineNamesAndStopAtTwenty) {
  std::vector<Tnode*> vars;
  // The counter takes 'a'. The next twenty letters run from 'b' to 'w' without 'e' and 'j', so
  // index 3 lands on 'f' and index 7 on 'k'; 'x' and 'y' are left out as well, which puts index 20
  // on 'z'.
  for (int k = 0; k < 21; ++k) vars.push_back(intVar(("v" + std::to_string(k)).c_str()));
  for (Tnode* v : vars) ts.addStateVar(v);
  ts.setUpVarsNames();
  EXPECT_EQ(ts.getTESKName(pc), 'a');
  EXPECT_EQ(ts.getTESKName(vars[0]), 'b');
  EXPECT_EQ(ts.getTESKName(vars[3]), 'f');
  EXPECT_EQ(ts.getTESKName(vars[7]), 'k');
  EXPECT_EQ(ts.getTESKName(vars[19]), 'w');
  EXPECT_EQ(ts.getTESKName(vars[20]), 'z');
  // The order holds the program counter too, 1 + 21 = 22, while the refusal message counts the 21
  // state variables alone.
  EXPECT_EQ(ts.var_order.size(), 22u);
  // The engine refuses 'z': 21 state variables cannot be written.
  EXPECT_NE(reason().find("21 state variables"), std::string::npos);
}

TEST_F(Writer, TwentyStateVariablesAreWritten) {
  // Twenty is the largest count accepted: with the counter at 'a', the last variable gets 'w' and
  // nobody needs 'z'.
  for (int k = 0; k < 20; ++k) ts.addStateVar(intVar(("v" + std::to_string(k)).c_str()));
  std::string r;
  EXPECT_TRUE(ts.checkTESK(r)) << r;
}

TEST_F(Writer, StateVariablesPastTheLettersGetNoNameQuietly) {
  // A program with a thousand counters has a thousand state variables: the
  // ones past the letters are asked for (to build the configurations)
  // before the system is refused, and must not each print the name table.
  std::vector<Tnode*> vars;
  for (int k = 0; k < 40; ++k) vars.push_back(intVar(("w" + std::to_string(k)).c_str()));
  for (Tnode* v : vars) ts.addStateVar(v);
  ts.setUpVarsNames();
  testing::internal::CaptureStderr();
  // Every variable is asked for once while stderr is captured, so a message for even one of those
  // without a letter would fail the empty comparison below.
  for (Tnode* v : vars) ts.getTESKName(v);
  EXPECT_EQ(ts.getTESKName(vars[39]), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ts.getTESKName(vars[20]), 'z');
  EXPECT_NE(reason().find("40 state variables"), std::string::npos);
}

TEST_F(Writer, UnnamedVariableIsReportedAndRecorded) {
  ts.setUpVarsNames();
  testing::internal::CaptureStderr();
  // This variable was never added to the system, so unlike a state variable past the letters it
  // does cause a message. The lookup still returns 0 and leaves an entry in var_to_names; the
  // second intVar call finds the same node by name.
  EXPECT_EQ(ts.getTESKName(intVar("stray")), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("var_to_names does not have the requested variable 'stray'"), std::string::npos);
  EXPECT_EQ(ts.var_to_names.count(intVar("stray")), 1u);
}

// Hand-checked against the layout: declarations, initial and goal
// sections, a rule whose guard binds two variables (its one case written
// three times under a partition of j), the closing keyword.
TEST_F(Writer, ExistentialRuleWithTwoBoundVariables) {
  Tnode* x = intVar("x");
  Tnode* a = arrayVar("a");
  Tnode* q = intVar("q");
  Tnode* r = intVar("r");
  // The set is walked in creation order, so x becomes 'b' and the array becomes 'c', whatever
  // order the braces use.
  ts.addStateVars(TnodeSet{x, a});
  Tnode* body = tstore->mkLt(tstore->mkSelect(a, q), tstore->mkSelect(a, r));
  // Mapping the array to itself means it is unchanged: it is written as c[j] and does not count as
  // a cell write. The bound q and r appear as x and y in the text, and the three cases are x = j,
  // y = j and neither, all with the same values.
  path(tstore->mkExists(TnodeSet{q, r}, body), {{x, tstore->mkPlus(x, num(1))}, {a, a}});
  std::string r_;
  ASSERT_TRUE(ts.checkTESK(r_)) << r_;
  EXPECT_EQ(engineInput(&ts),
            ":eevar e int\n\n"
            ":map_back pc\n:global a int\n\n"
            ":map_back x\n:global b int\n\n"
            ":map_back a\n:local c int\n\n"
            "\n\n:initial\n:var x\n:cnj (= a 2) \n\n"
            ":unsafe\n:var x\n:cnj (= a 1) \n\n"
            "\n\n"
            ":max_transitions_number 3\n\n"
            ":transition\n:var x\n:var y\n:var j\n"
            ":guard (< c[x] c[y])  (= a 4) \n"
            ":numcases 3\n"
            ":case (= x j)  (not (= y j) ) \n :val 5\n :val (+ 1 b) \n :val c[j]\n"
            ":case (= y j)  (not (= x j) ) \n :val 5\n :val (+ 1 b) \n :val c[j]\n"
            ":case (not (= y j) )  (not (= x j) ) \n :val 5\n :val (+ 1 b) \n :val c[j]\n"
            "\n\n"
            "\n\n:variable_redundancy_test\n");
}

TEST_F(Writer, GuardsTheEngineCannotReadAreRefused) {
  Tnode* a = arrayVar("a");
  Tnode* i = intVar("i");
  Tnode* q = intVar("q");
  Tnode* r = intVar("r");
  Tnode* s = intVar("s");
  ts.addStateVars(TnodeSet{a, i});
  // Two comparisons chained through r need three bound variables at once, one more than the x and
  // y a written guard has for them.
  Tnode* three = tstore->mkAnd(tstore->mkLt(tstore->mkSelect(a, q), tstore->mkSelect(a, r)),
                               tstore->mkLt(tstore->mkSelect(a, r), tstore->mkSelect(a, s)));
  path(tstore->mkExists(TnodeSet{q, r, s}, three), {{a, a}});
  EXPECT_NE(reason().find("3 existentially quantified variables"), std::string::npos);
}

TEST_F(Writer, ExistentialRuleThatWritesCellsIsRefused) {
  Tnode* a = arrayVar("a");
  Tnode* i = intVar("i");
  Tnode* q = intVar("q");
  ts.addStateVars(TnodeSet{a, i});
  // The guard binds only one variable, so the count is acceptable; the store in the update is what
  // causes the refusal.
  path(tstore->mkExists(q, tstore->mkLt(tstore->mkSelect(a, q), num(0))),
       {{a, tstore->mkStore(a, i, num(0))}});
  EXPECT_NE(reason().find("also writes array cells"), std::string::npos);
}

// The engine keeps a guard in 999 characters; a longer one would be cut.
TEST_F(Writer, GuardLongerThanTheEngineReadsIsRefused) {
  Tnode* x = intVar("x");
  ts.addStateVar(x);
  Tnode* guard = tstore->mkTrue();
  // Each conjunct has its own constant, so none merge. A comparison such as (< b 1000) takes 10
  // characters, so a hundred of them reach 1000 before any separators.
  for (int k = 0; k < 100; ++k) guard = tstore->mkAnd(guard, tstore->mkLt(x, num(1000 + k)));
  path(guard, {{x, x}});
  EXPECT_NE(reason().find("transition guard is longer"), std::string::npos);

  // A second system with one such comparison shows that the length is the cause, not the shape of
  // the guard. It reuses the nodes of the same store and passes the check with neither an initial
  // condition nor a goal set.
  TransitionSystem small;
  small.setProgramCounter(pc);
  small.addStateVar(x);
  TnodeMap<Tnode*> updates{{x, x}};
  small.generateTransitions(tstore->mkLt(x, num(1000)), updates, 4, 5);
  std::string r;
  EXPECT_TRUE(small.checkTESK(r)) << r;
}

TEST_F(Writer, TransitionDumpShowsNameOnlyWhenSet) {
  Tnode* x = intVar("x");
  Tnode* l = intVar("l");
  Transition::CaseSet cases;
  cases.insert(new Transition::Case(tstore->mkTrue(), TnodeMap<Tnode*>()));
  // The equality prints as (= x l) although l is given first, because its operands stand in
  // creation order.
  cases.insert(new Transition::Case(tstore->mkEq(l, x), TnodeMap<Tnode*>{{x, num(1)}}));
  Transition t(tstore->mkLt(x, num(3)), l, nullptr, cases);
  std::ostringstream os;
  t.print(os);
  // Comparing the whole text also proves that no name line is printed while the name is unset.
  EXPECT_EQ(os.str(),
            " Transition\n   guard: (< x 3)\n   lambda_var: l\n   updates: \n"
            "    C[ ( true ) ]\n"
            "    C[ (= x l) ]\n     x <-- 1\n\n");
  t.setName("t1");
  std::ostringstream named;
  t.print(named);
  EXPECT_NE(named.str().find("   name:    t1\n"), std::string::npos);
  EXPECT_FALSE(t.hasArrayUpdates());
  EXPECT_TRUE(t.updatesVar(x));
  // l is the rule's lambda variable and occurs in a case condition, but no case assigns it, so it
  // does not count as updated.
  EXPECT_FALSE(t.updatesVar(l));
}

// The engine sizes its rule table at the first rule keyword, from the
// declared capacity or else for 50 rules; acceleration may add one rule per
// rule, and rule numbers stay below the capacity.
TEST_F(Writer, RuleCapacityIsDeclaredBeforeTheFirstRule) {
  Tnode* x = intVar("x");
  ts.addStateVar(x);
  // Sixty rules exceed the default of 50. The guards differ in their constant, so none collapse
  // into one, and the declared capacity is 2 * 60 + 1 = 121: room for one accelerated rule each,
  // plus one because numbers stay below it.
  for (int k = 0; k < 60; ++k) path(tstore->mkLt(x, num(k)), {{x, tstore->mkPlus(x, num(1))}});
  ASSERT_EQ(ts.getTransitions().size(), 60u);
  std::string text = engineInput(&ts);
  const std::size_t capacity = text.find("\n:max_transitions_number 121\n");
  ASSERT_NE(capacity, std::string::npos) << text.substr(0, 400);
  EXPECT_LT(capacity, text.find(":transition\n"));
  // The match starts at the newline, so adding 2 moves past the colon and the search can find only
  // a second declaration.
  EXPECT_EQ(text.find(":max_transitions_number", capacity + 2), std::string::npos);
}

// A Boolean value keeps its connectives: a bare list would read as several
// values.
TEST_F(Writer, BooleanValueIsWrittenInPrefixForm) {
  Tnode* x = intVar("x");
  Tnode* y = intVar("y");
  tstore->declareVar("flag", tstore->getBoolSort());
  Tnode* flag = tstore->mkVar("flag");
  // In creation order the letters are x = b, y = c and flag = d, which is how the expected value
  // below reads.
  ts.addStateVars(TnodeSet{x, y, flag});
  path(tstore->mkTrue(), {{flag, tstore->mkAnd(tstore->mkLt(x, y), tstore->mkLt(y, num(7)))}});
  std::string text = engineInput(&ts);
  EXPECT_NE(text.find(":global d bool"), std::string::npos) << text;
  EXPECT_NE(text.find(" :val (and (< c 7)  (< b c) )\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace tstest
