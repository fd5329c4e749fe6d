// Reads engine rule texts into SMT-LIB terms for Z3, so that tests can
// compare the meaning of a rule before and after acceleration. Every array
// cell name[index] becomes a symbol chosen by the caller (which cell of which
// state it stands for).
#ifndef TESK_TEST_ACCEL_SMT_H
#define TESK_TEST_ACCEL_SMT_H

#include <z3++.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace tesk_test {

using CellMap = std::function<std::string(const std::string& name, const std::string& index)>;

class SmtText {
 public:
  // Plain words (variables such as j, x or the iteration variable) renamed.
  std::map<std::string, std::string> words;

  // One term or literal.
  std::string term(const std::string& text, const CellMap& cell) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
      char c = text[i];
      if (c == ' ' || c == '\n' || c == '\t') {
        ++i;
        continue;
      }
      if (c == '(' || c == ')') {
        if (c == ')' && !out.empty() && out.back() == ' ') out.pop_back();
        out += c;
        if (c == ')') out += ' ';
        ++i;
        continue;
      }
      std::size_t b = i;
      int depth = 0;
      while (i < text.size() && (depth > 0 || (text[i] != ' ' && text[i] != '\n' &&
                                               text[i] != '(' && text[i] != ')'))) {
        if (text[i] == '[') ++depth;
        if (text[i] == ']') --depth;
        ++i;
      }
      out += word(text.substr(b, i - b), cell) + " ";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }

  // A blank-separated conjunction of literals.
  std::string conjunction(const std::string& text, const CellMap& cell) {
    std::string out = "(and true";
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '(') {
        if (depth++ == 0) start = i;
      } else if (text[i] == ')' && --depth == 0) {
        out += " " + term(text.substr(start, i + 1 - start), cell);
      } else if (depth == 0 && text[i] != ' ' && text[i] != '\n') {
        std::size_t b = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\n') ++i;
        out += " " + term(text.substr(b, i - b), cell);
      }
    }
    return out + ")";
  }

  void declare(const std::string& s) { symbols_.insert(s); }

  // True when `formula` holds for every value of the symbols met so far.
  bool valid(const std::string& formula) {
    z3::context c;
    z3::solver s(c);
    std::string script;
    for (const std::string& sym : symbols_) script += "(declare-const " + sym + " Int)\n";
    script += "(assert (not " + formula + "))\n";
    s.from_string(script.c_str());
    return s.check() == z3::unsat;
  }

 private:
  std::string word(const std::string& w, const CellMap& cell) {
    std::size_t b = w.find('[');
    if (b != std::string::npos) {
      std::string sym = cell(w.substr(0, b), w.substr(b + 1, w.size() - b - 2));
      symbols_.insert(sym);
      return sym;
    }
    bool numeral = !w.empty();
    for (std::size_t k = (w[0] == '-' ? 1 : 0); k < w.size(); ++k)
      if (!std::isdigit(static_cast<unsigned char>(w[k]))) numeral = false;
    if (numeral && w[0] == '-') return "(- " + w.substr(1) + ")";
    if (numeral || w == "true" || w == "false" || w == "+" || w == "*" || w == "=" || w == "<" ||
        w == "<=" || w == ">" || w == ">=" || w == "not" || w == "and" || w == "or")
      return w;
    auto it = words.find(w);
    if (it != words.end() && !it->second.empty() &&
        std::isdigit(static_cast<unsigned char>(it->second[0])))
      return it->second;
    std::string sym = it != words.end() ? it->second : w;
    symbols_.insert(sym);
    return sym;
  }

  std::set<std::string> symbols_;
};

}  // namespace tesk_test

#endif  // TESK_TEST_ACCEL_SMT_H
