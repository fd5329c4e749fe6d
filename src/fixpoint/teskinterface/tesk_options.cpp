/*
 * Turns a thread bound, two switches and the scalar letters into a list of heap-allocated engine
 * configurations. The builder first collects only term abstraction lists, the fixed ones before
 * the enumerated ones, up to its limit. A second pass then sets each entry's id, file name and
 * arguments, in that order, because the arguments are derived from the other two.
 */
#include "tesk_options.h"

#include <cstdio>
#include <cstring>

// `argc` leaves out the closing null, so the loop frees just the strings; without an argument
// vector there is nothing to free.
t_opts::~t_opts() {
  if (!argv) return;
  for (int i = 0; i < argc; ++i) delete[] argv[i];
  delete[] argv;
}

namespace {

char* ownedCopy(const char* s) {
  const size_t n = std::strlen(s) + 1;
  char* copy = new char[n];
  std::memcpy(copy, s, n);
  return copy;
}

class ConfigurationBuilder {
 public:
  ConfigurationBuilder(unsigned bound, const std::vector<char>& scalars)
      : bound_(bound), scalars_(scalars), used_(scalars.size(), false) {}

  bool full() const {
    // A bound of 0 gives 64, 3 gives 3 and 100 gives 64.
    const unsigned limit = bound_ == 0 ? kMaxConfigurations
                                       : (bound_ < kMaxConfigurations ? bound_ : kMaxConfigurations);
    return configurations_.size() >= limit;
  }

  void add(std::vector<char> tal) {
    t_opts* c = new t_opts();
    c->tal = std::move(tal);
    configurations_.push_back(c);
  }

  // Every ordered selection of scalars without repetition, depth first:
  // b; b c; b c d; b d; b d c; c; ...
  void enumerate(std::vector<char>& selected) {
    for (size_t v = 0; v < scalars_.size(); ++v) {
      // Once full, each caller still runs its pop and reset on the way out, so `selected` and
      // `used_` end as they began.
      if (full()) return;
      if (used_[v]) continue;
      selected.push_back(scalars_[v]);
      used_[v] = true;
      add(selected);
      enumerate(selected);
      selected.pop_back();
      used_[v] = false;
    }
  }

  std::vector<t_opts*> take() { return std::move(configurations_); }

 private:
  unsigned bound_;
  const std::vector<char>& scalars_;
  std::vector<bool> used_;
  std::vector<t_opts*> configurations_;
};

// With both switches on, id 4 gets "tesk -s -Z -A5 test_4.in" (argc 5), while id 0 gets just "tesk
// -s test_0.in".
void setArguments(t_opts* c, bool acceleration, bool abstraction) {
  std::vector<const char*> args{"tesk", "-s"};
  const char* z = acceleration ? "-Z" : "-s";
  if (c->id == 1 || c->id == 2) {
    args.push_back(z);
    // "-s " (with its blank) is what the engine sees when abstraction is off;
    // its option scanner rejects it as an invalid option and goes on.
    args.push_back(abstraction ? "-C5" : "-s ");
  } else if (c->id >= 3) {
    args.push_back(z);
    args.push_back(c->id % 2 == 1 ? "-C5" : "-A5");
  }
  args.push_back(c->filename);
  c->argc = static_cast<int>(args.size());
  c->argv = new char*[args.size() + 1];
  for (size_t i = 0; i < args.size(); ++i) c->argv[i] = ownedCopy(args[i]);
  c->argv[args.size()] = nullptr;
}

}  // namespace

std::vector<t_opts*> buildConfigurations(unsigned n_threads, bool acceleration,
                                         bool abstraction,
                                         const std::vector<char>& scalar_letters) {
  ConfigurationBuilder builder(n_threads, scalar_letters);
  builder.add({});
  // `add` does not test the limit, so these checks keep the fixed entries within it: a bound of 0
  // or 1 gives one, 2 gives two.
  if (n_threads > 1) {
    builder.add({});
    if (n_threads > 2) builder.add(abstraction ? scalar_letters : std::vector<char>{});
  }
  if (abstraction) {
    std::vector<char> selected;
    builder.enumerate(selected);
  }
  std::vector<t_opts*> configurations = builder.take();
  for (unsigned k = 0; k < configurations.size(); ++k) {
    t_opts* c = configurations[k];
    c->id = k;
    std::snprintf(c->filename, sizeof c->filename, "test_%u.in", k);
    setArguments(c, acceleration, abstraction);
  }
  return configurations;
}
