// Small engine inputs shared by the search tests, each with a known answer
// (checked independently by the bounded check of tests/oracle).
#ifndef TESK_TEST_SEARCH_SYSTEMS_H
#define TESK_TEST_SEARCH_SYSTEMS_H

namespace tesk_test {

// The `:val` lines of a case give the new values in the order of the declarations, here pc and
// then a. A step writes 1 over a 0 and keeps the other cells, so no cell ever gets the 2 that the
// unsafe formula asks for.
inline constexpr const char* kOneIndexSafe = R"(:global pc int
:local a int

:initial
:var x
:cnj (= pc 1) (= a[x] 0)

:unsafe
:var x
:cnj (= a[x] 2)

:transition
:var x
:var j
:guard (= a[x] 0)
:numcases 2
:case (= x j)
:val pc
:val 1
:case (not (= x j))
:val pc
:val a[j]
)";

// Differs from the safe twin only in the unsafe value: one step takes a[x] from 0 to 1 and reaches
// it.
inline constexpr const char* kOneIndexUnsafe = R"(:global pc int
:local a int

:initial
:var x
:cnj (= pc 1) (= a[x] 0)

:unsafe
:var x
:cnj (= a[x] 1)

:transition
:var x
:var j
:guard (= a[x] 0)
:numcases 2
:case (= x j)
:val pc
:val 1
:case (not (= x j))
:val pc
:val a[j]
)";

// Entering 3 needs l = 0 and sets l to 1, so a second waiting process is held until the first
// leaves and writes 0. The answer also needs z1 and z2 to be different cells: if they could
// coincide, one critical process would be unsafe.
inline constexpr const char* kMutexSafe = R"(:comment idle 1, waiting 2, critical 3; lock l is 0 when free
:local s int
:global l int

:initial
:var x
:cnj (= s[x] 1) (= l 0)

:unsafe
:var z1
:var z2
:cnj (= s[z1] 3) (= s[z2] 3)

:transition
:var x
:var j
:guard (= s[x] 1)
:numcases 2
:case (= x j)
:val 2
:val l
:case (not (= x j))
:val s[j]
:val l

:transition
:var x
:var j
:guard (= s[x] 2) (= l 0)
:numcases 2
:case (= x j)
:val 3
:val 1
:case (not (= x j))
:val s[j]
:val 1

:transition
:var x
:var j
:guard (= s[x] 3)
:numcases 2
:case (= x j)
:val 1
:val 0
:case (not (= x j))
:val s[j]
:val 0
)";

// The step from 2 to 3 has no test of l, so l is written but blocks nobody. The shortest bad run
// has four steps, 1 to 2 and 2 to 3 for each of two processes; the limit tests rely on it being
// too long for a limit of 1.
inline constexpr const char* kMutexUnsafe = R"(:comment idle 1, waiting 2, critical 3; lock l is 0 when free
:local s int
:global l int

:initial
:var x
:cnj (= s[x] 1) (= l 0)

:unsafe
:var z1
:var z2
:cnj (= s[z1] 3) (= s[z2] 3)

:transition
:var x
:var j
:guard (= s[x] 1)
:numcases 2
:case (= x j)
:val 2
:val l
:case (not (= x j))
:val s[j]
:val l

:transition
:var x
:var j
:guard (= s[x] 2)
:numcases 2
:case (= x j)
:val 3
:val 1
:case (not (= x j))
:val s[j]
:val 1

:transition
:var x
:var j
:guard (= s[x] 3)
:numcases 2
:case (= x j)
:val 1
:val 0
:case (not (= x j))
:val s[j]
:val 0
)";

// The unsafe cell holds 0, so neither guard cell can be that cell and the preimage needs two more
// index variables. Cells 1, 1, 0 with g = 0 become unsafe in one step. The three cases write the
// same values, so only the guard matters.
inline constexpr const char* kTwoFreshUnsafe = R"(:comment two processes holding 1 raise the flag g; is there then a process holding 0?
:local a int
:global g int

:initial
:var x
:cnj (= g 0)

:unsafe
:var x
:cnj (= g 1) (= a[x] 0)

:transition
:var x
:var y
:var j
:guard (= a[x] 1) (= a[y] 1)
:numcases 3
:case (= x j)
:val a[j]
:val 1
:case (= y j)
:val a[j]
:val 1
:case (not (= y j))
:val a[j]
:val 1
)";

// c stays 0, so b[x] receives a[0]: the first transition at cell 0 makes a[0] = 5, the second
// copies it into b[x]. Going backward, b[x] = 5 turns into a condition on a[c[x]], a read nested
// in an index.
inline constexpr const char* kNonFlatUnsafe = R"(:comment b takes the value of a at the cell that c points to
:local a int
:local b int
:local c int

:initial
:var x
:cnj (= a[x] 0) (= b[x] 0) (= c[x] 0)

:unsafe
:var x
:cnj (= b[x] 5)

:transition
:var x
:var j
:guard (= a[x] 0)
:numcases 2
:case (= x j)
:val 5
:val b[j]
:val c[j]
:case (not (= x j))
:val a[j]
:val b[j]
:val c[j]

:transition
:var x
:var j
:guard (= b[x] 0)
:numcases 2
:case (= x j)
:val a[j]
:val a[c[j]]
:val c[j]
:case (not (= x j))
:val a[j]
:val b[j]
:val c[j]
)";

// The extra guard b[x] = 7 is never met: b only takes values from a, and a stays 0 until some b is
// 7. The status file tests replace literal pieces of the formulas this system yields, such as
// b[z1] and (= a[z1] 5), so a change here can break them.
inline constexpr const char* kNonFlatSafe = R"(:comment b takes the value of a at the cell that c points to
:local a int
:local b int
:local c int

:initial
:var x
:cnj (= a[x] 0) (= b[x] 0) (= c[x] 0)

:unsafe
:var x
:cnj (= b[x] 5)

:transition
:var x
:var j
:guard (= a[x] 0) (= b[x] 7)
:numcases 2
:case (= x j)
:val 5
:val b[j]
:val c[j]
:case (not (= x j))
:val a[j]
:val b[j]
:val c[j]

:transition
:var x
:var j
:guard (= b[x] 0)
:numcases 2
:case (= x j)
:val a[j]
:val a[c[j]]
:val c[j]
:case (not (= x j))
:val a[j]
:val b[j]
:val c[j]
)";

// i is kept, so location 2 reads the very cell that was set to 1 and the step to 4 is blocked. A
// `:case` without a condition applies to every j.
inline constexpr const char* kPcCellSafe = R"(:comment location 1 writes 1 into the cell at i, location 2 reads it back
:global pc int
:global i int
:local a int

:initial
:var x
:cnj (= pc 1)

:unsafe
:var x
:cnj (= pc 4)

:transition
:var j
:guard (= pc 1)
:numcases 2
:case (= j i)
:val 2
:val i
:val 1
:case (not (= j i))
:val 2
:val i
:val a[j]

:transition
:var j
:guard (= pc 2) (= a[i] 1)
:numcases 1
:case
:val 3
:val i
:val a[j]

:transition
:var j
:guard (= pc 2) (not (= a[i] 1))
:numcases 1
:case
:val 4
:val i
:val a[j]
)";

// The case compares j with the old i, while i itself moves on. From i = 0 and a[1] = 0, the first
// step writes a[0] = 1 and sets i to 1; the second reads a[1], which is not 1, and goes to 4.
inline constexpr const char* kPcCellUnsafe = R"(:comment location 1 writes 1 into the cell at i, location 2 reads it back
:global pc int
:global i int
:local a int

:initial
:var x
:cnj (= pc 1)

:unsafe
:var x
:cnj (= pc 4)

:transition
:var j
:guard (= pc 1)
:numcases 2
:case (= j i)
:val 2
:val (+ i 1)
:val 1
:case (not (= j i))
:val 2
:val (+ i 1)
:val a[j]

:transition
:var j
:guard (= pc 2) (= a[i] 1)
:numcases 1
:case
:val 3
:val i
:val a[j]

:transition
:var j
:guard (= pc 2) (not (= a[i] 1))
:numcases 1
:case
:val 4
:val i
:val a[j]
)";

// Backward from s[x] = 2, g = 1 comes s[x] = 1, g = 1, the one node stored; its own preimage is
// the unsafe formula again. g = 1 excludes the initial states, and a test expects exactly one
// node.
inline constexpr const char* kCoveringSafe = R"(:comment processes cycle between 1 and 2; the flag g never leaves 0
:local s int
:global g int

:initial
:var x
:cnj (= g 0)

:unsafe
:var x
:cnj (= s[x] 2) (= g 1)

:transition
:var x
:var j
:guard (= s[x] 1)
:numcases 2
:case (= x j)
:val 2
:val g
:case (not (= x j))
:val s[j]
:val g

:transition
:var x
:var j
:guard (= s[x] 2)
:numcases 2
:case (= x j)
:val 1
:val g
:case (not (= x j))
:val s[j]
:val g
)";

// The lock keeps the two-process formula out of reach, so the unsafe answer comes from `:u_cnj`
// alone: one process going 1, 2, 3 satisfies it in two steps. A search that ignored that line
// would answer safe.
inline constexpr const char* kFurtherUnsafe = R"(:comment idle 1, waiting 2, critical 3; lock l is 0 when free
:local s int
:global l int

:initial
:var x
:cnj (= s[x] 1) (= l 0)

:unsafe
:var z1
:var z2
:cnj (= s[z1] 3) (= s[z2] 3)

:u_cnj (= s[z1] 3)

:transition
:var x
:var j
:guard (= s[x] 1)
:numcases 2
:case (= x j)
:val 2
:val l
:case (not (= x j))
:val s[j]
:val l

:transition
:var x
:var j
:guard (= s[x] 2) (= l 0)
:numcases 2
:case (= x j)
:val 3
:val 1
:case (not (= x j))
:val s[j]
:val 1

:transition
:var x
:var j
:guard (= s[x] 3)
:numcases 2
:case (= x j)
:val 1
:val 0
:case (not (= x j))
:val s[j]
:val 0
)";

// The 0 is written whatever the cell held, so the preimage asks nothing of the unsafe cell, only
// that two others hold 1. Three cells holding 1 are enough: one step resets the third.
inline constexpr const char* kOthersResetUnsafe = R"(:comment two processes holding 1 set every other process to 0
:local a int

:initial
:var x
:cnj (= a[x] 1)

:unsafe
:var x
:cnj (= a[x] 0)

:transition
:var x
:var y
:var j
:guard (= a[x] 1) (= a[y] 1)
:numcases 3
:case (= x j)
:val a[j]
:case (= y j)
:val a[j]
:case (not (= y j))
:val 0
)";

}  // namespace tesk_test

#endif  // TESK_TEST_SEARCH_SYSTEMS_H
