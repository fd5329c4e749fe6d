// Sorts. Every term has one: Bool, Int, Real, an array sort or the sort of a
// function symbol. Sorts are made only by the sort store (sstore.h), so two
// sorts are equal exactly when they are the same object; each carries the Z3
// sort that denotes it.
#ifndef KESTRIN_TSTORE_SNODE_H
#define KESTRIN_TSTORE_SNODE_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <z3++.h>

class Snode {
 public:
  explicit Snode(z3::sort s);
  virtual ~Snode();
  Snode(const Snode&) = delete;
  Snode& operator=(const Snode&) = delete;

  // Creation sequence number: the identity order of sorts. Ordered tables of
  // sorts compare this, never addresses, so runs repeat exactly.
  uint64_t getId() const { return id; }
  z3::sort getZ3Sort() const { return z3sort; }

  // Array sorts: 2 is the index sort, 3 the element sort (the positions of
  // index and element in an array write). Function sorts: 0-based argument
  // sorts. Any other number is fatal.
  virtual Snode* getArg(unsigned n);
  // The sort itself for Bool/Int/Real, the element sort for arrays, the
  // result sort for function sorts.
  virtual Snode* getReturnSort() = 0;
  virtual unsigned getArity() { return 0; }
  virtual bool isBool() { return false; }
  virtual bool isInt() { return false; }
  virtual bool isReal() { return false; }
  virtual bool isArray() { return false; }
  virtual bool isFunction() { return false; }
  // Text valid for as long as the sort lives.
  virtual const char* getName() = 0;
  virtual void print(std::ostream& os) = 0;
  virtual void printTESK(std::ostream& os) = 0;
  virtual void printCI(std::ostream& os) = 0;

 protected:
  z3::sort z3sort;

 private:
  uint64_t id;
};

// Orders sorts by creation; the comparator of every ordered container keyed
// by sorts.
struct SnodeLess {
  bool operator()(const Snode* a, const Snode* b) const {
    return (a ? a->getId() : 0) < (b ? b->getId() : 0);
  }
};

class Bool : public Snode {
 public:
  explicit Bool(z3::sort s) : Snode(s) {}
  Snode* getReturnSort() override { return this; }
  bool isBool() override { return true; }
  const char* getName() override { return "Bool"; }
  void print(std::ostream& os) override;
  void printTESK(std::ostream& os) override;
  void printCI(std::ostream& os) override;
};

class Int : public Snode {
 public:
  explicit Int(z3::sort s) : Snode(s) {}
  Snode* getReturnSort() override { return this; }
  bool isInt() override { return true; }
  const char* getName() override { return "Int"; }
  void print(std::ostream& os) override;
  void printTESK(std::ostream& os) override;
  void printCI(std::ostream& os) override;
};

class Real : public Snode {
 public:
  explicit Real(z3::sort s) : Snode(s) {}
  Snode* getReturnSort() override { return this; }
  bool isReal() override { return true; }
  const char* getName() override { return "Real"; }
  void print(std::ostream& os) override;
  void printTESK(std::ostream& os) override;
  void printCI(std::ostream& os) override;
};

class ArraySort : public Snode {
 public:
  ArraySort(z3::sort s, Snode* index, Snode* elem);
  Snode* getArg(unsigned n) override;
  Snode* getReturnSort() override { return elem; }
  bool isArray() override { return true; }
  const char* getName() override;
  void print(std::ostream& os) override;
  // The element sort's engine name: the engine only sees element values.
  void printTESK(std::ostream& os) override;
  void printCI(std::ostream& os) override;  // refused (fatal)

  Snode* index;
  Snode* elem;

 private:
  std::string name;  // built on first getName
};

class FuncSort : public Snode {
 public:
  // `s` is the solver sort of the result; the solver declaration is made when
  // a symbol of this sort is declared.
  FuncSort(z3::sort s, Snode* ret, const std::vector<Snode*>& args);
  Snode* getArg(unsigned n) override;
  Snode* getReturnSort() override { return ret_sort; }
  unsigned getArity() override { return static_cast<unsigned>(args_sort.size()); }
  bool isFunction() override { return true; }
  const char* getName() override;
  void print(std::ostream& os) override;
  void printTESK(std::ostream& os) override;  // refused (fatal)
  void printCI(std::ostream& os) override;    // refused (fatal)

  Snode* ret_sort;
  std::vector<Snode*> args_sort;

 private:
  std::string name;  // built on first getName
};

#endif
