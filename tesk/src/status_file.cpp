// Writing and reading the status file of a stopped search.
#include "status_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "auxiliary.h"
#include "fixpoint.h"
#include "flattening.h"
#include "new_auxiliary_context.h"
#include "semplificazione.h"

namespace tesk_engine {

namespace {

// The flag of a candidate invariant already tested, in the status file.
constexpr char kTestedCandidate = 'c';

// The text up to its first newline.
void put_line_text(std::FILE* f, const char* text) {
  // A null text writes nothing, so the newline the caller puts after it leaves an empty line in
  // the record and the line count of the record stays the same.
  if (text == nullptr) return;
  // Descriptions are kept with a trailing newline (see the reader, which adds one to each node
  // formula). Cutting at the first newline keeps a formula on one line, which is how the reader
  // takes it back.
  std::fwrite(text, 1, std::strcspn(text, "\n"), f);
}

// The walk starts at the father, so the flag of k itself does not count. The step counter ends the
// walk even if the father links formed a cycle, and the range test on f keeps the access inside
// the nodes in use.
bool has_deleted_ancestor(int k) {
  for (int f = node_list[k].father, steps = 0; f >= 0 && f <= numbernodes && steps <= numbernodes;
       f = node_list[f].father, ++steps)
    if (node_list[f].deleted == 'y') return true;
  return false;
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

class status_reader {
 public:
  // The reader takes over the open file: its destructor closes it, so the caller must not close it
  // again.
  status_reader(const char* name, std::FILE* f) : name_(name), f_(f) {
    buf_ = static_cast<char*>(std::malloc(WORK_BUFFER_SIZE));
  }
  ~status_reader() {
    std::free(buf_);
    std::fclose(f_);
  }

  // The next line without its newline; false at the end of the file.
  bool line() {
    // fgets stores at most WORK_BUFFER_SIZE - 1 characters and a terminator, so a longer line
    // would arrive in pieces; the length test below catches that.
    if (std::fgets(buf_, WORK_BUFFER_SIZE, f_) == nullptr) return false;
    ++number_;
    std::size_t n = std::strlen(buf_);
    // Three cases: a newline ends the line and is cut off; no newline with a full buffer means the
    // line did not fit; no newline with room left is the last line of a file without a final
    // newline, and is accepted.
    if (n > 0 && buf_[n - 1] == '\n') {
      buf_[--n] = '\0';
    } else if (n + 1 >= static_cast<std::size_t>(WORK_BUFFER_SIZE)) {
      damaged("a line is longer than the engine's text buffers");
    }
    // Tested after the newline has gone, so that a line ended by "\r\n" loses both characters.
    if (n > 0 && buf_[n - 1] == '\r') buf_[--n] = '\0';
    return true;
  }

  // The next line that is not empty; false at the end of the file.
  bool nonempty_line() {
    // The line found stays in the buffer for text(), starts() and integer(). Lines made of spaces
    // and tabs are passed over but still counted in the line number.
    while (line())
      if (!blank()) return true;
    return false;
  }

  // An empty line satisfies this one, because it stands for a field at a fixed place in a record;
  // the caller then judges the content. The end of the file ends the run.
  void need_line(const char* what) {
    if (!line()) damaged(std::string("the file ends before ") + what);
  }
  // Used where blank lines may stand before the field, as before the depth of a node.
  void need_nonempty_line(const char* what) {
    if (!nonempty_line()) damaged(std::string("the file ends before ") + what);
  }

  bool blank() const { return buf_[std::strspn(buf_, " \t")] == '\0'; }
  // The pointer is to the shared line buffer, which the next read overwrites. Callers that need
  // the text longer copy it into a std::string first.
  const char* text() const { return buf_; }
  bool starts(const char* prefix) const {
    return std::strncmp(buf_, prefix, std::strlen(prefix)) == 0;
  }

  // The line as one integer in [lo, hi].
  int integer(const char* what, long lo, long hi) {
    // The number must be the whole line apart from spaces and tabs: "12 " is accepted, "12x" stops
    // at the 'x' and is refused by the test for the end of the string.
    const char* p = buf_;
    long v = 0;
    if (!read_int(p, &v, lo, hi)) bad_value(what);
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '\0') bad_value(what);
    return static_cast<int>(v);
  }

  // Reads one integer and moves p past it, so that repeated calls walk along a line of several
  // numbers. On failure *v keeps its value, though p may already have passed some blanks.
  static bool read_int(const char*& p, long* v, long lo, long hi) {
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error must be
    // wiped before the call.
    errno = 0;
    long x = std::strtol(p, &end, 10);
    // end == p means that there were no digits at all. Without that test an empty field would pass
    // as 0 wherever 0 lies in the range.
    if (end == p || errno != 0 || x < lo || x > hi) return false;
    p = end;
    *v = x;
    return true;
  }

  // The number shown is that of the line read last, counted from 1 and including blank lines. Call
  // it before reading further, or the message points to the wrong place.
  [[noreturn]] void bad_value(const char* what) {
    damaged(std::string("bad ") + what + " at line " + std::to_string(number_));
  }

  // Marked noreturn: callers go on as if the tested condition held, with no return value to check.
  // This relies on engine_exit not coming back.
  [[noreturn]] void damaged(const std::string& why) {
    std::printf("\nThe status file %s cannot be resumed: %s!\n", name_, why.c_str());
    engine_exit(0);
  }

 private:
  const char* name_;
  std::FILE* f_;
  // Allocated and freed by the reader; one buffer serves all lines in turn.
  char* buf_;
  int number_ = 0;
};

// Every cell of the text is a declared array at an index variable z1..z`var`.
bool cells_fit_problem(const char* text, int var) {
  // The formula must first pass total_flat; the loop below then looks at each '[' in turn, so a
  // text with no cell at all passes on that first test alone.
  if (!total_flat(text)) return false;
  for (const char* s = std::strchr(text, '['); s != nullptr; s = std::strchr(s + 1, '[')) {
    // Walks back from the '[' to the start of the array name, which is bounded by a blank, a
    // bracket, '=' or the start of the text. For "(= a[z2] 3)" it stops after the blank, giving
    // the name "a" with length 1.
    const char* b = s;
    while (b > text && b[-1] != ' ' && b[-1] != '(' && b[-1] != ')' && b[-1] != '=' &&
           b[-1] != '\n' && b[-1] != '\t')
      --b;
    std::size_t n = static_cast<std::size_t>(s - b);
    bool known = false;
    // The lengths are compared as well as the characters, because strncmp over n characters alone
    // would take "ab" for a match of the shorter name "a".
    for (int a = 1; a <= current_ARRVAR && !known; ++a)
      known = std::strlen(array_var[a]) == n && std::strncmp(array_var[a], b, n) == 0;
    if (!known) return false;
    if (s[1] != 'z') return false;
    // atoi stops at the closing bracket, so "z2]" gives 2, and a 'z' without digits gives 0, which
    // the lower bound refuses. With var = 1, a cell at z2 fails here: the index must not exceed
    // the record's own variable count.
    int k = std::atoi(s + 2);
    if (k < 1 || k > var) return false;
  }
  return true;
}

std::string trimmed(const char* s) {
  // A null pointer counts as an empty text, so a description that was never set can be compared
  // without a separate test.
  std::string t = s ? s : "";
  while (!t.empty() && (t.back() == ' ' || t.back() == '\n' || t.back() == '\t')) t.pop_back();
  std::size_t b = t.find_first_not_of(" \t\n");
  // A text of blanks alone has no first non-blank character and gives the empty string; passing
  // npos to substr would throw.
  return b == std::string::npos ? std::string() : t.substr(b);
}

// extra must be at least 1: memcpy copies no terminator, and the text ends only because calloc has
// zeroed the bytes after it. The result belongs to the caller and is released with std::free.
char* copy_text(const char* s, std::size_t extra) {
  std::size_t n = std::strlen(s);
  char* p = static_cast<char*>(std::calloc(n + extra, 1));
  std::memcpy(p, s, n);
  return p;
}

}  // namespace

// The order of the fields here is the format that ricomincia reads line by line, so a change on
// one side needs the same change on the other. Node 0 is not written, since a resumed run builds
// it from the input.
void write_status_file(const entry_state& st, status_form form) {
  std::FILE* f = std::fopen(st.backupFile.c_str(), "w");
  if (f == nullptr) {
    std::fflush(stdout);
    std::fprintf(stderr, "Error! Cannot open file %s\n", st.backupFile.c_str());
    std::exit(1);
  }
  const bool stopped = form == status_form::stopped;
  // The keyword records the mode of the run. ricomincia compares it with the option used: a plain
  // file needs -e, a file from abstraction/refinement needs -E.
  std::fprintf(f, cegar > 0 ? "\n:cegar_status\n" : "\n:status\n");
  // Nine counters in the order of the lo and hi tables in ricomincia. The eighth counts the
  // candidates still to test: with 10 candidates and the next one to test being number 4, it is 10
  // - 4 + 1 = 7. A complete search writes 0 and 1 in place of its explored variables and tail
  // node.
  std::fprintf(f, "%d %d %d %d %d %d %d %d %d \n", st.explored_depth, depthinfo, numbernodes,
               stopped ? st.explored_var : 0, max_used_index_var, stopped ? st.tail_node : 1, 1,
               number_cand_invariants - number_explored_cand_invariants + 1, number_invariants);
  for (int k = 1; k <= numbernodes; ++k) {
    const config& n = node_list[k];
    std::fprintf(f, "\n:configuration n.%d\n", k);
    std::fprintf(f, "%s\n", n.path_id);
    // A node without a path of its own is written with its label instead, because the reader
    // refuses an empty path.
    std::fprintf(f, "%s\n", n.path ? n.path : n.path_id);
    std::fprintf(f, "%d", n.var);
    std::fputc('\n', f);
    put_line_text(f, n.description);
    std::fprintf(f, "\n%d", n.depth);
    std::fprintf(f, "\n%s", n.father_path_id);
    std::fprintf(f, "\n%c\n", n.deleted);
    // Besides being written, the live nodes of a stopped search are shown at verbosity 0. They
    // continue the list that print_results has begun with node 0, which this loop does not reach.
    if (stopped && verbosity == 0 && n.deleted == 'n' && !has_deleted_ancestor(k)) {
      std::printf("\nNode n.%d %s\n", k, n.path ? n.path : n.path_id);
      // The text to show is taken from res, a buffer shared across the engine, so it must be
      // printed before another call fills it again.
      remove_fake_argument(n.description ? n.description : "", res);
      std::printf("%s\n", res);
    }
  }
  std::fprintf(f, "\n:invariants\n");
  // The second bound keeps the loop inside the array even if the counter has run past its
  // capacity.
  for (int k = 1; k <= number_invariants && k < MAX_INVARIANTS; ++k) {
    const config& inv = invariants[k];
    std::fprintf(f, "\n:invariant n.%d\n", k);
    std::fprintf(f, "%s\n", inv.path_id);
    std::fprintf(f, "%d", inv.var);
    std::fputc('\n', f);
    put_line_text(f, inv.description);
    std::fputc('\n', f);
  }
  std::fprintf(f, "\n:candidate invariants\n");
  // The candidates already tested come first, flagged 'c': a resumed search
  // tests them no more, but a new candidate equivalent to one of them is not
  // added again, as in a search that was never stopped.
  for (int k = 1; k <= number_cand_invariants && k < MAX_CAND_INVARIANTS; ++k) {
    const config& cand = cand_invariants[k];
    std::fputc('\n', f);
    put_line_text(f, cand.description);
    std::fprintf(f, "\n%d\n", cand.var);
    // If the next candidate to test is number 4, then 1, 2 and 3 get the flag 'c' and the others
    // keep their own. The flag's line is ended by the newline that opens the next record, or by
    // the two newlines after the loop; the reader trims the blank behind the flag.
    std::fprintf(f, "%c ", k < number_explored_cand_invariants ? kTestedCandidate : cand.deleted);
  }
  std::fprintf(f, "\n\n");
  // fclose flushes what is still buffered, so a write error such as a full disk can show up only
  // here. The run then ends with an error instead of leaving a cut file unnoticed.
  if (std::fclose(f) != 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "Error! Cannot open file %s\n", st.backupFile.c_str());
    std::exit(1);
  }
}

// Needs the roots already built from the input, since it compares the stored ones with them. The
// counters are handed back only once the whole file has been accepted, but the node, invariant and
// candidate arrays are filled on the way; a damaged file ends the run, so nothing goes on with
// half of them.
void ricomincia(const char* restartFile, int* p_explored_depth, int* p_depthinfo,
                int* p_numbernodes, int* p_explored_var, int* p_max_used_index_var,
                int* p_tail_node, int* p_number_explored_cand_invariants,
                int* p_number_cand_invariants, int* p_number_invariants) {
  std::FILE* f = std::fopen(restartFile, "r");
  if (f == nullptr) {
    std::fflush(stdout);
    std::fprintf(stderr, "Error! Cannot open input file %s\n", restartFile);
    std::exit(1);
  }
  // From here on the reader owns f and closes it when this function returns.
  status_reader in(restartFile, f);

  // Header.
  if (!in.nonempty_line() || !(in.starts(":status") || in.starts(":cegar_status"))) {
    std::printf("\nThe %s file is not a legal status file!\n", restartFile);
    engine_exit(0);
  }
  // Taken now because the next read overwrites the line.
  const bool cegar_file = in.starts(":cegar_status");
  if (!cegar_file && markE == 'y') {
    std::printf("\nThe status file was not produced in abstraction/refinement mode: please use "
                "option -e (instead of -E) !\n");
    engine_exit(0);
  }
  if (cegar_file && markE != 'y') {
    std::printf("\nThe status file was  produced in abstraction/refinement mode: please use "
                "option -E (instead of -e) !\n");
    engine_exit(0);
  }

  // Counters.
  in.need_line("its counters");
  long c[9];
  {
    // Each counter has its own range. The upper ends of the node, candidate and invariant counts
    // are one less than the array sizes, as the entries are numbered from 1 and the last valid
    // index is the size minus one.
    const long lo[9] = {0, 1, 0, 0, 1, 0, 1, 0, 0};
    const long hi[9] = {MAX_NODES + 1, MAX_NODES, MAX_NODES - 1, MAX_INDEX_VARS, MAX_INDEX_VARS,
                        MAX_NODES, MAX_CAND_INVARIANTS - 1, MAX_CAND_INVARIANTS - 1,
                        MAX_INVARIANTS - 1};
    const char* p = in.text();
    // read_int moves p on, so the nine numbers are taken in turn from one line. What follows the
    // ninth is not looked at; the writer leaves a blank there.
    for (int i = 0; i < 9; ++i)
      if (!status_reader::read_int(p, &c[i], lo[i], hi[i])) in.bad_value("counters line");
  }
  const int stored = static_cast<int>(c[2]);
  const int max_var = static_cast<int>(c[4]);
  // The unsafe formulas after the first are nodes 1 to number_of_further_unsafe, and each of them
  // must be in the file to be compared below.
  if (stored < number_of_further_unsafe) in.damaged("it holds fewer nodes than the input's roots");
  // The tail may stand one past the last stored node but no further: with 20 nodes stored, 21 is
  // accepted and 22 refused.
  if (c[5] > stored + 1) in.bad_value("next node of the counters line");
  // Starts at 0 because the first unsafe formula, which the file does not hold, must respect the
  // limit too.
  for (int k = 0; k <= number_of_further_unsafe; ++k)
    if (node_list[k].var > max_var)
      in.damaged("its index-variable count is below the input's unsafe formulas");

  // Nodes 1..stored.
  bool more = in.nonempty_line();
  int k = 0;
  while (more && in.starts(":configura")) {
    ++k;
    if (k > stored) in.damaged("it holds more nodes than its counters say");
    const std::string expect = ":configuration n." + std::to_string(k);
    // The headers must run 1, 2, 3 and so on without gaps, because the record goes to the array
    // slot of its number and later nodes name their father by that number.
    if (trimmed(in.text()) != expect) in.bad_value("node header");
    in.need_line("a node label");
    const std::string label = trimmed(in.text());
    if (label != "[" + std::to_string(k) + "]") in.bad_value("node label");
    in.need_line("a node path");
    const std::string path = trimmed(in.text());
    if (path.empty()) in.bad_value("node path");
    in.need_line("a node's index variables");
    const int var = in.integer("number of index variables", 0, max_var);
    in.need_line("a node formula");
    const std::string formula = in.text();
    // Tested before the formula goes to crea_cnj, so that the engine's parser gets only texts of
    // bounded length over declared arrays and known index variables.
    if (formula.size() > static_cast<std::size_t>(MAX_FORMULA_LENGTH) ||
        !cells_fit_problem(formula.c_str(), var))
      in.damaged("node " + std::to_string(k) +
                 " is not a formula over this input's arrays and its own index variables");
    in.need_nonempty_line("a node depth");
    const int depth = in.integer("node depth", 1, MAX_NODES);
    in.need_line("a father label");
    const std::string father_label = trimmed(in.text());
    in.need_line("a node flag");
    const std::string flag = trimmed(in.text());
    if (flag != "y" && flag != "n") in.bad_value("node flag");

    config& n = node_list[k];
    // A root was fully built during set-up, so its record is kept and compared, not rebuilt. Only
    // the deleted flag comes from the file. The formulas are compared without surrounding blanks,
    // since one of them may carry a newline.
    if (k <= number_of_further_unsafe) {
      // A root comes from the input; the file must describe the same one.
      if (trimmed(n.description) != trimmed(formula.c_str()) || var != n.var || depth != 1)
        in.damaged("its node " + std::to_string(k) + " is not this input's unsafe formula n." +
                   std::to_string(k));
      n.deleted = flag[0];
      n.visited = 'n';
    } else {
      int father = -1;
      // The shortest legal label is "[0]", hence three characters; this also makes front() and
      // back() valid on the string.
      if (father_label.size() < 3 || father_label.front() != '[' || father_label.back() != ']')
        in.bad_value("father label");
      const char* p = father_label.c_str() + 1;
      long fv = 0;
      // The father must have a lower number than the node, so it is already loaded and its depth
      // can be checked. It also means that father links go strictly downwards and cannot form a
      // cycle. For node 12, "[7]" gives 7 and leaves p on the ']'; "[12]" is refused.
      if (!status_reader::read_int(p, &fv, 0, k - 1) || *p != ']') in.bad_value("father label");
      father = static_cast<int>(fv);
      if (node_list[father].depth + 1 != depth) in.bad_value("node depth");

      cnj* conj = crea_cnj(formula.c_str(), 'y', 'i', NO_VAR);
      // The new data are gathered in a separate zeroed record, so the old one still has its
      // pointers and its variable count when its memory is released below.
      config fresh_node;
      std::memset(&fresh_node, 0, sizeof fresh_node);
      if (new_full_build_info_bounded(conj, fresh_node.info_bounded, var) == 'y') {
        distruggi_cnj(conj, NO_VAR);
        std::printf("\n Error occurred ! \n");
        engine_exit(0);
      }
      // The old record (a node of an earlier run in this process) goes.
      std::free(n.path);
      std::free(n.description);
      if (n.info_count != nullptr) {
        // The rows go from 0 to the old n.var, so this must run before n is overwritten: the new
        // count may differ and the pointers would be lost.
        for (int i = 0; i <= n.var && i < MAX_VAR; ++i) std::free(n.info_count[i]);
        std::free(n.info_count);
      }
      std::memcpy(&n, &fresh_node, sizeof n);
      std::memcpy(n.path_id, label.c_str(), label.size() + 1);
      n.path = copy_text(path.c_str(), 1);
      n.var = var;
      // info is the row of the first array in info_bounded, for index variables 1 to var; slot 0
      // is not used.
      for (int i = 1; i <= var; ++i) n.info[i] = n.info_bounded[1][i];
      // The writer cut the formula at its newline; it is put back here so that the stored
      // description ends with one again.
      std::string desc = formula + "\n";
      n.description = copy_text(desc.c_str(), 2);
      n.depth = depth;
      std::memcpy(n.father_path_id, father_label.c_str(), father_label.size() + 1);
      n.father = father;
      n.deleted = flag[0];
      n.visited = 'n';
      n.true_number = k;
      n.father_refined = 'n';
      n.info_count =
          static_cast<char**>(std::calloc(static_cast<std::size_t>(var) + 1, sizeof(char*)));
      // Still needs the parsed formula, which is why conj is destroyed only after this call.
      info_count_build(conj, var, n.info_count);
      distruggi_cnj(conj, NO_VAR);
    }
    more = in.nonempty_line();
  }
  // Too many nodes were refused inside the loop; this catches too few, for instance when a broken
  // header ended the loop early.
  if (k != stored) in.damaged("it holds fewer nodes than its counters say");
  if (!more || !in.starts(":invariants")) in.damaged("its list of invariants is missing");
  // Proved invariants 1..c[8]: header, label, index variables, formula. Only
  // invariants over one or two index variables are ever stored.
  const int proved = static_cast<int>(c[8]);
  more = in.nonempty_line();
  k = 0;
  while (more && in.starts(":invaria")) {
    ++k;
    if (k > proved) in.damaged("it holds more invariants than its counters say");
    if (trimmed(in.text()) != ":invariant n." + std::to_string(k)) in.bad_value("invariant header");
    in.need_line("an invariant label");
    const std::string label = trimmed(in.text());
    if (label != "[" + std::to_string(k) + "]") in.bad_value("invariant label");
    in.need_line("an invariant's index variables");
    const int var = in.integer("invariant index variables", 1, 2);
    in.need_line("an invariant formula");
    const std::string formula = in.text();  // as written, trailing blanks included
    // Blanks are trimmed for the emptiness test alone; the formula itself keeps them.
    if (trimmed(formula.c_str()).empty() ||
        formula.size() > static_cast<std::size_t>(MAX_FORMULA_LENGTH) ||
        !cells_fit_problem(formula.c_str(), var))
      in.damaged("invariant " + std::to_string(k) +
                 " is not a formula over this input's arrays and its own index variables");
    config& inv = invariants[k];
    // The slot may still hold data of its own, which must be released before memset wipes the
    // pointers.
    release_config(inv);
    std::memset(&inv, 0, sizeof inv);
    cnj* conj = crea_cnj(formula.c_str(), 'y', 'i', NO_VAR);
    if (new_full_build_info_bounded(conj, inv.info_bounded, var) == 'y') {
      distruggi_cnj(conj, NO_VAR);
      std::printf("\n Error occurred ! \n");
      engine_exit(0);
    }
    distruggi_cnj(conj, NO_VAR);
    // A global array holds one value at every index.
    for (int a = 1; a <= current_ARRVAR; ++a) {
      if (is_global[a] != 1) continue;
      int value = 0;
      // Takes the first non-zero value among the index variables and copies it to all of them.
      // With two variables and the values 0 and 3, both become 3; if both are 0, nothing is known
      // and they stay 0.
      for (int z = 1; z <= var && value == 0; ++z) value = inv.info_bounded[a][z];
      for (int z = 1; z <= var; ++z) inv.info_bounded[a][z] = value;
    }
    // Copied after the loop over the global arrays, because the first array may itself be global
    // and have had its row completed there.
    for (int z = 1; z <= var; ++z) inv.info[z] = inv.info_bounded[1][z];
    std::memcpy(inv.path_id, label.c_str(), label.size() + 1);
    inv.var = var;
    inv.description = copy_text(formula.c_str(), 1);
    more = in.nonempty_line();
  }
  if (k != proved) in.damaged("it holds fewer invariants than its counters say");
  if (!more || !in.starts(":candidate invariants")) in.damaged("its list of candidates is missing");
  // Candidates: description, index variables, flag. Those already tested
  // (flag 'c') come first and are not counted in the counters line.
  const int candidates = static_cast<int>(c[7]);
  // read counts the candidates still to test and must end equal to the counter in the header;
  // tested counts those flagged 'c'. For the flags c, c, i, n and a header count of 2, both end at
  // 2, and the results are 3 for the next candidate to test and 4 for the total.
  int read = 0, tested = 0;
  // This list has no headers and runs to the end of the file, so the number of records is limited
  // by the array size here and by the header count below.
  for (int k = 1; in.nonempty_line(); ++k) {
    if (k >= MAX_CAND_INVARIANTS) in.damaged("it holds more candidate invariants than fit");
    // As written: trailing blanks are part of the text a new candidate is
    // compared with.
    const std::string formula = in.text();
    in.need_line("a candidate's index variables");
    const int var = in.integer("candidate index variables", 1, 2);
    in.need_line("a candidate flag");
    const std::string flag = trimmed(in.text());
    // The length test comes first: strchr also finds the terminator of its string, so the
    // character of an empty flag would be accepted without it.
    if (flag.size() != 1 || std::strchr("inyac", flag[0]) == nullptr) in.bad_value("candidate flag");
    if (flag[0] == kTestedCandidate) {
      // The tested candidates are described by a single position, the first one still to test, so
      // they must form an unbroken block at the start.
      if (read > 0) in.bad_value("candidate flag");  // tested ones come first
      ++tested;
    } else if (++read > candidates) {
      in.damaged("it holds more candidate invariants than its counters say");
    }
    if (!cells_fit_problem(formula.c_str(), var))
      in.damaged("candidate " + std::to_string(k) +
                 " is not a formula over this input's arrays and its own index variables");
    config& cand = cand_invariants[k];
    // Frees the text of an earlier record before memset clears the pointer to it.
    std::free(cand.description);
    std::memset(&cand, 0, sizeof cand);
    cand.description = copy_text(formula.c_str(), 2);
    cand.var = var;
    cand.deleted = flag[0];
  }
  if (read != candidates) in.damaged("it holds fewer candidate invariants than its counters say");

  *p_explored_depth = static_cast<int>(c[0]);
  *p_depthinfo = static_cast<int>(c[1]);
  *p_numbernodes = stored;
  *p_explored_var = static_cast<int>(c[3]);
  *p_max_used_index_var = max_var;
  *p_tail_node = static_cast<int>(c[5]);
  // Counted from the list: the first candidate still to test follows the
  // tested ones.
  *p_number_explored_cand_invariants = tested + 1;
  *p_number_cand_invariants = tested + read;
  *p_number_invariants = static_cast<int>(c[8]);
}

// Call it after set_up_problem and after the starting values of the search have been set: it
// compares the file with the nodes of the input and then overwrites those values.
void resume_search(entry_state& st) {
  if (cegar > 0) {
    std::printf("\nResume with abstraction/refinement is not supported!\n\n");
    engine_exit(0);
  }
  ricomincia(st.backupFile.c_str(), &st.explored_depth, &depthinfo, &numbernodes,
             &st.explored_var, &max_used_index_var, &st.tail_node,
             &number_explored_cand_invariants, &number_cand_invariants, &number_invariants);
  int deepest = 1;
  // The file has no counter for deleted nodes, so it is rebuilt from the flags.
  deletednodes = 0;
  for (int k = 1; k <= numbernodes; ++k) {
    if (node_list[k].deleted == 'y') ++deletednodes;
    if (node_list[k].depth > deepest) deepest = node_list[k].depth;
  }
  // The stored depth is raised if a node lies deeper: a counter of 3 with a node at depth 5
  // becomes 5. It is never lowered.
  if (depthinfo < deepest) depthinfo = deepest;
  reset_SMT('n');
  error_check();
  if (key_search >= 0) {
    key_search = -1;
    std::printf("\n\nKey search is disabled in resume mode.\n\n");
  }
  // A proved invariant never meets the initial states; one that does shows a
  // file of another problem (or, with -E, a safety invariant that is wrong).
  // Its predicate is named "in[k]", which the safety test builds from the
  // mode letter 'i' and "n[k]".
  for (int k = 1; k <= number_invariants; ++k) {
    const config& inv = invariants[k];
    const std::string name = std::string("n") + inv.path_id;
    // A result of 0 means that the formula meets the initial states; anything else lets the
    // invariant pass.
    if (safety_check(name.c_str(), inv.var, 'i', unknown_meets::stop) != 0) continue;
    if (forward_tests == 'y')
      std::printf("\n\nInvariant n.%d in the input file is UNSAFE!\n\n", k);
    else
      std::printf("\n\nInvariant n.%d of the status file %s meets the initial states: the file "
                  "does not belong to this problem (no verdict).\n\n",
                  k, st.backupFile.c_str());
    engine_exit(0);
  }
  // With -E the stored nodes are themselves what is to be checked, so each one not deleted is
  // tested, node 0 included, and a hit is reported as unsafe. The return keeps this mode away from
  // the check below, which would blame the file instead.
  if (forward_tests == 'y') {
    for (int k = 0; k <= numbernodes; ++k) {
      if (node_list[k].deleted != 'n') continue;
      if (safety_check(node_list[k].path_id, node_list[k].var, 'r') == 0) {
        std::printf("\n\nNode n.%d in the input file is UNSAFE!\n\n", k);
        engine_exit(0);
      }
    }
    std::printf("\n\nAll nodes in the input file are safe ...\n\n");
    return;
  }
  // The search that wrote the file tested every node it stored; a node that
  // meets the initial states now shows a file of another problem.
  for (int k = 1; k <= numbernodes; ++k) {
    const config& n = node_list[k];
    if (n.deleted != 'n') continue;
    const int pc = n.info_bounded[1][1];
    // A shortcut that saves a solver call: the first array's value at z1 is known, the initial
    // value is known, and they differ, so the two cannot meet. With an initial value of 1 a node
    // at 3 is passed over; a 0 on either side means unknown, and the solver is asked.
    if (pc_init != 0 && pc != 0 && pc != pc_init) continue;
    if (safety_check(n.path_id, n.var, 'r') == 0) {
      std::printf("\n\nNode n.%d of the status file %s meets the initial states: the file does "
                  "not belong to this problem (no verdict).\n\n",
                  k, st.backupFile.c_str());
      engine_exit(0);
    }
  }
}

}  // namespace tesk_engine
