// SPDX-License-Identifier: MIT
// The rules one build of the sockets layer in sockets_answers_test was
// compiled with, told to the test, which is compiled once for all four.
namespace sockets_answers {
extern const bool reentrantLookups;
extern const bool namelessAsDotted;
const bool reentrantLookups = NETTELL_REENTRANT_LOOKUPS;
const bool namelessAsDotted = NETTELL_NAMELESS_AS_DOTTED;
}  // namespace sockets_answers
