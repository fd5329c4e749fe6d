// The engine input writer: one-letter names, then the declarations, the
// initial formula, the goals and the transitions in the engine's
// line-oriented language.
#include <cstdint>
#include <iostream>
#include <sstream>

#include "global.h"
#include "options.h"
#include "term_walk.h"
#include "tesk/include/tesk_input_limits.h"
#include "transition_system.h"
#include "tstore.h"

namespace {

// 'a' is the program counter; e, j, x and y are the engine's own names.
const char kStateLetters[] = "bcdfghiklmnopqrstuvwz";
const unsigned kStateLetterCount = sizeof kStateLetters - 1;

std::string describe(Tnode* t) { return toBoundedString(t); }

// Why `t` cannot be written, or empty. `allowed` are the variables with an
// engine name; `top_quantifier` permits a quantifier at the root only.
std::string unwritable(Tnode* t, const TnodeSet& allowed, bool top_quantifier) {
  std::string why;
  bool root = true;
  visitTerm(t, [&](Tnode* n) {
    if (!why.empty()) return false;
    if (n->isIte() || n->isStore() || n->isFunction()) {
      why = "the engine language has no form for '" + describe(n) + "'";
    } else if ((n->isExists() || n->isForall()) && !(root && top_quantifier && n->isExists())) {
      why = "the engine language has no form for the quantified formula '" + describe(n) + "'";
    }
    root = false;
    return why.empty();
  });
  if (!why.empty()) return why;
  TnodeSet free;
  t->freeVars(free);
  for (Tnode* v : free)
    if (!allowed.count(v)) return "the variable '" + describe(v) + "' is no state variable";
  return "";
}

// The engine stores each formula of a line in a field of fixed capacity,
// counting the terminating zero; the line's text and the two blanks its
// reader adds must fit, or the reader refuses the file.
constexpr std::size_t kGuardCapacity = tesk_engine::GUARD_LENGTH;
constexpr std::size_t kCaseCapacity = tesk_engine::CASE_LENGTH;
constexpr std::size_t kInitialCapacity = tesk_engine::INITIAL_LENGTH;
constexpr std::size_t kUnsafeCapacity = tesk_engine::FINAL_LENGTH;
static_assert(tesk_engine::VALUE_LENGTH == tesk_engine::CASE_LENGTH,
              "new values are checked against the case capacity");

// Blanks the engine's reader appends to the text of every line.
constexpr std::size_t kReaderBlanks = 2;
// After reading, the engine grows a guard: every stand-alone name of a
// global array (each scalar is one) gets a dummy index, "[z1]" in a rule
// without bound variables and "[x]" in one with them, and up to two line
// feeds are appended to it later.
constexpr std::size_t kLaterLineFeeds = 2;

// Counted, not printed: a shared term's text can be exponentially longer
// than the term.
std::string tooLong(Tnode* t, TeskNameMap& names, Tnode* parent, std::size_t capacity,
                    const char* what) {
  const std::size_t room = capacity - kReaderBlanks;
  if (teskTextLength(t, names, false, parent, room) < room) return "";
  std::ostringstream why;
  why << "a " << what << " is longer than the engine reads (" << capacity - 1 << " characters)";
  return why.str();
}

// The engine's test for the ends of a stand-alone name.
bool nameStartsAfter(char c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '[' || c == '=' || c == '(' ||
         c == ')';
}
bool nameEndsBefore(char c) {
  return c == '\0' || c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '=' || c == ']' ||
         c == '(' || c == ')';
}

}  // namespace

void TransitionSystem::setUpVarsNames() {
  if (!var_to_names.empty()) return;
  var_to_names[program_counter] = 'a';
  var_order.push_back(program_counter);
  unsigned k = 0;
  for (Tnode* v : state_vars) {
    var_order.push_back(v);
    // Past the last letter a variable gets no name (0), quietly: checkTESK
    // refuses the system before anything is written. (Reporting each such
    // variable with the whole table, as for a variable that is no state
    // variable at all, wrote lines quadratic in their number.)
    var_to_names[v] = k < kStateLetterCount ? kStateLetters[k] : 0;
    ++k;
  }
}

char TransitionSystem::getTESKName(Tnode* v) {
  auto it = var_to_names.find(v);
  if (it != var_to_names.end()) return it->second;
  std::cerr << "var_to_names does not have the requested variable '";
  v->print(std::cerr);
  std::cerr << "'" << "variables in the 'var_to_names' map:" << std::endl;
  for (auto& [var, letter] : var_to_names) {
    std::cerr << "  ";
    var->print(std::cerr);
    std::cerr << " --> " << letter << std::endl;
  }
  var_to_names[v] = 0;
  return 0;
}

std::size_t TransitionSystem::engineGuardLength(Transition* t, Tnode* g) {
  TeskNameMap names = var_to_names;
  names[t->lambda_var] = 'j';
  if (t->eevar) names[t->eevar] = 'e';
  std::size_t bound = 0;
  if (g->isExists())
    for (Tnode* b : static_cast<Exists*>(g)->getQuantVars())
      names[b] = static_cast<char>('x' + bound++);
  // The text alone past the capacity settles it; it is not made then.
  const std::size_t room = kGuardCapacity - kReaderBlanks - kLaterLineFeeds;
  if (teskTextLength(g, names, false, nullptr, room) >= room) return kGuardCapacity;
  std::ostringstream os;
  g->printTESK(os, names, false, nullptr);
  const std::string text = os.str() + std::string(kReaderBlanks, ' ');

  // Every name of a scalar (the program counter included) is declared
  // ":global"; all names are single letters.
  std::string globals;
  for (Tnode* v : var_order) {
    auto it = var_to_names.find(v);
    if (it != var_to_names.end() && it->second != 0 && !v->getSort()->isArray())
      globals += it->second;
  }
  const std::size_t dummy_index = bound > 0 ? 3 : 4;  // "[x]" or "[z1]"
  std::size_t grown = text.size();
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (globals.find(text[k]) == std::string::npos) continue;
    if (k > 0 && !nameStartsAfter(text[k - 1])) continue;
    if (!nameEndsBefore(k + 1 < text.size() ? text[k + 1] : '\0')) continue;
    grown += dummy_index;
  }
  return grown + kLaterLineFeeds;
}

std::size_t TransitionSystem::engineGuardCapacity() { return kGuardCapacity; }

unsigned TransitionSystem::fitGuardsToEngine() {
  if (!program_counter) return 0;
  setUpVarsNames();
  unsigned changed = 0;
  for (Transition* t : transitions) {
    if (!t->guard_without_invariant) continue;
    if (engineGuardLength(t, t->guard) < kGuardCapacity) continue;
    if (config && config->verbosity > 2) {
      std::cerr << "Left out the invariant of the guard ";
      t->guard->print(std::cerr);
      std::cerr << std::endl;
    }
    t->guard = t->guard_without_invariant;
    t->guard_without_invariant = nullptr;
    ++changed;
  }
  if (changed > 0 && config && config->verbosity > 1)
    std::cerr << changed << " rule(s) written without the invariant of their start location: "
              << "with it, the guard would not fit the engine's " << kGuardCapacity - 1
              << " characters" << std::endl;
  return changed;
}

bool TransitionSystem::checkTESK(std::string& reason) {
  if (!isSupported()) {
    reason = unsupported;
    return false;
  }
  if (!program_counter) {
    reason = "the transition system has no program counter";
    return false;
  }
  if (state_vars.size() > kMaxStateVars) {
    std::ostringstream why;
    why << "the system has " << state_vars.size() << " state variables, the engine names at most "
        << kMaxStateVars;
    reason = why.str();
    return false;
  }
  setUpVarsNames();
  fitGuardsToEngine();
  TnodeSet named;
  for (auto& [v, letter] : var_to_names)
    if (letter != 0) named.insert(v);

  std::string why;
  if (initial) why = unwritable(initial, named, false);
  for (Tnode* g : goals)
    if (why.empty()) why = unwritable(g, named, false);
  for (Transition* t : transitions) {
    if (!why.empty()) break;
    TnodeSet bound = t->boundVariables();
    const uint64_t bound_count = t->unbuilt_bound_vars != 0 ? t->unbuilt_bound_vars : bound.size();
    if (bound_count > kMaxBoundVars) {
      std::ostringstream w;
      // A saturated count stands for itself or more.
      w << "a transition guard has " << (bound_count == UINT64_MAX ? "at least " : "") << bound_count
        << " existentially quantified variables, the engine accepts at most " << kMaxBoundVars;
      why = w.str();
      break;
    }
    if (!bound.empty() && t->updates.size() > 1) {
      // The engine reads the first case of such a rule as j = x.
      why = "a transition with an existentially quantified guard also writes array cells";
      break;
    }
    TnodeSet allowed = named;
    allowed.insert(t->lambda_var);
    if (t->eevar) allowed.insert(t->eevar);
    why = unwritable(t->guard, allowed, true);
    for (Transition::Case* c : t->updates) {
      if (!why.empty()) break;
      why = unwritable(c->condition, allowed, false);
      for (auto& [v, value] : c->updates)
        if (why.empty()) why = unwritable(value, allowed, false);
    }
  }
  if (!why.empty()) {
    reason = why;
    return false;
  }

  // Lengths, with the names the writer uses.
  Tnode* value_parent = tstore->mkTrue();
  if (initial) why = tooLong(initial, var_to_names, nullptr, kInitialCapacity, "initial formula");
  for (Tnode* g : goals)
    if (why.empty()) why = tooLong(g, var_to_names, nullptr, kUnsafeCapacity, "goal formula");
  for (Transition* t : transitions) {
    if (!why.empty()) break;
    TeskNameMap names = var_to_names;
    names[t->lambda_var] = 'j';
    char bound_name = 'x';
    for (Tnode* b : t->boundVariables()) names[b] = bound_name++;
    why = tooLong(t->guard, names, nullptr, kGuardCapacity, "transition guard");
    for (Transition::Case* c : t->updates) {
      if (why.empty()) why = tooLong(c->condition, names, nullptr, kCaseCapacity, "case condition");
      for (auto& [v, value] : c->updates)
        if (why.empty()) why = tooLong(value, names, value_parent, kCaseCapacity, "new value");
    }
  }
  if (!why.empty()) {
    reason = why;
    return false;
  }
  return true;
}

void TransitionSystem::dumpTESKCode(std::ostream& os) {
  setUpVarsNames();
  fitGuardsToEngine();
  os << ":eevar e int" << "\n\n";

  os << ":map_back ";
  program_counter->print(os);
  os << "\n" << ":global a ";
  program_counter->getSort()->printTESK(os);
  os << "\n\n";

  for (std::size_t k = 1; k < var_order.size(); ++k) {
    Tnode* v = var_order[k];
    os << ":map_back ";
    v->print(os);
    os << "\n";
    os << (v->getSort()->isArray() ? ":local " : ":global ");
    v->printTESK(os, var_to_names, false, nullptr);
    os << " ";
    v->getSort()->printTESK(os);
    os << "\n\n";
  }

  os << "\n\n" << ":initial" << "\n" << ":var x" << "\n" << ":cnj ";
  if (initial) initial->printTESK(os, var_to_names, false, nullptr);
  os << "\n\n";

  for (Tnode* g : goals) {
    os << ":unsafe" << "\n" << ":var x" << "\n" << ":cnj ";
    g->printTESK(os, var_to_names, false, nullptr);
    os << "\n\n";
  }
  os << "\n\n";

  // The engine sizes its rule table when it meets the first rule, from this
  // line or else from a default of 50 rules. Acceleration may append one rule
  // per rule, and the table keeps its rule numbers below the capacity.
  os << ":max_transitions_number " << 2 * transitions.size() + 1 << "\n\n";

  for (Transition* t : transitions) t->dumpTESKCode(os, var_to_names, var_order);

  os << "\n\n" << ":variable_redundancy_test" << "\n";
}
