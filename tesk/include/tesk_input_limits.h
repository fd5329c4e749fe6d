// Capacities of the text fields an engine rule is stored in. They live apart
// from the engine's other declarations so that the checker's input writer,
// which must produce text that fits, can use the very same numbers without
// seeing the rest of the engine.
#ifndef TESK_INPUT_LIMITS_H
#define TESK_INPUT_LIMITS_H

namespace tesk_engine {

// Each capacity counts the terminating zero: a field of N holds N - 1
// characters.
constexpr int GUARD_LENGTH = 1000;
constexpr int CASE_LENGTH = 500;
constexpr int VALUE_LENGTH = 500;
constexpr int INITIAL_LENGTH = 1000;
constexpr int FINAL_LENGTH = 10000;

}  // namespace tesk_engine

#endif  // TESK_INPUT_LIMITS_H
