// The engine's input reader: a line-oriented language whose every line starts
// with a keyword. It fills the system tables of global.h, applies the
// option keywords of the file (which therefore win over the command line), and
// then the static checks of `warnings` run. Every error prints one message on
// standard output and ends the run with status 0: the launcher reads that as
// "no answer", never as a verdict.
//
// Every field the reader fills has a fixed capacity; a text or a count that
// does not fit ends the run with a message instead of overflowing.
#include "first_preproc.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "flattening.h"
#include "global.h"

namespace tesk_engine {

namespace {

// The keyword table, in the order of the input language's reference. ":cnj"
// stands twice, as it always has.
const char* const kKeywords[] = {
    ":invariant_search", ":inv_search_max_num_nodes", ":inv_search_only_candidates",
    ":inv_search_max_num_invariants", ":inv_search_max_num_cand_invariants",
    ":inv_search_max_index_var", ":inv_search_start", ":flexible_instantiation",
    ":start_reset", ":reset_ratio", ":intensive_reset", ":flex_fix_point_fixed_index_var",
    ":flex_fix_point_active_node_number", ":accelerate_transition_n.",
    ":accelerate_all_transitions_you_can", ":display_accelerated_transitions",
    ":variable_redundancy_test", ":u_cnj", ":eevar", ":dynamic_predicate_abstraction",
    ":pure_breadth_first_search", ":smt", ":local", ":global", ":initial",
    ":abstract_signature", ":end_of_abstract_signature", ":subsignature",
    ":suggested_negated_invariants", ":end_of_suggested_negated_invariants", ":cnj",
    ":system_axiom", ":unsafe", ":transition", ":var", ":cnj", ":guard", ":uguard",
    ":numcases", ":case", ":val", ":comment", ":index", ":max_transitions_number",
    ":inverse_term_abstraction_synthesis", ":pc", ":compl", ":pcpre", ":pcpost", ":pcprey",
    ":pcposty", ":casevar", ":map_back", ":dynamic_signature_abstraction",
    ":max_domain_cardinality", ":no_backward_simplification", ":key_search",
    ":term_abstraction_list", ":g_transition", ":a_transition", ":determine_bounds"};

// Slots of uvar are numbered from 1, so the array in Reader has one element more than this limit.
constexpr int kMaxUguards = 20;
constexpr int kMaxUguardLength = 9999;
constexpr int kMaxSectionVars = MAX_INDEX_VARS;

// Marked noreturn so that code after a failed check can rely on the condition having held; the
// callers below go on without a return. The format attribute lets the compiler match the arguments
// with the format string.
[[noreturn]] void fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void fail(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
  engine_exit(0);
}

// An empty string counts as blank. Tabs do not, but process_line has already turned those before
// the newline into blanks when this is reached from there.
bool only_blanks(const char* p) {
  for (; *p; ++p)
    if (*p != ' ' && *p != '\n') return false;
  return true;
}

// Base-10 value of the leading number of `p` (blanks skipped), 0 when there is
// none; values beyond the int range are clamped rather than wrapped.
int to_int(const char* p) {
  errno = 0;
  // Reading stops at the first character that is not part of the number, so "12abc" gives 12 and
  // "abc" gives 0. A caller cannot tell a missing number from a written 0.
  long v = std::strtol(p, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Copies `src` into a field of `cap` bytes, ending the run when it does not fit.
void copy_field(char* dst, const char* src, std::size_t cap, int line, const char* what) {
  std::size_t n = std::strlen(src);
  // The capacity includes the terminator: a field of 10 bytes takes at most 9 characters, and the
  // copy below moves n + 1 bytes to bring the terminator along.
  if (n >= cap)
    fail("\nError at line %d: %s too long (at most %zu characters)!\n", line, what, cap - 1);
  std::memcpy(dst, src, n + 1);
}

// A one-character variable `v` occurs stand-alone in `text`: the character
// before it is the start of the text or one of `before`, the one after it the
// end of the text or one of `after`.
bool standalone(const char* text, char v, const char* before, const char* after) {
  // With `before` = " [" and `after` = " )]", the x of "a[x]" counts, while the x of "max" does
  // not, since the letter in front of it is not in `before`. The ends of the text are tested
  // apart, so p[-1] is not read at the first character.
  for (const char* p = text; *p; ++p) {
    if (*p != v) continue;
    bool b = (p == text) || std::strchr(before, p[-1]) != nullptr;
    bool a = (p[1] == '\0') || std::strchr(after, p[1]) != nullptr;
    if (b && a) return true;
  }
  return false;
}

// A stand-alone z followed by exactly one digit (z1 ... z9, not z12).
bool standalone_z_digit(const char* text, const char* before, const char* after) {
  for (const char* p = text; *p; ++p) {
    if (*p != 'z' || !std::isdigit(static_cast<unsigned char>(p[1]))) continue;
    bool b = (p == text) || std::strchr(before, p[-1]) != nullptr;
    // p[2] is the character after the single digit. In "z12" it is '2', which is not in `after`,
    // so the name is passed over. Reading p[2] stays inside the text because p[1] is known to be a
    // digit.
    bool a = (p[2] == '\0') || std::strchr(after, p[2]) != nullptr;
    if (b && a) return true;
  }
  return false;
}

// Subtraction is not part of the formula syntax: a '-' only begins a numeral.
bool minus_ok(const char* text) {
  // "-3" passes, while "(- a 3)" is refused because a blank follows the sign. A '-' that ends the
  // text is refused too, as the terminator is not a digit.
  for (const char* p = text; *p; ++p)
    if (*p == '-' && !std::isdigit(static_cast<unsigned char>(p[1]))) return false;
  return true;
}

// Highest k of any 'z' followed by the number k in the text (0 when none).
int highest_z(const char* text) {
  int best = 0;
  // For "(= a[z1] b[z2])" the result is 2. The character before the z is not looked at, unlike in
  // standalone_z_digit, and numbers of several digits are read whole.
  for (const char* p = text; *p; ++p) {
    if (*p != 'z' || !std::isdigit(static_cast<unsigned char>(p[1]))) continue;
    long k = std::strtol(p + 1, nullptr, 10);
    if (k > INT_MAX) k = INT_MAX;
    if (k > best) best = static_cast<int>(k);
  }
  return best;
}

// Tells section_var and section_cnj which formula the next :var and :cnj lines belong to. The
// value goes back to none once the single formula of an initial, unsafe or axiom section has been
// read; the suggested section stays open until its end keyword.
enum class Section { none, initial, unsafe, axiom, suggested };

// What must be remembered from one line to the next while a file is read. The defaults describe
// the state before the first line, and crude_parser restores them by assigning a fresh Reader.
struct Reader {
  int line = 0;
  Section section = Section::none;
  // Set by the first rule and not cleared for the rest of the file. From then on :var lines belong
  // to rules, and sections and array declarations are refused.
  bool in_rules = false;
  bool in_signature = false;
  // A :var line has been seen since the last formula or guard; process_line demands this before
  // :cnj and :guard.
  bool declared_vars = false;
  bool j_declared = false;
  bool table_allocated = false;
  // Keeps the notice printed by rule_uguard to one per file, however many :uguard lines follow.
  bool stopping_notice = false;
  // A term abstraction list names a local array. It is only noted while reading; end_of_file
  // decides whether it deserves a warning.
  bool tal_names_local = false;

  // The current section's ":var" count (initial, unsafe, axiom).
  int section_vars = 0;
  // :pc lines of the unsafe section. The k-th belongs to the k-th :var, so this count may not pass
  // the number of variables.
  int pc_lines = 0;
  int subsignatures = 0;

  // Per rule.
  int rule_var_lines = 0;
  bool cases_declared = false;
  int declared_cases = 0;
  int case_lines = 0;
  int val_count = 0;  // ":val" lines since the last ":case"
  // An empty range, high end below low end, means that no :case is open. rule_val and the :casevar
  // branch test exactly this to refuse lines that come too early.
  int fill_lo = 0, fill_hi = -1;  // slots the current ":case" filled
  // Last slot written in the rule. It is compared with num_cases at the end of the rule, which
  // shows whether the expansion by universal guards gave the number of slots computed by
  // rule_numcases.
  int highest_filled = 0;
  int uguards = 0;
  // Texts of the rule's universal guards, in slots 1 to uguards. Slots beyond the count may hold
  // leftovers of an earlier rule, so readers must go by the count.
  std::string uvar[kMaxUguards + 1];
};

Reader R;

// ---------------------------------------------------------------------------
// Line pieces
// ---------------------------------------------------------------------------

// The next word of `p`: the next run of characters other than blanks and
// newlines. Returns its length and sets `start`.
std::size_t next_word(const char* p, const char** start) {
  while (*p == ' ' || *p == '\n') ++p;
  const char* q = p;
  while (*q && *q != ' ' && *q != '\n') ++q;
  *start = p;
  return static_cast<std::size_t>(q - p);
}

// Gives an empty string when only blanks are left. The result is a copy and does not depend on the
// line buffer.
std::string word_of(const char* rest) {
  const char* s;
  std::size_t n = next_word(rest, &s);
  return std::string(s, n);
}

// For keywords that make no sense without a value. Only presence is tested, so a word that is not
// a number still passes and required_number turns it into 0.
std::string required_word(const char* rest, const char* keyword) {
  std::string w = word_of(rest);
  if (w.empty()) fail("\nError at line %d: a value is missing after %s!\n", R.line, keyword);
  return w;
}

int required_number(const char* rest, const char* keyword) {
  return to_int(required_word(rest, keyword).c_str());
}

// ---------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------

transition& current_rule() { return transition_list[current_NTRANS]; }

// Called when the first rule starts, because only then is the table size settled:
// :max_transitions_number may come at any place before that and is refused afterwards.
void allocate_rule_table() {
  // Zero stands for "not given", as set by crude_parser. A written 0 therefore selects the default
  // as well, while a negative number ends the run on the next line.
  if (maxtransitions == 0) maxtransitions = DEFAULT_MAX_TRANSITIONS;
  if (maxtransitions < 1) fail("\nMaximum number of (declared / default) transitions exceeded!");
  // One slot more than the maximum, since rules are numbered from 1 and slot 0 is not used for a
  // rule.
  std::size_t n = static_cast<std::size_t>(maxtransitions) + 1;
  transition_list = static_cast<transition*>(std::calloc(n, sizeof(transition)));
  acceleration = static_cast<char*>(std::calloc(n, 1));
  if (transition_list == nullptr || acceleration == nullptr)
    fail("\nError: not enough memory for a table of %d transitions!\n", maxtransitions);
  // calloc has zeroed the table, so just the fields whose starting value needs stating are set
  // here. The loop covers every slot at once, and start_rule then has only the rule's kind to fill
  // in.
  for (std::size_t t = 0; t < n; ++t) {
    transition& tr = transition_list[t];
    tr.is_global = 'n';
    tr.qe = 'n';
    tr.info_pre = 0;
    tr.info_prey = 0;
    tr.guard[0] = '\0';
    // Marks a case for which no :casevar has been read; the values accepted from the file are 0 to
    // 3.
    for (int c = 0; c < MAX_CASES; ++c) tr.cases_var[c] = -1;
    // The option in force when the table is created gives each rule its first letter. The
    // acceleration keywords can change it afterwards, since they need the table to exist.
    acceleration[t] = acceleration_option == 'y' ? 'y' : 'n';
  }
  R.table_allocated = true;
}

// The previous rule is complete: its case count was declared and met, and its
// last case gave one update per array.
void check_rule_complete(bool at_end) {
  // No rule has been read yet, so this is the call made for the first one. val_count then holds
  // the number of array declarations, raised by declare_array, and is compared with the table's
  // own count.
  if (current_NTRANS == 0) {
    if (R.val_count != current_ARRVAR) {
      if (at_end)
        fail("\nError in the last transition: the number of updates must match the number of "
             "the declared array variables!\n");
      fail("\nError at line %d: the number of updates must match the number of the declared "
           "array variables!\n",
           R.line);
    }
    return;
  }
  if (!R.cases_declared)
    fail("\nError at line %d: the number of the update cases must be declared!\n", R.line);
  // Two counts must agree: the :case lines with the number declared, and the last slot filled with
  // the expanded total. The second fails, for example, when a :uguard line after :numcases changes
  // how many slots a :case takes.
  if (R.case_lines != R.declared_cases || R.highest_filled != current_rule().num_cases) {
    if (at_end)
      fail("\nError in the last transition: the number of actual update cases match the number "
           "of the declared update cases!\n");
    fail("\nError at line %d: the number of actual update cases match the number of the "
         "declared update cases!\n",
         R.line);
  }
  // val_count covers just the last case. Earlier cases were tested by rule_case when the next
  // :case line arrived.
  if (R.val_count != current_ARRVAR) {
    if (at_end)
      fail("\nError in the last transition: the number of updates must match the number of the "
           "declared array variables!\n");
    fail("\nError at line %d: the number of updates must match the number of the declared array "
         "variables!\n",
         R.line);
  }
}

// Closes the previous rule and opens the next. The caller has already run open_section, which
// clears the variable flags, so each rule must declare its own variables, j included.
void start_rule(char kind) {
  if (!R.table_allocated) allocate_rule_table();
  // Must run before the counter moves and the fields below are reset, since it judges the previous
  // rule through current_rule and those same fields.
  check_rule_complete(false);
  ++current_NTRANS;
  // With a maximum of 10, rule 9 is the last one accepted. The test comes before current_rule is
  // used, so the index stays inside the table.
  if (current_NTRANS >= maxtransitions)
    fail("\nMaximum number of (declared / default) transitions exceeded!");
  transition& tr = current_rule();
  tr.is_global = kind;
  R.in_rules = true;
  R.section = Section::none;
  R.rule_var_lines = 0;
  R.cases_declared = false;
  R.declared_cases = 0;
  R.case_lines = 0;
  R.val_count = 0;
  // Back to the empty range, so that a :val or :casevar placed before the rule's first :case is
  // refused instead of writing into slots of the previous rule's range.
  R.fill_lo = 0;
  R.fill_hi = -1;
  R.highest_filled = 0;
  R.uguards = 0;
}

// Stores the guard and settles tr.var, which rule_numcases and rule_case later use to place the
// cases. The rule's :var lines must all come first, as their number is read here.
void rule_guard(const char* rest) {
  transition& tr = current_rule();
  copy_field(tr.guard, rest, sizeof tr.guard, R.line, "guard");
  if (!minus_ok(tr.guard))
    fail("\nError in the guard of transition %d: symbol - is unary and should precede a "
         "digit!\n",
         current_NTRANS);
  // The declaration of j is counted among the lines but not as a variable of the rule: x and j
  // give 1, while j alone gives 0. process_line has made sure that j was declared, so the result
  // is not negative.
  tr.var = R.rule_var_lines - 1;
  const char* before = " [";
  const char* after = " )]";
  if (R.rule_var_lines <= 1) {
    // With j as the sole declaration, neither x nor y may stand in the guard.
    if (standalone(tr.guard, 'x', before, after) || standalone(tr.guard, 'y', before, after))
      fail("\nError at line %d: no variable declared!\n", R.line);
  } else if (standalone(tr.guard, 'y', before, after)) {
    // A y in the guard makes this a two-variable rule whatever the number of :var lines. With x
    // and j declared, the value 1 from above becomes 2 and the warning below is printed; the run
    // goes on.
    tr.var = 2;
    if (R.rule_var_lines != 3)
      std::printf("\nWarning (line %d): if variable y occurs in the guard, variables x,y,j must "
                  "have been ALL previously declared (see the Userman)!\n",
                  R.line);
  }
  // Universal guards are collected afresh from here, so the :uguard lines of a rule must follow
  // its :guard.
  R.uguards = 0;
}

// Turns the declared number of cases into the number of slots they will take. It reads tr.var and
// the number of universal guards, so :guard and the :uguard lines must come before :numcases.
void rule_numcases(const char* rest) {
  transition& tr = current_rule();
  int n = required_number(rest, ":numcases");
  if (n < 1) fail("\nError at line %d: the number of update cases must be positive!\n", R.line);
  R.cases_declared = true;
  R.declared_cases = n;
  long total = n;
  // A case is repeated once per universal guard, except the first case of a rule with variables,
  // which takes one slot. With 3 cases and 2 guards that is 2 * 2 + 1 = 5 slots with variables and
  // 3 * 2 = 6 without. With no universal guard the total stays at the declared number.
  if (R.uguards > 0) total = tr.var > 0 ? static_cast<long>(n - 1) * R.uguards + 1
                                        : static_cast<long>(n) * R.uguards;
  // Slot 0 is left free, so MAX_CASES - 1 slots remain for use.
  if (total > MAX_CASES - 1) fail("\nError: too many cases!");
  tr.num_cases = static_cast<int>(total);
}

// Opens a case and writes its text into one slot, or into one slot per universal guard. The range
// it leaves in fill_lo and fill_hi is where the following :casevar and :val lines write.
void rule_case(const char* rest) {
  transition& tr = current_rule();
  // The case before this one must be finished, one update for each array, because val_count is
  // about to start again from 0.
  if (R.case_lines > 0 && R.val_count != current_ARRVAR)
    fail("\nError at line %d: the number of updates must match the number of the declared array "
         "variables!\n",
         R.line);
  if (R.case_lines + 1 >= MAX_CASES) fail("\nError: too many cases (>20)!");
  ++R.case_lines;
  R.val_count = 0;
  int u = R.uguards > 0 ? R.uguards : 1;
  int c = R.case_lines;
  // In a rule with variables the text written for the first case is dropped and a blank stored
  // instead. The message in `warnings` gives its meaning: by default the first case is (= x j).
  if (tr.var > 0 && c == 1) {
    R.fill_lo = R.fill_hi = 1;
    std::strcpy(tr.cases[1], " ");
  } else {
    // With 2 universal guards and variables, case 2 fills slots 2 and 3 and case 3 fills slots 4
    // and 5, since case 1 holds slot 1 alone. Without variables, case 1 fills slots 1 and 2 and
    // case 2 fills slots 3 and 4.
    R.fill_lo = tr.var > 0 ? (c - 2) * u + 2 : (c - 1) * u + 1;
    R.fill_hi = R.fill_lo + u - 1;
    // Needed although rule_numcases has tested the total: a rule may hold more :case lines than it
    // declared, or lack :numcases, and both are noticed only when the rule is closed.
    if (R.fill_hi > MAX_CASES - 1) fail("\nError: too many cases!");
    for (int i = 0; i < u; ++i) {
      // Binding the result to a const reference keeps the temporary string alive for the whole
      // loop body.
      const std::string& ug = R.uguards > 0 ? R.uvar[i + 1] : std::string();
      // The case text still ends with the blanks that crude_parser puts before the newline, so the
      // universal guard appended here does not run into it.
      std::string text = std::string(rest) + ug;
      copy_field(tr.cases[R.fill_lo + i], text.c_str(), CASE_LENGTH, R.line, "case");
    }
  }
  // Taken as a maximum, so it holds the last slot used by the rule so far when check_rule_complete
  // compares it with num_cases.
  if (R.fill_hi > R.highest_filled) R.highest_filled = R.fill_hi;
}

// The order of the :val lines carries their meaning: the k-th after a :case is the update of the
// k-th declared array. The file does not name the array.
void rule_val(const char* rest) {
  transition& tr = current_rule();
  // Refuses a :val with no open case and one more than there are arrays. The second test also
  // keeps the index into `values` within the declared arrays.
  if (R.fill_hi < R.fill_lo || R.val_count >= current_ARRVAR)
    fail("\nError at line %d: the number of updates must match the number of the declared array "
         "variables!\n",
         R.line);
  ++R.val_count;
  if (!minus_ok(rest))
    fail("\nError in the updates of transition %d: symbol - is unary and should precede a "
         "digit!\n",
         current_NTRANS);
  // The same update goes into all slots of the case, since they differ just in the universal guard
  // appended to their text.
  for (int c = R.fill_lo; c <= R.fill_hi; ++c)
    copy_field(tr.values[c][R.val_count], rest, VALUE_LENGTH, R.line, "update");
}

// Stores the guard text for the :case lines that follow and records in stopping_failures that the
// rule file uses universal guards.
void rule_uguard(const char* rest) {
  stopping_failures = 'y';
  // For a rule of kind 'a' the notice is printed only when cegar is 0; for the other kinds cegar
  // does not matter. A suppressed notice leaves the flag clear, so a later rule can still print
  // it.
  if (!R.stopping_notice && Yices_Parsing == 'n' &&
      (current_rule().is_global != 'a' || cegar == 0)) {
    std::printf("\nStopping Failures (i.e. approximated) Model Adopted. \n");
    R.stopping_notice = true;
  }
  if (R.uguards + 1 > kMaxUguards) fail("\nError: too many cases!");
  if (std::strlen(rest) > static_cast<std::size_t>(kMaxUguardLength))
    fail("\nError at line %d: universal guard too long (at most %d characters)!\n", R.line,
         kMaxUguardLength);
  R.uvar[++R.uguards] = rest;
}

// ---------------------------------------------------------------------------
// Declarations and sections
// ---------------------------------------------------------------------------

void refuse_after_rules(const char* what) {
  // Keeps the tables that rules depend on fixed. An array added after a rule, for instance, would
  // change the number of updates that rule was checked against.
  if (R.in_rules)
    fail("\nError at line %d: %s must come before the first transition!\n", R.line, what);
}

// Appends an array in slot current_ARRVAR + 1. The slot number is what the rest of the reader uses
// for the array: it selects the update in rule_val and the entry in an abstract signature.
void declare_array(const char* rest, bool global) {
  refuse_after_rules("array declarations");
  const char* s;
  std::size_t n = next_word(rest, &s);
  std::string name(s, n);
  std::string type = word_of(s + n);
  if (current_ARRVAR + 1 > MAX_DECLARED_ARRAYS)
    fail("\nMaximum number of allowed array variables exceeded!");
  // These names are kept for index variables, which are recognised in formulas by their letter.
  if (name == "x" || name == "y" || name == "z" || name == "j")
    fail("\nStrings \"x\", \"y\", \"z\", \"j\" cannot be used as array_id !");
  int a = current_ARRVAR + 1;
  copy_field(array_var[a], name.c_str(), NAME_LENGTH, R.line, "array name");
  copy_field(type_array[a], type.c_str(), NAME_LENGTH, R.line, "array type");
  is_global[a] = global ? 1 : 0;
  current_ARRVAR = a;
  if (global) {
    std::size_t used = std::strlen(global_arr);
    // Room is needed for the name, the '-' after it and the terminator. Global arrays a and b
    // leave "a-b-" in the buffer.
    if (used + name.size() + 1 >= sizeof global_arr)
      fail("\nError at line %d: too many global array variables (their names take more than "
           "%zu characters)!\n",
           R.line, sizeof global_arr - 1);
    std::strcat(global_arr, name.c_str());
    std::strcat(global_arr, "-");
  }
  // Before the first rule the update count of the "previous case" is the
  // number of declarations.
  ++R.val_count;
}

// Reads a one-letter variable and its type. There is one place for a real and one for an int
// variable, so a second :eevar of the same type replaces the first.
void read_eevar(const char* rest) {
  const char* p = rest;
  while (*p == ' ' || *p == '\n') ++p;
  char name = *p;
  // The letter must end the word: "e real" passes, "e1 real" does not. p[1] is read only when
  // there is a letter, so the text is not overrun.
  bool ends = name != '\0' && (p[1] == '\0' || p[1] == ' ' || p[1] == '\n');
  if (name == '\0' || !ends || name == 'j' || name == 'x' || name == 'y' || name == 'z')
    fail("\nError: '%s' cannot be an existentially quantified variable!", rest);
  std::string type = word_of(p + 1);
  // A missing type means real.
  if (type.empty() || type == "real") {
    evar[0] = name;
    evar[1] = '\0';
  } else if (type == "int") {
    int_evar[0] = name;
    int_evar[1] = '\0';
  } else {
    fail("\nWrong format/type for existentially quantified data variable at line %d!\n",
         R.line);
  }
}

// Every command is stored as written. Those of the form "(define n::int" or "(define n::nat" also
// enter n in the list of symbolic parameters, which `warnings` compares with the array names.
void read_smt(const char* rest) {
  if (smt_solver_assertions_count + 1 >= MAX_SMT_ASSERTIONS)
    fail("\nError at line %d: at most %d :smt lines are supported!\n", R.line,
         MAX_SMT_ASSERTIONS - 1);
  int k = smt_solver_assertions_count + 1;
  copy_field(smt_solver_assertions[k], rest, SMT_ASSERTION_LENGTH, R.line, ":smt command");
  smt_solver_assertions_count = k;
  // From here on an early return is not an error; it says that the stored command does not declare
  // an int or nat parameter.
  if (std::strncmp(rest, "(define ", 8) != 0) return;
  const char* p = rest + 8;
  while (*p == ' ') ++p;
  const char* colon = std::strchr(p, ':');
  if (colon == nullptr) return;
  // For "(define n::nat)" the name is the text up to the first colon, "n", and the type starts
  // after the run of colons, at "nat)". Only its first three letters are compared.
  const char* type = colon;
  while (*type == ':') ++type;
  if (std::strncmp(type, "int", 3) != 0 && std::strncmp(type, "nat", 3) != 0) return;
  if (number_of_symbolic_parameters + 1 >= MAX_SYMBOLIC_PARAMETERS)
    fail("\nError at line %d: at most %d symbolic parameters are supported!\n", R.line,
         MAX_SYMBOLIC_PARAMETERS - 1);
  std::string name(p, static_cast<std::size_t>(colon - p));
  int s = number_of_symbolic_parameters + 1;
  copy_field(symbolic_parameters[s], name.c_str(), SYMBOLIC_PARAMETER_LENGTH, R.line,
             "symbolic parameter");
  number_of_symbolic_parameters = s;
}

// Looks the name up among the arrays declared so far, so this line must come after the :global
// line of its array. The array's slot number is what is kept.
void read_key_search(const char* rest) {
  std::string name = required_word(rest, ":key_search");
  for (int a = 1; a <= current_ARRVAR; ++a) {
    if (name != array_var[a]) continue;
    if (is_global[a] != 1) fail("\n\nError: key search array must be global!\n");
    key_search = a;
    return;
  }
  fail("\n\nKey Search Array Not Found!\n");
}

// Reads an optional location number followed by terms parted by blanks. Terms are appended, so
// several lines for the same location add up.
void read_term_abstraction_list(const char* rest) {
  there_are_term_abstraction_lists = 'y';
  // The '@' marks the end of the list for the loops below. An '@' inside the text would end the
  // list early for the same reason.
  std::string text = std::string(rest) + "@";
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  // Terms on a line without a number are filed under 0, which cannot be written as a location
  // because the range starts at 1.
  int loc = 0;
  if (std::isdigit(static_cast<unsigned char>(*p))) {
    // strtol moves p past the number, so the loop starts at the first term.
    long l = std::strtol(p, const_cast<char**>(&p), 10);
    if (l < 1 || l > MAX_LOCATIONS - 1)
      fail("\nLocations for term abstraction lists are supported only in the range [1,999]!\n");
    loc = static_cast<int>(l);
  }
  for (;;) {
    while (*p == ' ' || *p == '\n') ++p;
    if (*p == '@' || *p == '\0') break;
    const char* q = p;
    while (*q && *q != ' ' && *q != '\n' && *q != '@') ++q;
    std::string term(p, static_cast<std::size_t>(q - p));
    p = q;
    int k = number_of_terms_to_be_abstracted[loc] + 1;
    if (k > 19) fail("\nAt most 19 terms to be abstracted per location are supported!");
    copy_field(abstraction_list[loc][k], term.c_str(), ABSTRACTION_TERM_LENGTH, R.line,
               "abstraction term");
    number_of_terms_to_be_abstracted[loc] = k;
    // Finds the name in front of each '[' by walking back to a blank or parenthesis: "a[x]" gives
    // "a". Only arrays already declared are compared, so local arrays declared after this line go
    // unnoticed.
    for (std::size_t b = term.find('['); b != std::string::npos; b = term.find('[', b + 1)) {
      std::size_t s = b;
      while (s > 0 && term[s - 1] != ' ' && term[s - 1] != '(' && term[s - 1] != ')') --s;
      std::string id = term.substr(s, b - s);
      for (int a = 1; a <= current_ARRVAR; ++a)
        if (is_global[a] == 0 && id == array_var[a]) R.tal_names_local = true;
    }
  }
}

// Forgets the variables seen so far, so that those of one section or rule cannot satisfy the
// checks made for the next.
void open_section(Section s) {
  R.section = s;
  R.section_vars = 0;
  R.declared_vars = false;
  R.j_declared = false;
}

// In a rule the variables are just counted, and rule_guard works from the number. In a section the
// name is stored under that section's own counter.
void section_var(const char* rest) {
  std::string name = required_word(rest, ":var");
  if (R.in_rules) {
    if (name != "x" && name != "y" && name != "j")
      fail("\nError: %s cannot be a special index var id!", name.c_str());
    if (R.rule_var_lines + 1 > 3)
      fail("\nError at line %d: a transition declares at most the three variables x, y and j!\n",
           R.line);
    ++R.rule_var_lines;
    if (name == "j") R.j_declared = true;
    return;
  }
  if (name == "j") R.j_declared = true;
  switch (R.section) {
    case Section::initial:
      if (name != "x" && name != "y" && name != "j")
        fail("\nError: %s cannot be a special index var id!", name.c_str());
      if (num_index_var_in_initial + 1 > 2)
        fail("\nOnly at most two variables in the initial formula are allowed!");
      ++num_index_var_in_initial;
      // The unbounded copy relies on the test above, which leaves only names of one character. The
      // unsafe branch relies on the same reasoning with at most two.
      std::strcpy(index_var_in_initial[num_index_var_in_initial], name.c_str());
      break;
    case Section::unsafe:
      if (name == "j")
        fail("\nError: j cannot be an index var of the unsafe formula (use x, y or z1 to z4)!\n");
      if (name != "x" && name != "y" && name != "z1" && name != "z2" && name != "z3" &&
          name != "z4")
        fail("\nError: %s cannot be an index var id!", name.c_str());
      if (num_index_var_in_unsafe + 1 > kMaxSectionVars)
        fail("\nError: max number (2) of index vars in unsafe formula exceeded!\n");
      ++num_index_var_in_unsafe;
      std::strcpy(index_var_in_unsafe[num_index_var_in_unsafe], name.c_str());
      break;
    case Section::axiom: {
      if (name != "x" && name != "y" && name != "j")
        fail("\nError: %s cannot be a special index var id!", name.c_str());
      // The :system_axiom line has already raised num_axioms, so this refers to the counter of the
      // axiom being read.
      int& n = num_index_var_in_axioms[num_axioms];
      if (n + 1 > kMaxSectionVars)
        fail("\nError at line %d: too many :var lines in a system axiom!\n", R.line);
      ++n;
      std::strcpy(index_var_in_axioms[num_axioms][n], name.c_str());
      break;
    }
    // In the suggested section the names are checked by nobody here and not stored: section_cnj
    // takes the number of variables from the formula text. Outside a section the line leaves no
    // more than the declared_vars and j_declared marks.
    default:
      break;
  }
}

// Stores the formula in the place the current section calls for. Outside a section the text is
// dropped.
void section_cnj(const char* rest) {
  switch (R.section) {
    case Section::initial:
      copy_field(initial, rest, sizeof initial, R.line, "initial formula");
      // Closes the section, which limits it to one formula. A :pc line after this point is
      // ignored, since it is accepted in the unsafe section alone.
      R.section = Section::none;
      break;
    case Section::unsafe:
      copy_field(final, rest, sizeof final, R.line, "unsafe formula");
      R.section = Section::none;
      break;
    case Section::axiom:
      copy_field(axioms[num_axioms], rest, AXIOM_LENGTH, R.line, "system axiom");
      R.section = Section::none;
      break;
    case Section::suggested: {
      if (number_cand_invariants + 1 >= MAX_CAND_INVARIANTS)
        fail("\nError at line %d: too many suggested invariants (at most %d)!\n", R.line,
             MAX_CAND_INVARIANTS - 1);
      int k = number_cand_invariants + 1;
      config& ci = cand_invariants[k];
      std::size_t n = std::strlen(rest);
      // The extra zeroed byte is the terminator, which memcpy does not bring. The memory stays
      // with the table entry and is not released in the reader.
      ci.description = static_cast<char*>(std::calloc(n + 1, 1));
      std::memcpy(ci.description, rest, n);
      int v = highest_z(rest);
      // A formula without z1 or z2 counts as having one variable. One with z3 is refused by the
      // next test, even if it holds no other z.
      if (v < 1) v = 1;
      if (v > 2) fail("\nNo more than two variables in suggested invariants!");
      ci.var = v;
      ci.deleted = 'i';
      number_cand_invariants = k;
      return;  // the declared variables stay set inside this section
    }
    default:
      break;
  }
  // The next :cnj or :guard needs a :var line of its own.
  R.declared_vars = false;
}

// ---------------------------------------------------------------------------
// One line
// ---------------------------------------------------------------------------

bool starts(const char* p, const char* kw) { return std::strncmp(p, kw, std::strlen(kw)) == 0; }

// The raw-line tests made before the keyword is looked at.
void raw_line_checks(const char* p) {
  // True when only blanks lie between q and the end of the line.
  auto nothing_after = [](const char* q) {
    for (; *q && *q != '\n'; ++q)
      if (*q != ' ') return false;
    return true;
  };
  // The offset is the length of the keyword, 6 for ":index" and 4 for ":val" and ":var". Longer
  // keywords with the same beginning are left alone: after ":var", ":variable_redundancy_test"
  // goes on with "iable", which is not blank.
  if (starts(p, ":index") && nothing_after(p + 6))
    fail("\nError in type declaration at line %d!\n\n", R.line);
  if ((starts(p, ":val") || starts(p, ":var")) && nothing_after(p + 4))
    fail("\nMissed value declaration at line %d!\n\n", R.line);
  bool local = starts(p, ":local");
  if (local || starts(p, ":global")) {
    const char* q = p + (local ? 6 : 7);
    // An array needs a name and a type: ":local a int" holds two words and passes, ":local a"
    // holds one and is refused.
    int words = 0;
    while (*q && *q != '\n') {
      while (*q == ' ') ++q;
      if (!*q || *q == '\n') break;
      ++words;
      while (*q && *q != ' ' && *q != '\n') ++q;
    }
    if (words < 2) fail("\nError in type declaration at line %d!\n\n", R.line);
  }
}

// Carries out one line whose keyword and position process_line has accepted. `rest` lives only for
// this call, so whatever is kept must be copied. A legal keyword that no branch takes has no
// effect.
void handle(const std::string& kw, const char* rest) {
  const char* k = kw.c_str();
  // Option keywords.
  if (kw == ":invariant_search") {
    inv_active = 3;
    inv_search_level = 3;
  } else if (kw == ":inv_search_max_num_nodes") {
    current_MAX_INV_NODES = required_number(rest, k);
  } else if (kw == ":inv_search_only_candidates") {
    only_candidates = 'y';
  } else if (kw == ":inv_search_max_num_invariants") {
    current_MAX_INVARIANTS = required_number(rest, k);
  } else if (kw == ":inv_search_max_num_cand_invariants") {
    current_MAX_CAND_INVARIANTS = required_number(rest, k);
  } else if (kw == ":inv_search_max_index_var") {
    int n = required_number(rest, k);
    // The stored bound is the given number plus 2, so 3 becomes 5. Values too large for the
    // addition are set to INT_MAX instead of overflowing, and `warnings` tests the stored bound.
    current_MAX_INV_VAR = n > INT_MAX - 2 ? INT_MAX : n + 2;
  } else if (kw == ":inv_search_start") {
    start_invariants = required_number(rest, k);
  } else if (kw == ":flexible_instantiation") {
    fixed_var_option = 'y';
  } else if (kw == ":inverse_term_abstraction_synthesis") {
    inverse_term_abstraction_synthesis = 'y';
  } else if (kw == ":start_reset") {
    start_reset = required_number(rest, k);
  } else if (kw == ":reset_ratio") {
    reset_ratio = required_number(rest, k);
  } else if (kw == ":intensive_reset") {
    intensive_reset = required_number(rest, k);
  } else if (kw == ":flex_fix_point_fixed_index_var") {
    suggested_fixed_var = required_number(rest, k);
  } else if (kw == ":flex_fix_point_active_node_number") {
    start_fixed_var = required_number(rest, k);
  } else if (kw == ":accelerate_transition_n.") {
    // The number is tested against the size of the table and not against the rules read so far, so
    // a rule that comes later in the file can be marked too.
    int n = required_number(rest, k);
    if (!R.table_allocated) {
      if (maxtransitions == 0) fail("\nTransition number range from 1 to %d!\n", maxtransitions);
      fail("\nAcceleration options should be put after the transition list!");
    }
    if (n < 1 || n > maxtransitions)
      fail("\nTransition number range from 1 to %d!\n", maxtransitions);
    acceleration[n] = 'y';
  } else if (kw == ":accelerate_all_transitions_you_can") {
    if (!R.table_allocated) fail("\nAcceleration options should be put after the transition list!");
    // Covers the rules read up to this line. Later rules keep the letter given by
    // allocate_rule_table, so the place of this keyword in the file matters.
    for (int t = 0; t <= current_NTRANS; ++t) acceleration[t] = 'y';
  } else if (kw == ":display_accelerated_transitions") {
    display_acceleration = 'y';
  } else if (kw == ":variable_redundancy_test") {
    variable_redundancy_test = 'y';
  } else if (kw == ":dynamic_predicate_abstraction" || kw == ":dynamic_signature_abstraction") {
    dynamic_PA = 'y';
    suggested_abstraction = 'y';
  } else if (kw == ":pure_breadth_first_search") {
    breadth = 0;
  } else if (kw == ":no_backward_simplification") {
    backward_simplification = 'n';
  } else if (kw == ":max_domain_cardinality") {
    domain_cardinality = to_int(rest);
  } else if (kw == ":max_transitions_number") {
    // The table has been sized by then and is not grown.
    if (R.table_allocated)
      fail("\nError at line %d: :max_transitions_number must come before the first "
           "transition!\n",
           R.line);
    maxtransitions = to_int(rest);
  } else if (kw == ":determine_bounds") {
    determine_bounds = 'y';
  } else if (kw == ":index") {
    copy_field(index_type, required_word(rest, k).c_str(), NAME_LENGTH, R.line, "index type");
  } else if (kw == ":comment") {
    // ignored
  }
  // Declarations.
  else if (kw == ":local" || kw == ":global") {
    declare_array(rest, kw == ":global");
  } else if (kw == ":map_back") {
    // Aliases are numbered like the arrays, in the order of their lines. Whether there is one for
    // each array is checked in end_of_file.
    if (current_ARRVAR_pp + 1 >= MAX_ARRAYS)
      fail("\nError at line %d: too many :map_back aliases!\n", R.line);
    int a = current_ARRVAR_pp + 1;
    copy_field(array_var_pp[a], required_word(rest, k).c_str(), NAME_LENGTH, R.line,
               "alias");
    current_ARRVAR_pp = a;
  } else if (kw == ":eevar") {
    read_eevar(rest);
  } else if (kw == ":smt") {
    read_smt(rest);
  } else if (kw == ":key_search") {
    read_key_search(rest);
  } else if (kw == ":u_cnj") {
    if (number_of_further_unsafe + 1 >= MAX_FURTHER_UNSAFE)
      fail("\nThe allowed number of further unsafe formulae is at most 9!");
    int n = number_of_further_unsafe + 1;
    std::size_t len = std::strlen(rest);
    // One zeroed byte beyond the text serves as terminator, as for the suggested invariants.
    further_unsafe[n] = static_cast<char*>(std::calloc(len + 1, 1));
    std::memcpy(further_unsafe[n], rest, len);
    number_of_further_unsafe = n;
  } else if (kw == ":term_abstraction_list") {
    read_term_abstraction_list(rest);
  } else if (kw == ":abstract_signature") {
    // number_of_abstract_signatures is the slot being filled, not the number finished. It is
    // raised by :end_of_abstract_signature, so the :subsignature lines in between all write to the
    // same slot.
    if (number_of_abstract_signatures + 1 > MAX_SIGNATURES - 1)
      fail("\nError at line %d: too many abstract signatures (at most %d)!\n", R.line,
           MAX_SIGNATURES - 2);
    suggested_abstraction = 'y';
    R.in_signature = true;
    R.subsignatures = 0;
  } else if (kw == ":subsignature") {
    if (R.subsignatures + 1 >= MAX_ARRAYS)
      fail("\nError at line %d: too many :subsignature lines!\n", R.line);
    ++R.subsignatures;
    // The k-th :subsignature line is the entry for the k-th declared array. An entry of 0 is what
    // end_of_file prints as "name[*]".
    abstract_signatures[number_of_abstract_signatures][R.subsignatures] =
        required_number(rest, k);
  } else if (kw == ":end_of_abstract_signature") {
    R.in_signature = false;
    ++number_of_abstract_signatures;
  }
  // Sections.
  else if (kw == ":initial") {
    refuse_after_rules("the initial formula");
    open_section(Section::initial);
  } else if (kw == ":unsafe") {
    refuse_after_rules("the unsafe formula");
    open_section(Section::unsafe);
    R.pc_lines = 0;
  } else if (kw == ":system_axiom") {
    refuse_after_rules("system axioms");
    if (num_axioms + 1 >= MAX_AXIOMS)
      fail("\nMax number of system axioms (%d) exceeded!\n", MAX_AXIOMS - 1);
    // Raised before the section is opened, because section_var and section_cnj use num_axioms as
    // the index of the axiom being read.
    ++num_axioms;
    open_section(Section::axiom);
  } else if (kw == ":suggested_negated_invariants") {
    refuse_after_rules("suggested invariants");
    open_section(Section::suggested);
  } else if (kw == ":end_of_suggested_negated_invariants") {
    open_section(Section::none);
  } else if (kw == ":var") {
    R.declared_vars = true;
    section_var(rest);
  } else if (kw == ":cnj") {
    section_cnj(rest);
  } else if (kw == ":pc") {
    // Elsewhere the line is ignored. Within the unsafe section each :pc must come after the :var
    // it belongs to, since the count of variables read so far is its limit.
    if (R.section == Section::unsafe) {
      if (R.pc_lines + 1 > num_index_var_in_unsafe)
        fail("\nError: mismatch in number of :pc and :var!");
      ++R.pc_lines;
      pc_vals_in_unsafe[R.pc_lines] = required_number(rest, k);
    }
  }
  // Rules.
  else if (kw == ":transition") {
    // Must come before start_rule reads on: the flags for declared variables and for j are
    // cleared, so those of a section or of the previous rule do not serve this rule's guard.
    open_section(Section::none);
    start_rule('n');
  } else if (kw == ":g_transition") {
    open_section(Section::none);
    start_rule('y');
  } else if (kw == ":a_transition") {
    open_section(Section::none);
    start_rule('a');
  } else if (!R.in_rules) {
    // Rule lines outside a rule are ignored.
  } else if (kw == ":guard") {
    // A second :guard in the same rule would need another :var line first.
    R.declared_vars = false;
    rule_guard(rest);
  } else if (kw == ":uguard") {
    rule_uguard(rest);
  } else if (kw == ":compl") {
    current_rule().complexity = required_number(rest, k);
  } else if (kw == ":pcpre") {
    current_rule().info_pre = required_number(rest, k);
  } else if (kw == ":pcpost") {
    current_rule().info_post = required_number(rest, k);
  } else if (kw == ":pcprey") {
    current_rule().info_prey = required_number(rest, k);
  } else if (kw == ":pcposty") {
    current_rule().info_posty = required_number(rest, k);
  } else if (kw == ":numcases") {
    rule_numcases(rest);
  } else if (kw == ":case") {
    rule_case(rest);
  } else if (kw == ":casevar") {
    int v = required_number(rest, k);
    if (v < 0 || v > 3)
      fail("\nError at line %d: the kind of a case (:casevar) must be 0, 1, 2 or 3!\n", R.line);
    // fill_lo and fill_hi are set by rule_case, so a :casevar applies to the :case above it, in
    // all the slots that case was spread over.
    if (R.fill_hi < R.fill_lo) fail("\nError at line %d: :casevar before any :case!\n", R.line);
    for (int c = R.fill_lo; c <= R.fill_hi; ++c) current_rule().cases_var[c] = v;
  } else if (kw == ":val") {
    rule_val(rest);
  }
}

// Checks one line and passes it to `handle`. The order of the tests decides which message a faulty
// line gets: first missing values, then an unknown keyword, then a keyword in the wrong place.
void process_line(char* line) {
  // Tabs before the first newline become blanks.
  for (char* p = line; *p && *p != '\n'; ++p)
    if (*p == '\t') *p = ' ';
  // Counted before any test, blank and :comment lines included, so that messages give the line's
  // place in the file.
  ++R.line;
  const char* p = line;
  while (*p == ' ') ++p;
  raw_line_checks(p);

  // The first token, delimited by blanks and '{'.
  const char* t = line;
  while (*t == ' ' || *t == '{') ++t;
  const char* e = t;
  while (*e && *e != ' ' && *e != '{') ++e;
  // Reached by a line of blanks or '{' with no newline, which can only be the last one.
  if (e == t) return;
  std::string token(t, static_cast<std::size_t>(e - t));
  // dictionary_check appends a blank; the token buffer leaves room for it.
  std::vector<char> checked(token.size() + 2, '\0');
  std::memcpy(checked.data(), token.data(), token.size());
  // Ends the run for an unknown keyword. It works on a copy because it changes its argument, and
  // `token` is still needed for the comparisons below.
  dictionary_check(checked.data(), R.line);
  // The newline is not a delimiter here, so an empty line yields the token "\n". dictionary_check
  // lets it through and it is dropped at this point.
  if (only_blanks(token.c_str())) return;

  // An open signature admits its entries and its end and nothing else, not even a :comment.
  if (R.in_signature && token != ":end_of_abstract_signature" && token != ":subsignature")
    fail("\nError at line %d: expected a different keyword!\n", R.line);
  if (R.section == Section::suggested && token != ":end_of_suggested_negated_invariants" &&
      token != ":cnj" && token != ":var")
    fail("\nError at line %d: expected a different keyword!\n", R.line);
  if ((token == ":cnj" || token == ":guard") && !R.declared_vars)
    fail("\nError at line %d: variables must be declared before :cnj/:guard is displayed (see "
         "the Userman)!\n",
         R.line);
  // Applies to guards alone; formulas of the sections do not need j. The flag belongs to the
  // current rule, as open_section clears it when the rule starts.
  if (token == ":guard" && !R.j_declared)
    fail("\nError at line %d: variable j must be declared before :guard is displayed (see the "
         "Userman)!\n",
         R.line);

  // The rest: everything after the token's delimiter up to the newline.
  const char* r = *e ? e + 1 : e;
  const char* nl = std::strchr(r, '\n');
  std::string rest = nl ? std::string(r, static_cast<std::size_t>(nl - r)) : std::string(r);
  handle(token, rest.c_str());
}

// Makes the checks that need the whole file, then prints the notices that depend on final counts.
void end_of_file() {
  // Each earlier rule was checked when the next one started; the last has no successor, so it is
  // checked here.
  if (current_NTRANS > 0) check_rule_complete(true);

  if (abstraction_active > 0 && silent == 0) {
    std::printf("\n");
    if (number_of_abstract_signatures > 1) {
      // The counter is one past the last finished signature, hence the strict comparison, and a
      // count above 2 means that more than one was given.
      for (int g = 1; g < number_of_abstract_signatures; ++g) {
        std::printf("AbsSig(%d): ", g);
        bool first = true;
        for (int a = 1; a <= current_ARRVAR; ++a) {
          if (abstract_signatures[g][a] != 0) continue;
          std::printf(first ? "%s[*]" : ", %s[*]", array_var[a]);
          first = false;
        }
        std::printf("\n");
      }
      if (number_of_abstract_signatures > 2)
        std::printf("The current release of TESK can only use the first abstract signature,\n"
                    "the others will be ignored!\n");
    }
  }
  if (current_ARRVAR_pp > 0 && current_ARRVAR_pp != current_ARRVAR) {
    std::printf("\nWarning: the number of array variables and the number of aliases for "
                "pretty-preting are different!  TESK variables will be used...");
    // Aliases are used all together or not at all. With 3 arrays and 2 aliases, the array names
    // replace both aliases and fill the third slot.
    for (int a = 1; a <= current_ARRVAR; ++a) std::strcpy(array_var_pp[a], array_var[a]);
    current_ARRVAR_pp = current_ARRVAR;
  }
  if (R.tal_names_local && cegar > 0)
    std::printf("\n!!!Warning!! There are occurrences of local array variables in term "
                "abstraction lists.\n");
}

}  // namespace

// Returns quietly when the word is legal or blank and ends the run otherwise. The caller's buffer
// must have room for one more character, since a blank is appended to it.
void dictionary_check(char* linea, int linenumber) {
  if (only_blanks(linea)) return;
  std::strcat(linea, " ");
  for (const char* kw : kKeywords) {
    std::size_t n = std::strlen(kw);
    // The blank after the match makes the comparison one of whole words: ":cases" begins with
    // ":case" but has an 's' where the blank must be.
    if (std::strncmp(linea, kw, n) == 0 && linea[n] == ' ') return;
  }
  fail("\nError at line %d: each line must start with a keyword!\n '%s' is not  a legal keyword "
       "(see the Userman for the keywords list)!\n",
       linenumber, linea);
}

// Reads the whole input, from standard input when the name is null, and hands it on line by line.
// `warnings` relies on the tables filled here, so it has to run afterwards.
void crude_parser(const char* inputFileName) {
  R = Reader();
  // Zero lets allocate_rule_table see whether the file gave a maximum of its own.
  maxtransitions = 0;
  std::FILE* in = inputFileName ? std::fopen(inputFileName, "r") : stdin;
  if (in == nullptr) fail("\nError: input file not found!\n");

  // Room for the longest line, the two blanks and the newline that end it,
  // and the terminator.
  static char line[MAX_LINE_LENGTH + 8];
  for (;;) {
    // Read by characters: a NUL byte would silently cut a line read as a C
    // string.
    std::size_t n = 0;
    int ch = EOF;
    // Tells an empty line, where at least the newline was read, from the end of the input, where
    // nothing was.
    bool any = false;
    while ((ch = std::getc(in)) != EOF) {
      any = true;
      if (ch == '\n') break;
      // The message uses R.line + 1 because process_line, which counts lines, has not yet seen
      // this one.
      if (ch == '\0')
        fail("\nError at line %d: the line holds a NUL character!\n", R.line + 1);
      if (n >= static_cast<std::size_t>(MAX_LINE_LENGTH))
        fail("\nError at line %d: line too long (at most %d characters)!\n", R.line + 1,
             MAX_LINE_LENGTH);
      line[n++] = static_cast<char>(ch);
    }
    if (!any) break;
    // The blanks end a keyword that stands alone on its line, as process_line does not stop a
    // token at the newline. A last line without newline gets none and ends at the terminator.
    if (ch == '\n') {
      line[n++] = ' ';
      line[n++] = ' ';
      line[n++] = '\n';
    }
    line[n] = '\0';
    process_line(line);
  }
  // getc returns EOF both at the end and on a read error, so the two are told apart here, before a
  // partly read file is taken as complete.
  if (std::ferror(in)) fail("\nError: the input file cannot be read!\n");
  if (in != stdin) std::fclose(in);
  end_of_file();
}

// Checks that need the complete tables: names against each other, the variables used in each rule,
// the search limits and the flatness of the formulas. The first failure ends the run.
void warnings() {
  for (int a = 1; a <= current_ARRVAR; ++a) {
    // A leading '@' in evar or int_evar switches the comparison off.
    if ((evar[0] != '@' && std::strcmp(array_var[a], evar) == 0) ||
        (int_evar[0] != '@' && std::strcmp(array_var[a], int_evar) == 0))
      fail("\nArray identifiers cannot be equal to existential variables !\n");
    for (int s = 1; s <= number_of_symbolic_parameters; ++s)
      if (std::strcmp(array_var[a], symbolic_parameters[s]) == 0)
        fail("\nArray identifiers cannot be equal to declared symbolic parameters !\n");
    for (int b = 1; b <= current_ARRVAR; ++b)
      if (b != a && std::strcmp(array_var[a], array_var[b]) == 0)
        fail("\nArray identifiers cannot be equal to each other !\n");
  }

  bool some_local = false;
  for (int a = 1; a <= current_ARRVAR; ++a)
    if (is_global[a] == 0) some_local = true;
  // Wider than the set used in rule_guard: an x directly after '<', '=' or '>' counts as well, so
  // "=x" followed by a blank is found here.
  const char* before = " [<=>";
  const char* after = " )]";
  for (int t = 1; t <= current_NTRANS; ++t) {
    const transition& tr = transition_list[t];
    // The first case of a rule with variables is the default one, so with a single case the
    // elements other than x would have none. Systems with global arrays alone are exempt.
    if (tr.var > 0 && tr.num_cases == 1 && some_local)
      fail("\nError in Transition n.%d!\nIf there are local array variables, when a Transition "
           "has at least one declared variable, it must comprise at least two cases, because "
           "the first case is (= x j) by default.\n",
           t);
    bool has_x = false, has_y = false, has_z = false;
    // The marks add up over the guard, the cases and the updates of a rule, so an x found in any
    // of these texts counts as used.
    auto scan = [&](const char* text) {
      has_x = has_x || standalone(text, 'x', before, after);
      has_y = has_y || standalone(text, 'y', before, after);
      has_z = has_z || standalone_z_digit(text, before, after);
    };
    scan(tr.guard);
    // Cases and arrays are both numbered from 1. After the rule has passed check_rule_complete,
    // num_cases is the number of slots really filled, so no unset slot is scanned.
    for (int c = 1; c <= tr.num_cases; ++c) {
      scan(tr.cases[c]);
      for (int a = 1; a <= current_ARRVAR; ++a) scan(tr.values[c][a]);
    }
    if (has_z)
      fail("\nError in transition %d! Only special variables x,y (not ordinary variables z1, z2, "
           "...) can be used in transitions.\n",
           t);
    // The variables found must fit tr.var: x without y for 1, both for 2, neither for 0.
    // rule_guard has already set 2 when y stands in the guard, so here a y with value 1 comes from
    // a case, an update or a place only the wider set accepts.
    if (tr.var == 1) {
      if (has_y) fail("\nError in variable declarations in transition %d!\n\n", t);
      if (!has_x)
        fail("\nThe guard of transition n.%d does not contain any occurrence of the variable x, "
             "despite this variable has been declared.\n\nPlease check accurately your "
             "specification and - in case you are really convinced it is correct - insert in "
             "the guard a tautological literal like (= x x)\n\n",
             t);
    } else if (tr.var == 2) {
      if (!has_x)
        fail("\nThe guard of transition n.%d does not contain any occurrence of the variable x, "
             "despite this variable has been declared.\nPlease check accurately your "
             "specification and - in case you are really convinced it is correct - insert in "
             "the guard a tautological literal like (= x x)\n\n",
             t);
      if (!has_y)
        fail("\nThe guard of transition n.%d does not contain any occurrence of the variable y, "
             "despite this variable has been declared.\nPlease check accurately your "
             "specification and - in case you are really convinced it is correct - insert in "
             "the guard a tautological literal like (= y y)\n\n",
             t);
    } else if (tr.var == 0) {
      if (has_x || has_y) fail("\nError in variable declarations in transition n.%d!\n\n", t);
    }
  }

  // The limits matter only to these modes; with all three off, larger values pass without a
  // message.
  if (inv_active > 0 || abstraction_active > 0 || constant_abstraction == 'y') {
    if (current_MAX_INV_VAR > 18)
      fail("\n The value of :inv_search_max_index_var can be at most %d\n\n", 18);
    if (current_MAX_INV_NODES > 1000)
      fail("\n The value of :inv_search_max_num_nodes   can be at most %d\n\n", 1000);
    if (current_MAX_INVARIANTS > 2000)
      fail("\n The value of :inv_search_max_num_invariants  can be at most %d\n\n", 2000);
    if (current_MAX_CAND_INVARIANTS > 3000)
      fail("\n The value of :inv_search_max_num_cand_invariants can be at most %d\n\n", 3000);
  }

  // Formulas are tested as they stand and are not rewritten here: one that total_flat rejects ends
  // the run, and the user has to flatten it.
  for (int a = 1; a <= num_axioms; ++a)
    if (!total_flat(axioms[a]))
      fail("\nSystem Axiom n.%d is not flat! Please flatten (see the User Manual)!\n", a);
  if (!total_flat(initial))
    fail("\nThe initial formula is not flat! Please flatten (see the User Manual)!\n");
  if (!total_flat(final))
    fail("\nThe unsafe formula is not flat! Please flatten (see the User Manual)!\n");
  for (int k = 1; k <= number_of_further_unsafe; ++k)
    if (!total_flat(further_unsafe[k]))
      fail("\nThe unsafe formula n.%d is not flat! Please flatten (see the User Manual)!\n", k);
  for (int k = 1; k <= number_cand_invariants; ++k)
    if (!total_flat(cand_invariants[k].description))
      fail("\nThe suggested invariant n.%d is not flat! Please flatten (see the User Manual)!\n",
           k);
}

}  // namespace tesk_engine
