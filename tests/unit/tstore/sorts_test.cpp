/*
 * Checks that a sort store hands back the same node for the same sort, so that comparing pointers
 * compares sorts, and that sorts print exactly as expected. The fixture supplies the store, the
 * base sorts and the Z3 context; the tests build array and function sorts on top of them and
 * compare whole strings. Misuse is tested as a process exit, because the accessors and printers
 * end the program instead of returning an error.
 */
#include <sstream>

#include "fixture.h"

namespace {

// Runs one printer, chosen by number, and returns its text. A number other than 0, 1 or 2 selects
// nothing and gives an empty string.
std::string printed(Snode* s, int which) {
  std::ostringstream os;
  if (which == 0) s->print(os);
  if (which == 1) s->printTESK(os);
  if (which == 2) s->printCI(os);
  return os.str();
}

using SortTest = TermTest;

TEST_F(SortTest, CompositeSortsAreSharedAndPrinted) {
  Snode* ii = sstore->mkArraySort(intS, intS);
  EXPECT_EQ(ii, sstore->mkArraySort(intS, intS));
  Snode* ib = sstore->mkArraySort(intS, boolS);
  EXPECT_NE(ii, ib);
  EXPECT_EQ(ii->getArg(2), intS);
  // The element sort of an array sits at position 3, whereas a function sort numbers its
  // parameters from 0.
  EXPECT_EQ(ib->getArg(3), boolS);
  EXPECT_EQ(printed(ii, 0), "(Array Int Int)");
  EXPECT_STREQ(ii->getName(), "(Array Int Int)");
  EXPECT_EQ(printed(ib, 1), "bool");
  // In this notation an array prints as its element sort, through all levels: (Array Int (Array
  // Int Int)) leads to (Array Int Int) and then to int.
  EXPECT_EQ(printed(sstore->mkArraySort(intS, ii), 1), "int");
  EXPECT_TRUE(Z3_is_eq_sort(z3ctx, ii->getZ3Sort(), z3ctx.array_sort(z3ctx.int_sort(), z3ctx.int_sort())));

  std::vector<Snode*> none;
  // Without parameters there is no function sort to build, so the return sort itself comes back.
  EXPECT_EQ(sstore->mkFunSort(boolS, none), boolS);
  std::vector<Snode*> two{intS, intS};
  Snode* f = sstore->mkFunSort(boolS, two);
  EXPECT_EQ(f, sstore->mkFunSort(boolS, two));
  EXPECT_TRUE(f->isFunction());
  EXPECT_EQ(f->getArity(), 2u);
  EXPECT_EQ(f->getArg(0), intS);
  EXPECT_EQ(f->getArg(1), intS);
  EXPECT_EQ(f->getReturnSort(), boolS);
  EXPECT_EQ(printed(f, 0), "(( Int Int ) Bool)");
  const char* name = f->getName();
  // The name differs from the printed form by the blank after the inner parenthesis, so the two
  // strings can't stand in for each other.
  EXPECT_STREQ(name, "((Int Int ) Bool)");
  EXPECT_EQ(name, f->getName());  // kept, not rebuilt
  std::vector<Snode*> one{intS};
  EXPECT_NE(sstore->mkFunSort(boolS, one), f);
}

TEST_F(SortTest, BaseSortsAnswerForThemselves) {
  struct Case {
    Snode* s;
    const char* name;
    const char* tesk;
  } cases[] = {{sstore->getBoolSort(), "Bool", "bool"},
               {sstore->getIntSort(), "Int", "int"},
               {sstore->getRealSort(), "Real", "real"}};
  for (auto& c : cases) {
    EXPECT_EQ(c.s->getReturnSort(), c.s);
    EXPECT_EQ(c.s->getArity(), 0u);
    EXPECT_STREQ(c.s->getName(), c.name);
    EXPECT_EQ(printed(c.s, 0), c.name);
    EXPECT_EQ(printed(c.s, 1), c.tesk);
    EXPECT_EQ(printed(c.s, 2), c.tesk);
  }
  EXPECT_TRUE(sstore->mkArraySort(intS, boolS)->getReturnSort()->isBool());
  std::vector<Snode*> args{intS};
  EXPECT_TRUE(sstore->mkFunSort(boolS, args)->getReturnSort()->isBool());
}

TEST_F(SortTest, PrintContentListsTablesInKeyOrder) {
  Snode* ib = sstore->mkArraySort(intS, boolS);  // made in the fixture after (Int, Int)
  (void)ib;
  std::vector<Snode*> args{intS, boolS};
  // The key of a function sort starts with the return sort, so this one is listed as [ Int, Int
  // Bool ] with the parameters last.
  sstore->mkFunSort(intS, args);
  std::ostringstream os;
  sstore->printContent(os);
  EXPECT_EQ(os.str(),
            "#============== [ SSTORE ] ==============\n"
            "# base_sgraph:\n"
            "#   [Bool] = Bool\n"
            "#   [Int] = Int\n"
            "#   [Real] = Real\n"
            "# function_sgraph:\n"
            "#   [ Int, Int Bool ] = (( Int Bool ) Int)\n"
            "# array_tgraph:\n"
            // keys in sort identity order: Bool was made before Int
            "#   [Int,Bool] = (Array Int Bool)\n"
            "#   [Int,Int] = (Array Int Int)\n"
            "#============== [ SSTORE ] ==============\n");
}

TEST_F(SortTest, MisuseIsFatalWithOneLine) {
  Snode* arr = sstore->mkArraySort(intS, intS);
  // Each exit runs in a child process, so the store here stays usable for the next check. The
  // anchors in the pattern demand that nothing but this line is printed.
  EXPECT_EXIT(arr->getArg(1), ::testing::ExitedWithCode(1), "^1th argument does not exists for this node\n$");
  EXPECT_EXIT(intS->getArg(0), ::testing::ExitedWithCode(1), "^0th argument does not exist for this tnode.\n$");
  std::vector<Snode*> args{intS};
  Snode* f = sstore->mkFunSort(intS, args);
  EXPECT_EXIT(f->getArg(1), ::testing::ExitedWithCode(1), "^1th argument does not exists for this node\n$");
  std::ostringstream os;
  EXPECT_EXIT(f->printTESK(os), ::testing::ExitedWithCode(1), "^ERROR: Functions are not supported!\n$");
  EXPECT_EXIT(arr->printCI(os), ::testing::ExitedWithCode(1), "^ERROR: Functions are not supported!\n$");
}

}  // namespace
