// An independent bounded check of an engine input: the rules, as the
// engine's reader stores them, unrolled step by step from the initial states
// with Z3 over arrays, looking for a state that meets an unsafe formula.
// It shares nothing with the engine's search but the reader.
//
//   oracle_bmc [--expect safe|unsafe] [--depth D] [--bound K] FILE
//
// Without --expect it prints the first step count k <= K with a
// counterexample, or that there is none up to K. With --expect unsafe the
// answer must have a counterexample within D - 1 steps (D: the engine's
// "Max depth"); with --expect safe there must be none up to K steps.
// Exit status: 0 agreement (or, without --expect, a definite answer),
// 1 disagreement, 2 the input or the solver leaves the question open.
#include <z3++.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "first_preproc.h"
#include "global.h"
#include "tesk.h"

namespace {

using tesk_engine::transition;

// Thrown wherever the input or the solver goes beyond what this check can decide; main turns it
// into exit status 2, so such an input counts neither as agreement nor as disagreement.
struct open_question : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// S-expressions of the engine's formula text; an identifier may carry a
// bracketed index (a[x], a[(+ x 1)], a[c[j]]).
// ---------------------------------------------------------------------------

struct sexp {
  // parse_one keeps the two forms apart: it rejects an empty atom and an empty list, so term can
  // read items[0] of any list it is given.
  std::string atom;  // empty for a list
  std::vector<sexp> items;
  bool is_list() const { return atom.empty(); }
};

void skip_blanks(const char*& p) {
  while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
}

// Reads one expression and leaves p just behind it, so that callers can go on from there; nested
// lists are read by recursion.
sexp parse_one(const char*& p) {
  skip_blanks(p);
  sexp s;
  if (*p == '(') {
    ++p;
    for (;;) {
      skip_blanks(p);
      if (*p == '\0') throw open_question("unbalanced parentheses");
      if (*p == ')') {
        ++p;
        break;
      }
      s.items.push_back(parse_one(p));
    }
    if (s.items.empty()) throw open_question("empty list");
    return s;
  }
  const char* b = p;
  while (*p && *p != ' ' && *p != '\n' && *p != '\t' && *p != '\r' && *p != '(' && *p != ')') {
    // A bracketed index is taken whole, blanks and parentheses included, so a[(+ x 1)] stays one
    // atom. The depth count carries the scan over the inner brackets of a[c[j]]; atom() parses the
    // index text later.
    if (*p == '[') {
      int depth = 0;
      do {
        if (*p == '[') ++depth;
        if (*p == ']') --depth;
        ++p;
      } while (*p && depth > 0);
      continue;
    }
    ++p;
  }
  // Nothing was consumed, which happens at the end of the text or on a closing parenthesis.
  // Throwing here also keeps parse_all from looping without progress.
  if (p == b) throw open_question("unexpected text");
  s.atom.assign(b, static_cast<std::size_t>(p - b));
  return s;
}

// Every item of a conjunction text (the engine writes conjunctions as lists
// of literals).
std::vector<sexp> parse_all(const char* text) {
  std::vector<sexp> out;
  const char* p = text;
  for (;;) {
    skip_blanks(p);
    if (*p == '\0') break;
    // A closing parenthesis outside any list is passed over, since parse_one would throw on it.
    if (*p == ')') {
      ++p;
      continue;
    }
    out.push_back(parse_one(p));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Meaning. A run of k steps is unrolled without quantifiers: the value of a
// local array at step k and index t is the rule chosen at step k - 1 applied
// at t, down to the initial arrays; the universally quantified initial
// formula is then instantiated at every index the run reads from the initial
// arrays (all the run depends on).
// ---------------------------------------------------------------------------

class unrolling {
 public:
  // Copies what it needs from the engine's one-based tables, so the reader must have run before.
  // Array number a of the engine becomes position a - 1 here. Rules of a kind the encoding has no
  // form for are refused at once.
  explicit unrolling(z3::context& c) : c_(c) {
    using namespace tesk_engine;
    // Index constants and array domains are built with Z3's Int sort throughout.
    if (std::strcmp(index_type, "int") != 0) throw open_question("index type is not int");
    if (num_axioms > 0) throw open_question("system axioms");
    if (stopping_failures == 'y') throw open_question("stopping-failures rules");
    for (int a = 1; a <= current_ARRVAR; ++a) {
      names_.push_back(array_var[a]);
      global_.push_back(is_global[a] == 1);
      sorts_.push_back(sort_of(type_array[a]));
    }
    for (int t = 1; t <= current_NTRANS; ++t) {
      const transition& r = transition_list[t];
      if (r.is_global != 'n') throw open_question("rule " + std::to_string(t) + " is not ordinary");
      // reset creates only x and y for a rule, so a third index variable would have no constant.
      if (r.var > 2) throw open_question("rule with more than two index variables");
      if (r.num_cases < 1) throw open_question("rule without cases");
    }
    for (int k = 1; k <= smt_solver_assertions_count; ++k) {
      const char* p = smt_solver_assertions[k];
      sexp s = parse_one(p);
      if (!s.is_list() || s.items.size() < 2) throw open_question("unreadable :smt line");
      if (s.items[0].atom == "define") {
        std::string def = s.items[1].atom;
        // The declaration is one atom such as N::nat: the colons are found at 1, which gives the
        // name N and the type nat.
        std::size_t colons = def.find("::");
        if (colons == std::string::npos) throw open_question("unreadable :smt define");
        std::string name = def.substr(0, colons), type = def.substr(colons + 2);
        params_.emplace(name, c_.constant(name.c_str(), sort_of(type.c_str())));
        // nat is mapped to Z3's Int, so the lower bound has to be asserted as a fact of its own.
        if (type == "nat") background_.push_back(params_.at(name) >= 0);
      } else if (s.items[0].atom == "assert") {
        // Kept as text trees and translated in run after each reset, because an array cell named
        // in one has to be registered among the reads of that unrolling.
        smt_asserts_.push_back(s.items[1]);
      } else {
        throw open_question("unsupported :smt command " + s.items[0].atom);
      }
    }
  }

  using env = std::map<std::string, z3::expr>;

  // The first k <= bound with a run of k steps into an unsafe state; -1 when
  // there is none.
  int run(int bound) {
    // Each k asks about runs of exactly k steps with a new solver, so the first satisfiable k is
    // the shortest counterexample.
    for (int k = 0; k <= bound; ++k) {
      reset(k);
      z3::solver s(c_);
      for (const z3::expr& b : background_) s.add(b);
      for (const sexp& a : smt_asserts_) s.add(term(a, 0, {}));
      for (int i = 0; i < k; ++i) s.add(step_guard(i));
      s.add(unsafe_at(k));
      // This has to come last: building the assertions, guards and unsafe formula above is what
      // fills reads0_, and an index missing from it would leave an initial cell unconstrained.
      for (const z3::expr& e : initial_instances()) s.add(e);
      z3::check_result r = s.check();
      if (r == z3::sat) return k;
      // Going on to a larger k would lose the claim that the k returned is the first one.
      if (r == z3::unknown)
        throw open_question("the solver answered unknown at step " + std::to_string(k));
    }
    return -1;
  }

  // Every rule's cases are disjoint and cover every index (case c > 1 of a
  // rule with index variables is for the indices other than x).
  void check_partitions() {
    using namespace tesk_engine;
    // One step gives every rule its variables. The step 0 arrays stay free and neither the initial
    // formula nor the :smt facts are added, so the cases must form a partition in every state that
    // meets the guard, reachable or not.
    reset(1);
    for (int t = 1; t <= current_NTRANS; ++t) {
      const transition& r = transition_list[t];
      z3::solver s(c_);
      s.add(rule_guard(r, t, 0));
      z3::expr j = c_.int_const(("jpart#" + std::to_string(t)).c_str());
      std::vector<z3::expr> conds;
      // All conditions speak about the same free index j, so one satisfying value of j is enough
      // to show a gap or an overlap.
      for (int k = 1; k <= r.num_cases; ++k) conds.push_back(case_condition(r, t, k, 0, j));
      z3::expr any = c_.bool_val(false);
      for (const z3::expr& e : conds) any = any || e;
      // The guard stays in the solver while each question is added and withdrawn again.
      s.push();
      s.add(!any);
      // Both a found gap and an unknown answer end here. update depends on the cover: it takes the
      // last case without testing its condition.
      if (s.check() != z3::unsat)
        throw open_question("the cases of rule " + std::to_string(t) + " do not cover every index");
      s.pop();
      for (std::size_t a = 0; a < conds.size(); ++a)
        for (std::size_t b = a + 1; b < conds.size(); ++b) {
          // With an overlap the value would depend on the order in which update tests the cases.
          s.push();
          s.add(conds[a] && conds[b]);
          if (s.check() != z3::unsat)
            throw open_question("two cases of rule " + std::to_string(t) + " overlap");
          s.pop();
        }
    }
  }

 private:
  z3::sort sort_of(const char* type) {
    // Only the beginning of the type text is compared, so whatever follows the type name is
    // ignored.
    if (std::strncmp(type, "int", 3) == 0 || std::strncmp(type, "nat", 3) == 0) return c_.int_sort();
    if (std::strncmp(type, "bool", 4) == 0) return c_.bool_sort();
    if (std::strncmp(type, "real", 4) == 0) return c_.real_sort();
    throw open_question(std::string("unsupported type ") + type);
  }

  // Fresh unknowns for a run of k steps.
  void reset(int k) {
    using namespace tesk_engine;
    // The memo and the read list must be emptied together: read records an index only on a memo
    // miss, so an old memo entry would hide a read from initial_instances.
    memo_.clear();
    reads0_.clear();
    initial_arrays_.clear();
    globals0_.clear();
    choice_.clear();
    step_vars_.clear();
    for (std::size_t a = 0; a < names_.size(); ++a) {
      const std::string n = names_[a] + "@0";
      // A global is a plain constant, a local array a Z3 array from Int to its element sort.
      if (global_[a])
        globals0_.push_back(c_.constant(n.c_str(), sorts_[a]));
      else
        globals0_.push_back(c_.constant(n.c_str(), c_.array_sort(c_.int_sort(), sorts_[a])));
    }
    for (int i = 0; i < k; ++i) {
      choice_.push_back(c_.int_const(("rule@" + std::to_string(i)).c_str()));
      // Slot 0 stays empty so that rules can be looked up by their one-based number.
      std::vector<env> per_rule(static_cast<std::size_t>(current_NTRANS) + 1);
      for (int t = 1; t <= current_NTRANS; ++t) {
        // Each rule has its own variables at each step, for example x#3@0 for rule 3 at step 0.
        // Guard and update of that step look them up in the same place and so talk about the same
        // x.
        const std::string tag = "#" + std::to_string(t) + "@" + std::to_string(i);
        env& e = per_rule[static_cast<std::size_t>(t)];
        e.emplace("x", c_.int_const(("x" + tag).c_str()));
        e.emplace("y", c_.int_const(("y" + tag).c_str()));
        // A name that begins with @ adds no variable.
        if (evar[0] != '@') e.emplace(evar, c_.real_const((std::string(evar) + tag).c_str()));
        if (int_evar[0] != '@')
          e.emplace(int_evar, c_.int_const((std::string(int_evar) + tag).c_str()));
      }
      step_vars_.push_back(per_rule);
    }
  }

  // Gives names_.size() for an unknown name; callers must compare before using the result.
  std::size_t array_index(const std::string& name) const {
    for (std::size_t a = 0; a < names_.size(); ++a)
      if (names_[a] == name) return a;
    return names_.size();
  }

  // The value of array a at step k, index t (ignored for a global).
  z3::expr read(std::size_t a, int k, const z3::expr& t) {
    // The index plays no part for a global, so a fixed id lets all its reads at a step share one
    // memo entry.
    const unsigned id = global_[a] ? 0u : Z3_get_ast_id(c_, t);
    const auto key = std::make_tuple(a, k, id);
    auto m = memo_.find(key);
    if (m != memo_.end()) return m->second;
    // A z3::expr cannot be made without a context, so this is a placeholder that both branches
    // below overwrite.
    z3::expr v = c_.bool_val(false);
    if (k == 0) {
      if (global_[a]) {
        v = globals0_[a];
      } else {
        v = z3::select(globals0_[a], t);
        // Remembered so that initial_instances can state the initial formula at this index.
        reads0_.push_back(t);
      }
    } else {
      using namespace tesk_engine;
      const int i = k - 1;
      // The last rule is the default of the chain. With three rules the result is ite(choice = 1,
      // u1, ite(choice = 2, u2, u3)); step_guard restricts the choice to existing rule numbers, so
      // u3 is reached only for rule 3.
      v = update(a, transition_list[current_NTRANS], current_NTRANS, i, t);
      for (int r = current_NTRANS - 1; r >= 1; --r)
        v = z3::ite(choice_[static_cast<std::size_t>(i)] == r,
                    update(a, transition_list[r], r, i, t), v);
    }
    memo_.emplace(key, v);
    return v;
  }

  // Rule r taken at step i: the new value of array a at index t.
  z3::expr update(std::size_t a, const transition& r, int rt, int i, const z3::expr& t) {
    // A copy, because j is added for this index only. The terms below are evaluated at step i, so
    // their array reads lead back into read one step earlier, until step 0 is reached.
    env vars = step_vars_[static_cast<std::size_t>(i)][static_cast<std::size_t>(rt)];
    if (global_[a]) {
      // A global takes its value from case 1 alone. That case belongs to index x, so j stands for
      // x when the rule has one. The tables count arrays from one, hence a + 1.
      vars.emplace("j", r.var > 0 ? vars.at("x") : t);
      return term(one(r.values[1][a + 1]), i, vars);
    }
    vars.emplace("j", t);
    // The last case is the fallback and the loop wraps the earlier ones around it, so case 1 is
    // tested first.
    z3::expr v = term(one(r.values[r.num_cases][a + 1]), i, vars);
    for (int c = r.num_cases - 1; c >= 1; --c)
      v = z3::ite(case_condition(r, rt, c, i, t), term(one(r.values[c][a + 1]), i, vars), v);
    return v;
  }

  z3::expr case_condition(const transition& r, int rt, int c, int i, const z3::expr& j) {
    env vars = step_vars_[static_cast<std::size_t>(i)][static_cast<std::size_t>(rt)];
    // Case 1 of a rule with index variables means exactly the index x; its stored condition text
    // is not consulted.
    if (r.var > 0 && c == 1) return j == vars.at("x");
    vars.emplace("j", j);
    z3::expr cond = formula(r.cases[c], i, vars);
    // A case 2 written as (< j 5) thus becomes j < 5 and j != x, which keeps it apart from case 1.
    if (r.var > 0) cond = cond && j != vars.at("x");
    return cond;
  }

  z3::expr rule_guard(const transition& r, int rt, int i) {
    const env& vars = step_vars_[static_cast<std::size_t>(i)][static_cast<std::size_t>(rt)];
    z3::expr g = formula(r.guard, i, vars);
    // Two index variables stand for two different indices, a condition the guard text need not
    // spell out.
    if (r.var == 2) g = g && vars.at("x") != vars.at("y");
    return g;
  }

  // Some rule is chosen and its guard holds in the state before step i. This is also what bounds
  // choice_[i], on which the default branch in read relies.
  z3::expr step_guard(int i) {
    using namespace tesk_engine;
    z3::expr any = c_.bool_val(false);
    for (int r = 1; r <= current_NTRANS; ++r)
      any = any || (choice_[static_cast<std::size_t>(i)] == r && rule_guard(transition_list[r], r, i));
    return any;
  }

  // With fewer than two variables there is no pair to compare and the result is plain true.
  z3::expr distinct_vars(const std::vector<z3::expr>& v) {
    z3::expr r = c_.bool_val(true);
    for (std::size_t a = 0; a < v.size(); ++a)
      for (std::size_t b = a + 1; b < v.size(); ++b) r = r && v[a] != v[b];
    return r;
  }

  // The index variables are free constants, so satisfiability means that some distinct indices
  // meet one of the formulas at step k.
  z3::expr unsafe_at(int k) {
    using namespace tesk_engine;
    z3::expr any = c_.bool_val(false);
    const std::string tag = "#u" + std::to_string(k);
    // An empty text would be read as an empty conjunction, which is true, and would make every
    // state unsafe.
    if (final[0] != '\0') {
      env vars;
      std::vector<z3::expr> v;
      for (int i = 1; i <= num_index_var_in_unsafe; ++i) {
        z3::expr e = c_.int_const((std::string(index_var_in_unsafe[i]) + tag).c_str());
        v.push_back(e);
        vars.emplace(index_var_in_unsafe[i], e);
      }
      any = any || (distinct_vars(v) && formula(final, k, vars));
    }
    for (int f = 1; f <= number_of_further_unsafe; ++f) {
      env vars;
      std::vector<z3::expr> v;
      // A formula may mention more variables than the count says: with a count of 1 and z3 in the
      // text, z1 to z3 are created. Variables the text does not use do no harm, as further
      // distinct integers always exist.
      const int n = std::max(num_index_var_in_unsafe, highest_z(further_unsafe[f]));
      for (int i = 1; i <= n; ++i) {
        std::string name = "z" + std::to_string(i);
        // The formula number f in the name keeps the variables of different formulas independent.
        z3::expr e = c_.int_const((name + tag + "_" + std::to_string(f)).c_str());
        v.push_back(e);
        vars.emplace(name, e);
      }
      any = any || (distinct_vars(v) && formula(further_unsafe[f], k, vars));
    }
    return any;
  }

  // The initial formula at every index (or pair of indices) the run reads
  // from the initial arrays, until no new index appears.
  std::vector<z3::expr> initial_instances() {
    using namespace tesk_engine;
    std::vector<z3::expr> out;
    const int n = num_index_var_in_initial;
    // Without index variables a single instance says everything.
    if (n == 0) {
      out.push_back(formula(initial, 0, {}));
      return out;
    }
    if (n > 2) throw open_question("initial formula over more than two indices");
    // The index set is never empty: one index the run need not read.
    reads0_.push_back(c_.int_const("any#index"));
    // Counts the entries of reads0_ already handled. Instantiating the formula can itself read new
    // cells and lengthen the list, hence the repeated rounds.
    std::size_t done = 0;
    std::vector<z3::expr> seen;
    for (int round = 0; round < 8 && done < reads0_.size(); ++round) {
      std::vector<z3::expr> fresh;
      const std::size_t upto = reads0_.size();
      for (std::size_t i = done; i < upto; ++i) {
        const z3::expr t = reads0_[i];
        bool known = false;
        // z3::eq compares the form of the terms, not their value. Two differently written terms
        // for the same index are both kept, which costs an extra instance but loses nothing.
        for (const z3::expr& s : seen) known = known || z3::eq(s, t);
        for (const z3::expr& s : fresh) known = known || z3::eq(s, t);
        if (!known) fresh.push_back(t);
      }
      done = upto;
      const std::size_t old = seen.size();
      for (const z3::expr& t : fresh) seen.push_back(t);
      for (std::size_t a = 0; a < seen.size(); ++a)
        for (std::size_t b = 0; b < (n == 2 ? seen.size() : 1); ++b) {
          // Only combinations with a new index are built. With two variables, two old indices and
          // one new one, 4 of the 9 pairs are skipped and 5 are added.
          if (a < old && (n == 1 || b < old)) continue;  // instantiated before
          env vars;
          vars.emplace(index_var_in_initial[1], seen[a]);
          if (n == 2) vars.emplace(index_var_in_initial[2], seen[b]);
          out.push_back(formula(initial, 0, vars));
        }
    }
    // An index left over here has no instance, so its cell would be free and could produce a false
    // counterexample. An initial formula that reads a[(+ x 1)] leads here, since each instance
    // asks for the next index. Leftovers already seen are harmless.
    for (std::size_t i = done; i < reads0_.size(); ++i) {
      bool known = false;
      for (const z3::expr& s : seen) known = known || z3::eq(s, reads0_[i]);
      if (!known) throw open_question("the initial formula reads cells at ever new indices");
    }
    return out;
  }

  // The largest number directly after a z, 12 for z12, or 0 if there is none. A match inside a
  // longer name can only raise the result, which unsafe_at tolerates.
  static int highest_z(const char* text) {
    int best = 0;
    for (const char* p = text; *p; ++p)
      if (*p == 'z' && p[1] >= '0' && p[1] <= '9') best = std::max(best, std::atoi(p + 1));
    return best;
  }

  // For the update values, where zero or several terms would have no meaning as one new cell
  // value.
  static sexp one(const char* text) {
    std::vector<sexp> items = parse_all(text);
    if (items.size() != 1) throw open_question(std::string("not one term: ") + text);
    return items[0];
  }

  // Joins the items with "and", all at step k; a blank text gives true.
  z3::expr formula(const char* text, int k, const env& vars) {
    z3::expr r = c_.bool_val(true);
    for (const sexp& s : parse_all(text)) r = r && term(s, k, vars);
    return r;
  }

  // Translates a prefix expression at step k. Arguments are translated before the operator is
  // looked at, and array cells among them go through read. A list whose head is itself a list has
  // an empty operator name and ends at the last throw.
  z3::expr term(const sexp& s, int k, const env& vars) {
    if (!s.is_list()) return atom(s.atom, k, vars);
    const std::string& op = s.items[0].atom;
    std::vector<z3::expr> a;
    for (std::size_t i = 1; i < s.items.size(); ++i) a.push_back(term(s.items[i], k, vars));
    auto need = [&](std::size_t n) {
      if (a.size() != n) throw open_question("wrong arity of " + op);
    };
    if (op == "+" || op == "*") {
      if (a.empty()) throw open_question("empty " + op);
      z3::expr r = a[0];
      // Longer argument lists are folded from the left: (+ a b c) becomes (a + b) + c.
      for (std::size_t i = 1; i < a.size(); ++i) r = op == "+" ? r + a[i] : r * a[i];
      return r;
    }
    if (op == "-") {
      if (a.size() == 1) return -a[0];
      need(2);
      return a[0] - a[1];
    }
    if (op == "=") { need(2); return a[0] == a[1]; }
    if (op == "<") { need(2); return a[0] < a[1]; }
    if (op == "<=") { need(2); return a[0] <= a[1]; }
    if (op == ">") { need(2); return a[0] > a[1]; }
    if (op == ">=") { need(2); return a[0] >= a[1]; }
    if (op == "not") { need(1); return !a[0]; }
    if (op == "=>") { need(2); return z3::implies(a[0], a[1]); }
    if (op == "ite") { need(3); return z3::ite(a[0], a[1], a[2]); }
    // On integers Z3 rounds so that the remainder is never negative: -7 div 2 is -4 and -7 mod 2
    // is 1, unlike C++ division.
    if (op == "div") { need(2); return a[0] / a[1]; }
    if (op == "mod") { need(2); return z3::mod(a[0], a[1]); }
    if (op == "and" || op == "or") {
      // Starts from the neutral value, so an empty "and" is true and an empty "or" is false.
      z3::expr r = c_.bool_val(op == "and");
      for (const z3::expr& e : a) r = op == "and" ? (r && e) : (r || e);
      return r;
    }
    throw open_question("unsupported operator " + op);
  }

  // The order of the lookups decides which meaning wins: constants, then arrays, then the
  // variables in vars, then the :smt parameters. A rule variable therefore hides a parameter of
  // the same name.
  z3::expr atom(const std::string& w, int k, const env& vars) {
    if (w == "true") return c_.bool_val(true);
    if (w == "false") return c_.bool_val(false);
    char* end = nullptr;
    long long v = std::strtoll(w.c_str(), &end, 10);
    // The whole word must be a number; 3x is left to the name lookups below.
    if (end != w.c_str() && *end == '\0') return c_.int_val(static_cast<int64_t>(v));
    const std::size_t br = w.find('[');
    const std::string name = br == std::string::npos ? w : w.substr(0, br);
    const std::size_t a = array_index(name);
    if (a < names_.size()) {
      if (global_[a]) return read(a, k, c_.int_val(0));  // one value at every index
      if (br == std::string::npos || w.back() != ']')
        throw open_question("local array " + name + " without index");
      // Cuts off the name with its bracket and the final bracket: for a[c[j]] br is 1 and the
      // length 7, so the 4 characters c[j] remain. They are evaluated at the same step k.
      const std::string idx = w.substr(br + 1, w.size() - br - 2);
      const char* p = idx.c_str();
      return read(a, k, term(parse_one(p), k, vars));
    }
    if (br != std::string::npos) throw open_question("unknown array " + name);
    auto found = vars.find(w);
    if (found != vars.end()) return found->second;
    auto p = params_.find(w);
    if (p != params_.end()) return p->second;
    throw open_question("unknown name " + w);
  }

  // Only a reference, so the context must outlive this object; main declares it first.
  z3::context& c_;
  // names_, global_ and sorts_ run in parallel, one entry per array in the engine's order.
  std::vector<std::string> names_;
  std::vector<bool> global_;
  std::vector<z3::sort> sorts_;
  std::map<std::string, z3::expr> params_;
  std::vector<sexp> smt_asserts_;
  std::vector<z3::expr> background_;
  // Keyed by array, step and the id of the index term; it spares repeated expansion of the same
  // cell through all earlier steps.
  std::map<std::tuple<std::size_t, int, unsigned>, z3::expr> memo_;
  // May hold the same term more than once, for instance when two arrays are read at it.
  std::vector<z3::expr> reads0_;
  std::vector<z3::expr> initial_arrays_;
  // The step 0 constant of every array, local ones included.
  std::vector<z3::expr> globals0_;
  std::vector<z3::expr> choice_;
  // Indexed by step, then by rule number.
  std::vector<std::vector<env>> step_vars_;
};

// Returns the exit status for an open question, so a bad command line is never taken for a
// verdict.
int usage() {
  std::fprintf(stderr,
               "usage: oracle_bmc [--expect safe|unsafe] [--depth D] [--bound K] FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string expect;
  int depth = -1;
  int bound = 8;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--expect" && i + 1 < argc) {
      expect = argv[++i];
    } else if (a == "--depth" && i + 1 < argc) {
      depth = std::atoi(argv[++i]);
    } else if (a == "--bound" && i + 1 < argc) {
      bound = std::atoi(argv[++i]);
    } else if (a[0] != '-' && file == nullptr) {
      file = argv[i];
    } else {
      // An option without its value also ends here, as does a second file name.
      return usage();
    }
  }
  if (file == nullptr || (expect != "" && expect != "safe" && expect != "unsafe")) return usage();
  if (expect == "unsafe") {
    if (depth < 1) return usage();
    // Depth 1 leaves bound 0, that is, only the initial states. This replaces any --bound given.
    bound = depth - 1;
  }

  // The reader fills the engine's tables; its errors end the process.
  tesk_engine::reset_run_state();
  tesk_engine::set_defaults();
  tesk_engine::allocate_work_buffers();
  tesk_engine::silent = 1;
  tesk_engine::crude_parser(file);
  tesk_engine::warnings();

  try {
    z3::context c;
    unrolling u(c);
    // Must precede run, whose update chains are only right for cases that form a partition.
    u.check_partitions();
    int k = u.run(bound);
    if (k >= 0)
      std::printf("counterexample of %d step%s\n", k, k == 1 ? "" : "s");
    else
      std::printf("no counterexample up to %d steps\n", bound);
    if (expect == "unsafe") return k >= 0 ? 0 : 1;
    if (expect == "safe") return k < 0 ? 0 : 1;
    return 0;
  } catch (const open_question& e) {
    std::printf("open: %s\n", e.what());
    // This holds with --expect as well: an undecided input is reported as open, not as a mismatch.
    return 2;
  } catch (const z3::exception& e) {
    std::printf("open: solver error %s\n", e.msg());
    return 2;
  }
}
